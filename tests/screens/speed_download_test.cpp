// The component toast on its own: its look for the request, the percentage,
// the failure look, and the code and value each way out posts to the main
// window.
#include <gtest/gtest.h>

#include "platform/machine/files.h"
#include "platform/windows/timer.h"
#include "screens/main_window_messages.h"
#include "screens/speed_download_dlg.h"
#include "tests/screens/alt_screens_fixture.h"

namespace zeph::test {
namespace {

using screens::AltScreen;

// What the main window heard from the toast: (code, value).
std::vector<std::pair<int, int>> g_heard;

// Records each kMsgComponent the toast posts, storing wParam as the code and lParam as the value;
// other messages get the default handling.
platform::LResult MainWindowProc(platform::WindowHandle hwnd, std::uint32_t message,
                                 platform::WParam wParam, platform::LParam lParam) {
    if (message == screens::kMsgComponent) {
        g_heard.emplace_back(static_cast<int>(wParam), static_cast<int>(lParam));
        return 0;
    }
    return platform::DefWindowProc(hwnd, message, wParam, lParam);
}

class SpeedDownloadTest : public AltScreenTest {
  protected:
    void SetUp() override {
        AltScreenTest::SetUp();
        g_heard.clear();
        platform::WindowParams p;
        p.rect = {100, 100, 558, 414};
        p.proc = &MainWindowProc;
        m_main = platform::CreateWindow(p);
        platform::ShowWindow(m_main, platform::SW_SHOW);
        // Makes the main window the foreground window, so the test can check that the toast does
        // not take the foreground.
        platform::SetForegroundWindow(m_main);
        platform::PumpPendingMessages();
    }
    void TearDown() override {
        platform::DestroyWindow(m_main);
        AltScreenTest::TearDown();
    }

    // Passes m_main as both window arguments, together with the resource folder, the name and the
    // value. The pump lets the watcher's action run before the handle is returned.
    platform::WindowHandle Open(intptr_t value, std::u16string name = {}) {
        const platform::WindowHandle toast = screens::ShowSpeedDownloadToast(
            {m_main, m_main, u"C:\\work\\install_res", std::move(name), value});
        platform::PumpPendingMessages();
        return toast;
    }
    // Pumps until the toast has gone.
    void UntilGone(platform::WindowHandle toast) {
        // Limited to 100 rounds, so a toast that never closes fails the check below instead of
        // hanging the test.
        for (int i = 0; i < 100 && platform::IsWindow(toast); ++i) {
            platform::PumpPendingMessages();
        }
        EXPECT_FALSE(platform::IsWindow(toast));
        // One more pump after the toast is gone, so anything still queued reaches the main window
        // before g_heard is checked.
        platform::PumpPendingMessages();
    }

    platform::WindowHandle m_main = 0;
};

ui::CBkWindow& Element(ui::CBkViewImpl& view, int id) {
    ui::CBkWindow* e = view.FindElementById(id);
    EXPECT_NE(e, nullptr) << id;
    return *e;
}

TEST_F(SpeedDownloadTest, ItAppearsInTheCornerWithoutTakingTheFocus) {
    ui::CBkViewImpl* view = nullptr;
    watcher.Then([&](AltScreen, platform::WindowHandle, ui::CBkViewImpl& v) { view = &v; });
    const platform::WindowHandle toast = Open(1, u"塔威泽斐防护组件");
    ASSERT_NE(toast, 0u);
    ASSERT_NE(view, nullptr);
    const platform::Rect r = platform::GetWindowRect(toast);
    const platform::Rect work = platform::GetWorkArea();
    // A 380×120 window placed 10 px in from the right and bottom of the work area.
    EXPECT_EQ(r, (platform::Rect{work.right - 390, work.bottom - 130, work.right - 10,
                                 work.bottom - 10}));
    EXPECT_TRUE(platform::IsWindowVisible(toast));
    EXPECT_EQ(platform::GetForegroundWindow(), m_main);
    EXPECT_EQ(Element(*view, 1004).Text(), u"塔威泽斐防护组件");
    // Value 1 offers no cancel button.
    EXPECT_FALSE(Element(*view, 1008).IsVisible());
    // A progress value of 42 is shown as "42%".
    platform::PostMessage(toast, screens::kMsgToastProgress, 42);
    platform::PumpPendingMessages();
    EXPECT_EQ(Element(*view, 1006).Text(), u"42%");
    Snapshot(toast, "speed-download");
    platform::DestroyWindow(toast);
}

TEST_F(SpeedDownloadTest, EachWayOutTellsTheMainWindowItsCodeAndValue) {
    using Step = std::function<void(platform::WindowHandle, ui::CBkViewImpl&)>;
    // Adapts Click to the Step signature by naming the toast's screen.
    const auto click = [](int id) -> Step {
        return [id](platform::WindowHandle hwnd, ui::CBkViewImpl& view) {
            Click(id)(AltScreen::SpeedDownload, hwnd, view);
        };
    };
    struct Case {
        const char* what;
        intptr_t value;
        bool fail;
        Step step;  // null: wait for the time-out
        std::pair<int, int> heard;
    } cases[] = {
        {"closed while working", 1, false, click(1001), {1004, 1}},
        {"cancelled", 2, false, click(1008), {1003, 1}},
        {"closed after failing", 2, true, click(1001), {1006, 2}},
        {"timed out after failing", 1, true, nullptr, {1005, 2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        g_heard.clear();
        // Gives the test control of the toast's timers for this case, so the time-out runs only
        // when the clock is advanced.
        platform::ManualTimerClock clock;
        ui::CBkViewImpl* view = nullptr;
        watcher.Then([&](AltScreen, platform::WindowHandle, ui::CBkViewImpl& v) { view = &v; });
        const platform::WindowHandle toast = Open(c.value);
        ASSERT_NE(view, nullptr);
        // The cancel button appears only for value 2.
        EXPECT_EQ(Element(*view, 1008).IsVisible(), c.value == 2);
        if (c.fail) {
            platform::PostMessage(toast, screens::kMsgToastFailed);
            platform::PumpPendingMessages();
            EXPECT_EQ(Element(*view, 1004).Text(), u"安全组件初始化失败");
            EXPECT_TRUE(Element(*view, 1007).IsVisible());
            for (int id : {1005, 1006, 1008}) {
                EXPECT_FALSE(Element(*view, id).IsVisible()) << id;
            }
            if (c.step == nullptr) {
                Snapshot(toast, "speed-download-failed");
            }
        }
        if (c.step) {
            c.step(toast, *view);
        } else {
            // One millisecond before the failure time-out the toast is still open and nothing has
            // been heard; advancing the last millisecond closes it.
            clock.Advance(screens::KSpeedDowndloadDlg::kFailedTimeoutMs - 1);
            platform::PumpPendingMessages();
            EXPECT_TRUE(platform::IsWindow(toast));
            EXPECT_TRUE(g_heard.empty());
            clock.Advance(1);
        }
        UntilGone(toast);
        EXPECT_EQ(g_heard, (std::vector{c.heard}));
        ASSERT_FALSE(watcher.closed.empty());
        // The watcher records the screen together with the same code the main window heard.
        EXPECT_EQ(watcher.closed.back(), std::pair(AltScreen::SpeedDownload, c.heard.first));
    }
}

TEST_F(SpeedDownloadTest, WorkingToastsIgnoreTheTimeOut) {
    platform::ManualTimerClock clock;
    const platform::WindowHandle toast = Open(1);
    // Even twice the failure time-out leaves a working toast open and silent.
    clock.Advance(screens::KSpeedDowndloadDlg::kFailedTimeoutMs * 2);
    platform::PumpPendingMessages();
    EXPECT_TRUE(platform::IsWindow(toast));
    EXPECT_TRUE(g_heard.empty());
    platform::DestroyWindow(toast);
}

}  // namespace
}  // namespace zeph::test
