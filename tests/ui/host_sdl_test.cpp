// Host windows on a real X server through SDL: the screenshot shows what
// the engine painted, a repaint request reaches the screen, and a pop-up a
// worker asks for shows its hover on the screen and answers a click.
#include <cstdlib>
#include <thread>

#include "platform/drawing/image.h"
#include "platform/windows/ui_thread.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_display.h"
#include "tests/support/ui_worker.h"
#include "tests/ui/host_fixture.h"

namespace zeph::ui {
namespace {

using platform::Rect;
using platform::WindowHandle;

// Lets the X server map the window and the exposures repaint it.
void Settle() {
    for (int i = 0; i < 20; ++i) {
        platform::PumpPendingMessages();
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
}

class HostSdl : public test::HostTest {
  protected:
    void SetUp() override {
        UiTest::SetUp();
        test::UseSdlOnTestDisplay(m_display);
    }
    std::string m_display;
};

TEST_F(HostSdl, PaintedElementsReachTheScreen) {
    Styles("<class name=\"head\" crbg=\"0D47A1\"/><class name=\"page\" crbg=\"FFFFFF\"/>");
    test::RecordingHost host;
    ASSERT_TRUE(host.LoadLayoutText(
        "<layer width=\"240\" height=\"120\"><header height=\"30\" class=\"head\"/>"
        "<body class=\"page\"><text id=\"5\" pos=\"10,10,60,40\" crbg=\"00FF00\"/>"
        "<progress id=\"6\" pos=\"10,60,-10,80\" min=\"0\" max=\"100\" value=\"50\"/>"
        "</body></layer>"));
    const WindowHandle w = host.Create(0, Rect{60, 70, 300, 190});
    ASSERT_NE(w, 0u);
    platform::ShowWindow(w, platform::SW_SHOW);
    Settle();

    test::TempDir dir;
    auto screen = test::ScreenshotOf(m_display, dir.Path() / "screen.png");
    ASSERT_TRUE(screen.has_value());
    const Rect r = platform::GetWindowRect(w);
    auto at = [&](int x, int y) { return screen->Pixel(r.left + x, r.top + y); };
    EXPECT_EQ(at(100, 10), 0xFF0D47A1u);   // header
    EXPECT_EQ(at(20, 50), 0xFF00FF00u);    // the text's background, 30 below the header
    EXPECT_EQ(at(40, 100), 0xFF426190u);   // the progress fill
    EXPECT_EQ(at(200, 100), 0xFFFFFFFFu);  // the rest of the bar

    // A run-time change is repainted on the screen.
    host.SetElementAttribute(6, "value", "100");
    Settle();
    screen = test::ScreenshotOf(m_display, dir.Path() / "screen2.png");
    ASSERT_TRUE(screen.has_value());
    EXPECT_EQ(at(200, 100), 0xFF426190u);
    EXPECT_EQ(at(20, 50), 0xFF00FF00u);
}

TEST_F(HostSdl, AWorkersPopUpShowsItsHoverAndAnswersAClick) {
    Styles(
        "<class name=\"page\" crbg=\"FFFFFF\"/>"
        "<class name=\"ok\" crbg=\"0000FF\" crbghover=\"FF0000\"/>");
    platform::SetUiThread();
    test::ScriptedDialog dialog(
        "<layer width=\"200\" height=\"100\"><body class=\"page\">"
        "<dlgbtn id=\"1\" pos=\"10,60,90,90\" class=\"ok\"/>"
        "<dlgbtn id=\"2\" pos=\"110,60,190,90\" class=\"ok\"/></body></layer>");
    test::TempDir dir;
    std::vector<std::uint32_t> before;
    std::vector<std::uint32_t> hovered;
    auto sample = [&](test::ScriptedDialog& d, const char* name) {
        Settle();
        std::vector<std::uint32_t> pixels;
        const auto screen = test::ScreenshotOf(m_display, dir.Path() / name);
        if (screen.has_value()) {
            const Rect r = platform::GetWindowRect(d.Hwnd());
            for (int x : {50, 150, 100}) {
                pixels.push_back(screen->Pixel(r.left + x, r.top + 75));
            }
        }
        return pixels;
    };
    dialog.stages = {[&](test::ScriptedDialog& d) {
                         before = sample(d, "before.png");
                         platform::InjectMouseMove(d.View().Hwnd(), {50, 75});
                     },
                     [&](test::ScriptedDialog& d) {
                         hovered = sample(d, "hovered.png");
                         platform::InjectClick(d.View().Hwnd(), {50, 75});
                     }};
    platform::LResult answer = -1;
    test::RunOnWorker([&] { answer = dialog.DoModal(); });
    platform::ClearUiThread();

    EXPECT_EQ(answer, 1);
    // Both buttons, then the page between them.
    EXPECT_EQ(before, (std::vector<std::uint32_t>{0xFF0000FFu, 0xFF0000FFu, 0xFFFFFFFFu}));
    EXPECT_EQ(hovered, (std::vector<std::uint32_t>{0xFFFF0000u, 0xFF0000FFu, 0xFFFFFFFFu}));
}

}  // namespace
}  // namespace zeph::ui
