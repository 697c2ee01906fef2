// The UI thread: calls run on it from workers, top-level windows asked for
// elsewhere live on it, and window calls reach the owning thread.
#include "platform/windows/ui_thread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "tests/platform_ui/window_fixture.h"

namespace zeph::platform {
namespace {

using test::WindowLog;

class UiThread : public ::testing::Test {
  protected:
    void SetUp() override {
        InitWindowSystem(BackendKind::Headless);
        SetUiThread();
    }
    void TearDown() override { ClearUiThread(); }
};

// The installer's pattern: a worker shows a pop-up, the user answers it,
// the worker goes on with the answer, and the UI thread keeps serving its
// own windows all along.
TEST_F(UiThread, AWorkersPopUpRunsItsModalLoopOnTheUiThreadAndReturnsTheAnswer) {
    const ThreadId ui = GetCurrentThreadId();
    WindowLog mainLog;
    std::atomic<WindowHandle> popup{0};
    bool servedDuringPopUp = false;
    mainLog.answer = [&](WindowHandle, std::uint32_t m, WParam, LParam) -> std::optional<LResult> {
        if (m == WM_USER + 3) {
            servedDuringPopUp = IsWindow(popup);
        }
        return std::nullopt;
    };
    const WindowHandle mainWindow = mainLog.Create({0, 0, 400, 300});

    std::atomic<ThreadId> popupThread{0};
    std::atomic<int> answer{-1};
    std::atomic<bool> workerDone{false};
    std::thread worker([&] {
        EXPECT_FALSE(IsUiThread());
        int result = 0;
        const bool ran = RunOnUiThread([&] {
            bool ended = false;
            WindowParams p;
            p.rect = {100, 100, 200, 160};
            p.style = WS_POPUP | WS_VISIBLE;
            p.parent = mainWindow;
            p.proc = [&](WindowHandle h, std::uint32_t m, WParam w, LParam l) -> LResult {
                popupThread = GetCurrentThreadId();
                if (m == WM_LBUTTONUP) {
                    result = 7;
                    ended = true;
                    return 0;
                }
                return DefWindowProc(h, m, w, l);
            };
            const WindowHandle h = CreateWindow(p);
            popup = h;
            // The pop-up's own loop; the main window's messages pass through.
            RunModalLoop([&] { return ended; });
            DestroyWindow(h);
        });
        answer = ran ? result : -2;
        workerDone = true;
        PostMessage(mainWindow, WM_NULL);
    });

    // The user: waits for the pop-up, then clicks it.
    std::thread user([&] {
        while (popup.load() == 0) {
            std::this_thread::yield();
        }
        PostMessage(mainWindow, WM_USER + 3);
        InjectClick(popup, {10, 10});
    });

    RunModalLoop([&] { return workerDone.load(); });
    worker.join();
    user.join();
    EXPECT_EQ(answer.load(), 7);
    EXPECT_EQ(popupThread.load(), ui);
    EXPECT_FALSE(IsWindow(popup));
    // Posted to the main window while the pop-up's loop ran: handled there.
    EXPECT_EQ(mainLog.Of(WM_USER + 3).size(), 1u);
    EXPECT_TRUE(servedDuringPopUp);
}

TEST_F(UiThread, ATopLevelWindowMadeOnAWorkerBelongsToTheUiThread) {
    const ThreadId ui = GetCurrentThreadId();
    std::atomic<ThreadId> procThread{0};
    std::atomic<WindowHandle> made{0};
    std::atomic<bool> done{false};
    std::thread worker([&] {
        WindowParams p;
        p.rect = {0, 0, 50, 50};
        p.proc = [&](WindowHandle h, std::uint32_t m, WParam w, LParam l) -> LResult {
            if (m == WM_CREATE) {
                procThread = GetCurrentThreadId();
            }
            return DefWindowProc(h, m, w, l);
        };
        const WindowHandle h = CreateWindow(p);
        made = h;
        // Window calls from the worker run on the owning thread.
        EXPECT_FALSE(ShowWindow(h, SW_SHOWNA));
        EXPECT_TRUE(SetWindowPos(h, 0, 20, 30, 60, 40, SWP_NOZORDER | SWP_NOACTIVATE));
        EXPECT_TRUE(DestroyWindow(h));
        done = true;
        PostThreadMessage(ui, WM_NULL);
    });
    RunModalLoop([&] { return done.load(); });
    worker.join();
    ASSERT_NE(made.load(), 0u);
    EXPECT_EQ(procThread.load(), GetCurrentThreadId());
    EXPECT_FALSE(IsWindow(made));
}

TEST_F(UiThread, RunsAtOnceOnTheUiThreadAndFailsWithoutOne) {
    bool ran = false;
    EXPECT_TRUE(IsUiThread());
    EXPECT_TRUE(RunOnUiThread([&] { ran = true; }));
    EXPECT_TRUE(ran);

    ClearUiThread();
    EXPECT_FALSE(IsUiThread());
    ran = false;
    EXPECT_FALSE(RunOnUiThread([&] { ran = true; }));
    EXPECT_FALSE(ran);
}

TEST_F(UiThread, ACallToAUiThreadThatEndedFails) {
    ClearUiThread();
    std::thread ui([] { SetUiThread(); });
    ui.join();
    bool ran = false;
    EXPECT_FALSE(RunOnUiThread([&] { ran = true; }));
    EXPECT_FALSE(ran);
}

}  // namespace
}  // namespace zeph::platform
