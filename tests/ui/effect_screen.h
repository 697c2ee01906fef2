// The screen a window effect opens in the effect tests: a hidden 100 x 60
// pop-up that paints its picture (red left half, blue right half) and
// shows itself when the opening ends, with its view, a child filling it.
#pragma once

#include <cstdint>
#include <functional>

#include "platform/drawing/draw.h"
#include "platform/windows/window.h"
#include "ui/anim/effect_worker.h"

namespace zeph::test {

inline void PaintHalves(platform::Bitmap& picture) {
    picture.Clear(0xFFFF0000);  // red
    platform::DeviceContext(picture).FillRect({50, 0, 100, 60}, platform::MakeColorref(0, 0, 255));
}

struct EffectScreen {
    platform::WindowHandle screen = 0;
    platform::WindowHandle view = 0;
};

// The screen at `origin`, painting `picture`, which must outlive it; the
// effect's messages (opened, closed) are told to `heard`.
inline EffectScreen CreateEffectScreen(platform::Point origin, const platform::Bitmap& picture,
                                       std::function<void(std::uint32_t message)> heard) {
    platform::WindowParams sp;
    sp.style = platform::WS_POPUP;
    sp.rect = platform::Rect::FromSize(origin.x, origin.y, 100, 60);
    sp.proc = [&picture, heard = std::move(heard)](platform::WindowHandle hwnd,
                                                   std::uint32_t message, platform::WParam wParam,
                                                   platform::LParam lParam) -> platform::LResult {
        if (message == ui::effect::kMsgEffectOpened || message == ui::effect::kMsgEffectClosed) {
            heard(message);
            if (message == ui::effect::kMsgEffectOpened) {
                platform::ShowWindow(hwnd, platform::SW_SHOWNA);
            }
            return 0;
        }
        if (message == platform::WM_PAINT) {
            platform::PaintScope paint(hwnd);
            if (platform::DeviceContext* dc = paint.Dc()) {
                dc->Blit(picture, {0, 0, 100, 60}, {0, 0});
            }
            return 0;
        }
        return platform::DefWindowProc(hwnd, message, wParam, lParam);
    };
    EffectScreen made;
    made.screen = platform::CreateWindow(sp);
    platform::WindowParams vp;
    vp.style = platform::WS_CHILD | platform::WS_VISIBLE;
    vp.parent = made.screen;
    vp.rect = {0, 0, 100, 60};
    made.view = platform::CreateWindow(vp);
    return made;
}

}  // namespace zeph::test
