// A window effect on a real X server without a compositor (Xvfb has none):
// the effect window falls back to a shape cut to the picture's opaque
// pixels, so its transparent parts show what lies beneath, never black.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "platform/drawing/image.h"
#include "platform/windows/window.h"
#include "tests/support/test_display.h"
#include "tests/ui/effect_pacer.h"
#include "tests/ui/effect_screen.h"
#include "tests/ui/ui_fixture.h"
#include "ui/anim/wnd_animate.h"

namespace zeph::test {
namespace {

using platform::Point;
using platform::Rect;

constexpr std::uint32_t kWake = platform::WM_APP + 1;

class EffectOnX : public UiTest {
  protected:
    void SetUp() override {
        UiTest::SetUp();
        test::UseSdlOnTestDisplay(m_display);
    }

    // A visible window that paints itself in one colour.
    platform::WindowHandle Filled(const Rect& rect, platform::Colorref colour) {
        platform::WindowParams p;
        p.style = platform::WS_POPUP | platform::WS_VISIBLE;
        p.rect = rect;
        p.proc = [colour](platform::WindowHandle hwnd, std::uint32_t message,
                          platform::WParam wParam, platform::LParam lParam) -> platform::LResult {
            if (message == platform::WM_PAINT) {
                platform::PaintScope paint(hwnd);
                if (platform::DeviceContext* dc = paint.Dc()) {
                    dc->FillRect(platform::GetClientRect(hwnd), colour);
                }
                return 0;
            }
            return platform::DefWindowProc(hwnd, message, wParam, lParam);
        };
        return platform::CreateWindow(p);
    }

    struct Look {
        Point at;
        std::uint32_t colour;
    };
    // Waits (pumping messages) until the screen shows every look, or ten
    // seconds have passed, then checks them.
    void ExpectScreen(std::initializer_list<Look> looks) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        for (;;) {
            for (int i = 0; i < 4; ++i) {
                platform::PumpPendingMessages();
                std::this_thread::sleep_for(std::chrono::milliseconds(25));
            }
            const platform::Bitmap screen = Screenshot();
            const auto matches = [&](const Look& l) {
                return screen.Pixel(l.at.x, l.at.y) == l.colour;
            };
            if (std::all_of(looks.begin(), looks.end(), matches) ||
                std::chrono::steady_clock::now() > deadline) {
                for (const Look& l : looks) {
                    EXPECT_TRUE(matches(l))
                        << "at " << l.at.x << "," << l.at.y << std::hex << ": 0x"
                        << screen.Pixel(l.at.x, l.at.y) << " is not 0x" << l.colour;
                }
                return;
            }
        }
    }
    platform::Bitmap Screenshot() {
        auto screen = test::ScreenshotOf(m_display, m_dir.Path() / "screen.png");
        EXPECT_TRUE(screen.has_value()) << "no screenshot of " << m_display;
        return screen ? std::move(*screen) : platform::Bitmap(0, 0);
    }

    std::string m_display;
    TempDir m_dir;
};

TEST_F(EffectOnX, WithoutACompositorTheEffectShowsNoBlack) {
    const platform::WindowHandle backdrop =
        Filled({100, 100, 500, 400}, platform::MakeColorref(0, 255, 0));
    ASSERT_NE(backdrop, 0u);

    // A hidden 100 x 60 screen that shows itself when the opening ends.
    bool opened = false;
    platform::Bitmap picture(100, 60);
    PaintHalves(picture);
    const auto [screen, view] = CreateEffectScreen({250, 200}, picture, [&opened](std::uint32_t m) {
        opened = opened || m == ui::effect::kMsgEffectOpened;
    });
    ASSERT_NE(view, 0u);

    auto gate = std::make_shared<TestPacer>(true);
    int frames = 0;
    ui::CWndAnimate effect;
    effect.SetPacer(gate);
    effect.SetPictureSource(&picture);
    effect.SetFrameObserver([&frames](const ui::EffectFrame&) {
        ++frames;
        platform::PostMessage(0, kWake);
    });
    ASSERT_TRUE(effect.SetEffectKinds(0, 0));
    ASSERT_NE(effect.PlayEffect(view, 5), 0u);
    const Rect window = platform::GetWindowRect(effect.EffectWindow());
    ASSERT_EQ(window, Rect::FromSize(250 - 4 - 13, 200 - 4 - 8, 135, 85));

    // Step 0 holds nothing of the picture: the backdrop shows throughout.
    ExpectScreen({{window.TopLeft(), kGreen},
                  {{window.left + 67, window.top + 42}, kGreen},
                  {{window.right - 1, window.bottom - 1}, kGreen}});

    // Step 6: the grown picture at half size (54 x 34, its margin 2 pixels)
    // about the centre, in full colour; around it and in its margin the
    // backdrop.
    gate->Open(6);
    platform::RunModalLoop([&] { return frames == 7; });
    const Rect half =
        Rect::FromSize(window.left + (135 - 54) / 2, window.top + (85 - 34) / 2, 54, 34);
    ExpectScreen({{{half.left + 10, half.top + 17}, kRed},
                  {{half.right - 10, half.top + 17}, kBlue},
                  {{half.left, half.top + 17}, kGreen},
                  {{half.left + 20, half.top}, kGreen},
                  {{half.left - 3, half.top + 17}, kGreen},
                  {window.TopLeft(), kGreen}});

    gate->Open(100);
    platform::RunModalLoop([&] { return !effect.IsWorkerBusy(); });
    platform::PumpPendingMessages();
    EXPECT_TRUE(opened);
    EXPECT_FALSE(effect.IsRunning());
    // The screen stands where the effect was; the effect window is gone.
    ExpectScreen(
        {{{250 + 10, 200 + 30}, kRed}, {{250 + 90, 200 + 30}, kBlue}, {window.TopLeft(), kGreen}});
    platform::DestroyWindow(screen);
}

}  // namespace
}  // namespace zeph::test
