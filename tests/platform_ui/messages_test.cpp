// Message queues across threads, modal loops and timers.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "platform/windows/message.h"
#include "platform/windows/timer.h"
#include "platform/windows/window.h"

namespace zeph::platform {
namespace {

// Creates windows whose procedure logs each message and the thread that ran it, and destroys them
// all in its destructor. Copying is deleted because every procedure captures this, so the object
// must stay at one address while its windows live.
struct Recorder {
    std::vector<std::uint32_t> messages;
    // Set on each procedure call, so after a send it shows which thread ran the handler.
    ThreadId lastThread = 0;
    std::vector<WindowHandle> windows;
    Recorder() = default;
    Recorder(const Recorder&) = delete;
    Recorder& operator=(const Recorder&) = delete;
    ~Recorder() {
        for (WindowHandle w : windows) {
            DestroyWindow(w);
        }
    }
    WindowHandle Create(std::uint32_t style = WS_POPUP, WindowHandle parent = 0,
                        Rect rect = {0, 0, 100, 50}) {
        WindowParams p;
        p.style = style;
        p.parent = parent;
        p.rect = rect;
        // WM_USER+1 is answered with wParam doubled (21 gives 42, 7 gives 14). That lets tests
        // tell a real answer from the 0 a failed send returns.
        p.proc = [this](WindowHandle h, std::uint32_t m, WParam w, LParam l) -> LResult {
            messages.push_back(m);
            lastThread = GetCurrentThreadId();
            if (m == WM_USER + 1) {
                return static_cast<LResult>(w * 2);
            }
            return DefWindowProc(h, m, w, l);
        };
        const WindowHandle hwnd = CreateWindow(p);
        windows.push_back(hwnd);
        return hwnd;
    }
    // Counts how many times the message was delivered to any of this recorder's windows.
    int Count(std::uint32_t m) const {
        return static_cast<int>(std::count(messages.begin(), messages.end(), m));
    }
};

// Two posted messages come back from GetMessage in the order they were posted, each with its own
// wParam and lParam.
TEST(Messages, PostedMessagesArriveInOrderWithTheirParameters) {
    InitWindowSystem(BackendKind::Headless);
    Recorder r;
    const WindowHandle w = r.Create();
    ASSERT_NE(w, 0u);
    PostMessage(w, WM_USER + 5, 1, 2);
    PostMessage(w, WM_USER + 6, 3, 4);
    Message m;
    ASSERT_TRUE(GetMessage(m));
    EXPECT_EQ(m.message, WM_USER + 5u);
    EXPECT_EQ(m.wParam, 1u);
    EXPECT_EQ(m.lParam, 2);
    ASSERT_TRUE(GetMessage(m));
    EXPECT_EQ(m.message, WM_USER + 6u);
    // A post to a handle this test never created fails instead of being queued.
    EXPECT_FALSE(PostMessage(0xDEAD, WM_USER));
}

TEST(Messages, PostFromAnotherThreadWakesGetMessage) {
    InitWindowSystem(BackendKind::Headless);
    Recorder r;
    const WindowHandle w = r.Create();
    // The worker posts 20 ms later, so GetMessage on this thread must block and then be woken by a
    // post from another thread.
    std::thread worker([w] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        PostMessage(w, WM_USER + 9, 42, 0);
    });
    Message m;
    ASSERT_TRUE(GetMessage(m));
    worker.join();
    EXPECT_EQ(m.message, WM_USER + 9u);
    EXPECT_EQ(m.wParam, 42u);
}

TEST(Messages, SendFromAnotherThreadRunsOnTheWindowThreadAndWaits) {
    InitWindowSystem(BackendKind::Headless);
    Recorder r;
    const WindowHandle w = r.Create();
    // Atomics, because the worker writes these values while this thread reads them inside the
    // modal loop's predicate.
    std::atomic<LResult> answer{0};
    std::atomic<bool> finished{false};
    std::thread worker([&] {
        answer = SendMessage(w, WM_USER + 1, 21, 0);
        // finished is set before the WM_NULL post, so when that post wakes the loop and it checks
        // the predicate again, it sees true and returns.
        finished = true;
        PostMessage(w, WM_NULL);
    });
    // The send can only complete while this thread is dispatching, because the handler runs on the
    // window's own thread.
    RunModalLoop([&] { return finished.load(); });
    worker.join();
    EXPECT_EQ(answer.load(), 42);
    EXPECT_EQ(r.lastThread, GetCurrentThreadId());
}

TEST(Messages, SendToADestroyedWindowOrEndedThreadAnswersZero) {
    InitWindowSystem(BackendKind::Headless);
    Recorder r;
    const WindowHandle w = r.Create();
    DestroyWindow(w);
    // A send to a destroyed window returns 0 without running any procedure.
    EXPECT_EQ(SendMessage(w, WM_USER + 1, 5, 0), 0);

    WindowHandle other = 0;
    std::thread owner([&] {
        // theirs lives only on the worker thread, so its window is created and torn down there
        // before join returns.
        Recorder theirs;
        other = theirs.Create();
    });
    owner.join();
    // The thread ended: its windows went with it.
    EXPECT_FALSE(IsWindow(other));
    EXPECT_EQ(SendMessage(other, WM_USER + 1, 5, 0), 0);
}

// This thread sends to the worker's window, and during that call the worker sends back to here.
// The nested send can only finish if a thread waiting on a send still dispatches sends that arrive
// for it.
TEST(Messages, TwoThreadsSendingToEachOtherDoNotDeadlock) {
    InitWindowSystem(BackendKind::Headless);
    Recorder mine;
    const WindowHandle here = mine.Create();
    std::atomic<WindowHandle> there{0};
    std::atomic<LResult> nested{0};
    std::atomic<bool> done{false};
    std::thread worker([&] {
        WindowParams p;
        p.rect = {0, 0, 10, 10};
        p.proc = [&](WindowHandle h, std::uint32_t m, WParam w, LParam l) -> LResult {
            if (m == WM_USER + 2) {
                // Calls back into the first thread while it waits for us.
                nested = SendMessage(here, WM_USER + 1, 7, 0);
                return 1;
            }
            return DefWindowProc(h, m, w, l);
        };
        there = CreateWindow(p);
        RunModalLoop([&] { return done.load(); });
    });
    // Spin until the worker has created its window, so the send below has a valid target.
    while (there.load() == 0) {
        std::this_thread::yield();
    }
    EXPECT_EQ(SendMessage(there, WM_USER + 2), 1);
    // The nested send carried wParam 7, and Recorder doubles it, so 14 proves the handler on this
    // thread ran while the outer send was still waiting.
    EXPECT_EQ(nested.load(), 14);
    done = true;
    // This wakes the worker's modal loop so it re-checks done and exits, letting join return.
    PostMessage(there, WM_NULL);
    worker.join();
}

TEST(Messages, QuitEndsGetMessageAndANestedLoopPassesItOn) {
    InitWindowSystem(BackendKind::Headless);
    PostQuitMessage(3);
    // The modal loop stops at WM_QUIT and returns false. It leaves the quit message to be seen
    // again, so the GetMessage below still receives it with its exit code 3.
    EXPECT_FALSE(RunModalLoop([] { return false; }));
    Message m;
    EXPECT_FALSE(GetMessage(m));
    EXPECT_EQ(m.message, WM_QUIT);
    EXPECT_EQ(m.wParam, 3u);
}

TEST(Messages, PeekWithARangeLeavesOtherMessages) {
    InitWindowSystem(BackendKind::Headless);
    Recorder r;
    const WindowHandle w = r.Create();
    // Draining the creation-time messages first leaves only the two messages posted below in the
    // queue.
    PumpPendingMessages();
    PostMessage(w, WM_USER + 1);
    PostQuitMessage(0);
    Message m;
    // A range of exactly WM_QUIT finds the quit message even though WM_USER+1 was posted earlier.
    // With PM_NOREMOVE, the quit message stays queued.
    EXPECT_TRUE(PeekMessage(m, WM_QUIT, WM_QUIT, PM_NOREMOVE));
    EXPECT_EQ(m.message, WM_QUIT);
    // With no filter, the posted message comes out before the quit message, and the quit message
    // follows only once nothing else is posted.
    EXPECT_TRUE(PeekMessage(m, 0, 0, PM_REMOVE));
    EXPECT_EQ(m.message, WM_USER + 1u);
    EXPECT_TRUE(PeekMessage(m, 0, 0, PM_REMOVE));
    EXPECT_EQ(m.message, WM_QUIT);
    EXPECT_FALSE(PeekMessage(m, 0, 0, PM_REMOVE));
}

// Timer tests run on the manual clock: time moves only when a test says so.
class Timers : public ::testing::Test {
  protected:
    void SetUp() override { InitWindowSystem(BackendKind::Headless); }
    // The WM_TIMER messages one non-waiting retrieval after another yields.
    static std::vector<WParam> DrainTimers() {
        std::vector<WParam> ids;
        Message m;
        // The loop ends only because each successful peek consumes the timer message and re-arms
        // the timer, so the default flags must remove it.
        while (PeekMessage(m, WM_TIMER, WM_TIMER)) {
            ids.push_back(m.wParam);
        }
        return ids;
    }
    // The clock is declared before r, so the recorder's windows are destroyed while the manual
    // clock is still in force.
    ManualTimerClock clock;
    Recorder r;
};

TEST_F(Timers, FireWhenTheClockReachesTheirPeriodAndOnceForManyMissedPeriods) {
    const WindowHandle w = r.Create();
    // For a window timer, SetTimer returns the caller's id, here 7.
    ASSERT_EQ(SetTimer(w, 7, 100), 7u);
    clock.Advance(99);
    EXPECT_TRUE(DrainTimers().empty());
    clock.Advance(1);
    EXPECT_EQ(DrainTimers(), (std::vector<WParam>{7}));
    // Three and a half periods late: one message, and the next period
    // counts from that retrieval.
    clock.Advance(350);
    // After 350 ms past a due time, only one WM_TIMER is queued, not three. The next 100 ms period
    // counts from this retrieval: 99 ms later nothing is due, and at 100 ms it fires.
    EXPECT_EQ(DrainTimers(), (std::vector<WParam>{7}));
    clock.Advance(99);
    EXPECT_TRUE(DrainTimers().empty());
    clock.Advance(1);
    EXPECT_EQ(DrainTimers(), (std::vector<WParam>{7}));

    EXPECT_TRUE(KillTimer(w, 7));
    // A second kill of the same id fails, because the first kill removed the timer.
    EXPECT_FALSE(KillTimer(w, 7));
    clock.Advance(1000);
    EXPECT_TRUE(DrainTimers().empty());
}

TEST_F(Timers, DueTogetherTheyComeOnePerRetrievalEarliestFirst) {
    const WindowHandle w = r.Create();
    SetTimer(w, 1, 30);
    SetTimer(w, 2, 20);
    // A timer with no window gets its id from SetTimer, and that id must be nonzero to be usable.
    const std::uintptr_t threadTimer = SetTimer(0, 0, 10);
    ASSERT_NE(threadTimer, 0u);
    // At 30 ms all three timers are due. They come out one per peek in order of their due times:
    // 10, 20, then 30.
    clock.Advance(30);
    Message m;
    std::vector<std::pair<WindowHandle, WParam>> got;
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(PeekMessage(m, WM_TIMER, WM_TIMER));
        got.emplace_back(m.hwnd, m.wParam);
    }
    EXPECT_EQ(got,
              (std::vector<std::pair<WindowHandle, WParam>>{{0, threadTimer}, {w, 2}, {w, 1}}));
    EXPECT_FALSE(PeekMessage(m, WM_TIMER, WM_TIMER));
    EXPECT_TRUE(KillTimer(0, threadTimer));
}

TEST_F(Timers, ClockStandsStillAndMessagesCarryItsTime) {
    const std::uint64_t start = TimerClockNowMs();
    // Nothing advances the clock between these two reads.
    EXPECT_EQ(clock.NowMs(), start);
    clock.Advance(250);
    EXPECT_EQ(TimerClockNowMs(), start + 250);
    const WindowHandle w = r.Create();
    PostMessage(w, WM_USER);
    Message m;
    ASSERT_TRUE(PeekMessage(m, WM_USER, WM_USER));
    // The message is stamped with the clock value at the time it was posted and taken, start plus
    // 250.
    EXPECT_EQ(m.time, start + 250);
}

TEST(TimerClock, GoesOnWithoutRunningBackwardsWhenTheManualClockEnds) {
    std::uint64_t manualEnd = 0;
    {
        ManualTimerClock clock;
        clock.Advance(60'000);
        manualEnd = TimerClockNowMs();
    }
    // Once the manual clock is gone, time resumes from where it left off and does not run
    // backwards. It also stays within a minute of that point rather than adding the manual 60 s a
    // second time.
    EXPECT_GE(TimerClockNowMs(), manualEnd);
    EXPECT_LT(TimerClockNowMs(), manualEnd + 60'000);
}

TEST_F(Timers, AdvanceWakesAThreadWaitingInGetMessage) {
    std::atomic<bool> armed{false};
    std::atomic<WParam> got{0};
    std::thread worker([&] {
        const std::uintptr_t id = SetTimer(0, 0, 500);
        // Setting armed only after SetTimer ensures the Advance below happens after the timer
        // exists.
        armed = true;
        Message m;
        while (GetMessage(m)) {
            if (m.message == WM_TIMER) {
                // 1 means the thread timer's own id arrived and 2 means some other WM_TIMER did. 0
                // remains if none came before the queue ended.
                got = id == m.wParam ? 1 : 2;
                return;
            }
        }
    });
    while (!armed.load()) {
        std::this_thread::yield();
    }
    // Advance has to wake the worker, which is blocked in GetMessage with nothing queued.
    clock.Advance(500);
    worker.join();
    EXPECT_EQ(got.load(), 1u);
}

TEST_F(Timers, OfADestroyedWindowStop) {
    const WindowHandle w = r.Create();
    SetTimer(w, 1, 1);
    // Destroying the window removes its timers, so no WM_TIMER for it is queued afterwards.
    DestroyWindow(w);
    clock.Advance(10);
    EXPECT_TRUE(DrainTimers().empty());
}

TEST_F(Timers, BelongToTheWindowsThread) {
    const WindowHandle w = r.Create();
    // Starting at 1 makes a call that left the value untouched distinguishable from the expected
    // refusal, which returns 0.
    std::uintptr_t fromOther = 1;
    std::thread other([&] { fromOther = SetTimer(w, 3, 10); });
    other.join();
    EXPECT_EQ(fromOther, 0u);
}

TEST(Messages, ThreadMessagesGoToTheThread) {
    InitWindowSystem(BackendKind::Headless);
    std::atomic<ThreadId> id{0};
    std::atomic<WParam> got{0};
    std::thread worker([&] {
        Message m;
        // The thread's queue must exist before its id is published, so the PostThreadMessage call
        // below has somewhere to put the message.
        PeekMessage(m);  // makes the queue
        id = GetCurrentThreadId();
        if (GetMessage(m)) {
            got = m.wParam;
        }
    });
    while (id.load() == 0) {
        std::this_thread::yield();
    }
    EXPECT_TRUE(PostThreadMessage(id, WM_APP, 99));
    worker.join();
    EXPECT_EQ(got.load(), 99u);
}

}  // namespace
}  // namespace zeph::platform
