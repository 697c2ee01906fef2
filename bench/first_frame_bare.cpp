// The reference of the first-frame benchmark: a program that opens a
// window of the main window's size and draws one line of text on it, through
// the same window layer (cairo and pango), and nothing else.
#include "platform/drawing/draw.h"
#include "platform/windows/message.h"
#include "platform/windows/window.h"

using namespace zeph::platform;

int main() {
    InitWindowSystem();
    WindowParams params;
    params.style = WS_POPUP | WS_VISIBLE;
    params.rect = {400, 200, 858, 514};
    params.proc = [](WindowHandle hwnd, std::uint32_t message, WParam w, LParam l) -> LResult {
        if (message == WM_PAINT) {
            PaintScope paint(hwnd);
            if (DeviceContext* dc = paint.Dc()) {
                dc->FillRect(GetClientRect(hwnd), MakeColorref(255, 255, 255));
                dc->SetTextColor(MakeColorref(0x5B, 0x6B, 0x7F));
                Rect line{20, 245, 438, 257};
                dc->DrawText(u"正在安装，已完成 0%", line, dt::kSingleLine | dt::kVCenter);
            }
            return 0;
        }
        return DefWindowProc(hwnd, message, w, l);
    };
    if (CreateWindow(params) == 0) {
        return 1;
    }
    Message msg;
    while (GetMessage(msg)) {
        DispatchMessage(msg);
    }
    return 0;
}
