// Window lifetime, placement, state, activation and focus.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "platform/windows/cursor.h"
#include "platform/windows/timer.h"
#include "platform/windows/ui_thread.h"
#include "tests/platform_ui/window_fixture.h"

namespace zeph::platform {
namespace {

using test::WindowLog;

// Each test starts the headless backend and gets one WindowLog whose destructor destroys its
// windows in reverse creation order, so nothing leaks from one test into the next.
class Windows : public ::testing::Test {
  protected:
    void SetUp() override { InitWindowSystem(BackendKind::Headless); }
    WindowLog log;
};

TEST_F(Windows, CreationSendsCreateThenSizeAndMoveAndMayBeRefused) {
    const WindowHandle w = log.Create({10, 20, 110, 70});
    ASSERT_NE(w, 0u);
    // Sequence keeps only these four numbers, so other messages may come in between; what counts
    // is that WM_CREATE comes first and WM_SHOWWINDOW last.
    EXPECT_EQ(log.Sequence({WM_CREATE, WM_MOVE, WM_SIZE, WM_SHOWWINDOW}),
              (std::vector<std::uint32_t>{WM_CREATE, WM_MOVE, WM_SIZE, WM_SHOWWINDOW}));
    const auto size = log.Of(WM_SIZE);
    // WM_SIZE packs the client size into lParam: low word 110 − 10 = 100 wide, high word 70 − 20 =
    // 50 high; the cast lets LoWord and HiWord take it.
    EXPECT_EQ(LoWord(static_cast<WParam>(size[0].lParam)), 100u);
    EXPECT_EQ(HiWord(static_cast<WParam>(size[0].lParam)), 50u);
    EXPECT_EQ(GetWindowRect(w), (Rect{10, 20, 110, 70}));
    EXPECT_EQ(GetClientRect(w), (Rect{0, 0, 100, 50}));
    EXPECT_TRUE(IsWindowVisible(w));

    WindowLog refusing;
    // Returning -1 from WM_CREATE refuses the window: Create gets 0 and keeps no handle, yet the
    // procedure still sees exactly one WM_DESTROY.
    refusing.answer = [](WindowHandle, std::uint32_t m, WParam, LParam) -> std::optional<LResult> {
        return m == WM_CREATE ? std::optional<LResult>(-1) : std::nullopt;
    };
    EXPECT_EQ(refusing.Create({0, 0, 10, 10}), 0u);
    EXPECT_EQ(refusing.Of(WM_DESTROY).size(), 1u);
}

TEST_F(Windows, DestroyGoesParentFirstAndFinishesChildFirstAfterOwnedWindows) {
    const WindowHandle top = log.Create({0, 0, 200, 200});
    const WindowHandle child = log.Create({10, 10, 50, 50}, WS_CHILD | WS_VISIBLE, top, 5);
    const WindowHandle owned = log.Create({300, 0, 400, 100}, WS_POPUP | WS_VISIBLE, top);
    EXPECT_EQ(GetDlgItem(top, 5), child);
    EXPECT_EQ(GetParent(owned), top);
    // Clearing leaves only what DestroyWindow sends.
    log.Clear();
    ASSERT_TRUE(DestroyWindow(top));
    std::vector<std::pair<WindowHandle, std::uint32_t>> order;
    for (const auto& l : log.log) {
        if (l.message == WM_DESTROY || l.message == WM_NCDESTROY) {
            order.emplace_back(l.hwnd, l.message);
        }
    }
    // The owned pop-up is fully gone first; then WM_DESTROY goes parent before child, while
    // WM_NCDESTROY goes child before parent.
    const std::vector<std::pair<WindowHandle, std::uint32_t>> expected = {
        {owned, WM_DESTROY}, {owned, WM_NCDESTROY}, {top, WM_DESTROY},
        {child, WM_DESTROY}, {child, WM_NCDESTROY}, {top, WM_NCDESTROY}};
    EXPECT_EQ(order, expected);
    for (WindowHandle h : {top, child, owned}) {
        EXPECT_FALSE(IsWindow(h));
    }
}

TEST_F(Windows, ShowStatesSendTheSizeKinds) {
    // WS_POPUP without WS_VISIBLE, so the window starts hidden.
    const WindowHandle w = log.Create({100, 100, 300, 200}, WS_POPUP);
    EXPECT_FALSE(IsWindowVisible(w));
    struct Step {
        int command;
        bool iconic;
        bool zoomed;
        std::optional<WParam> sizeKind;
        Rect rect;
    };
    const Rect work = GetWorkArea();
    // The steps run in order and each depends on the last: the first SW_RESTORE after a minimize
    // returns to maximized because the window was maximized before, and only the second brings
    // back the original rectangle; SW_SHOW and SW_HIDE send no WM_SIZE.
    const Step steps[] = {
        {SW_SHOW, false, false, std::nullopt, {100, 100, 300, 200}},
        {SW_MAXIMIZE, false, true, SIZE_MAXIMIZED, work},
        {SW_MINIMIZE, true, false, SIZE_MINIMIZED, work},
        {SW_RESTORE, false, true, SIZE_MAXIMIZED, work},
        {SW_RESTORE, false, false, SIZE_RESTORED, {100, 100, 300, 200}},
        {SW_HIDE, false, false, std::nullopt, {100, 100, 300, 200}},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.command);
        // Cleared per step so each step's single WM_SIZE is counted alone.
        log.Clear();
        ShowWindow(w, s.command);
        EXPECT_EQ(IsIconic(w), s.iconic);
        EXPECT_EQ(IsZoomed(w), s.zoomed);
        EXPECT_EQ(GetWindowRect(w), s.rect);
        const auto sizes = log.Of(WM_SIZE);
        if (s.sizeKind) {
            ASSERT_EQ(sizes.size(), 1u);
            EXPECT_EQ(sizes[0].wParam, *s.sizeKind);
        } else {
            EXPECT_TRUE(sizes.empty());
        }
    }
    EXPECT_FALSE(IsWindowVisible(w));
}

TEST_F(Windows, SizeIsBoundedByMinMaxInfo) {
    log.answer = [](WindowHandle, std::uint32_t m, WParam, LParam l) -> std::optional<LResult> {
        if (m == WM_GETMINMAXINFO) {
            // lParam carries a pointer to the MinMaxInfo the procedure may fill.
            auto* info = reinterpret_cast<MinMaxInfo*>(l);
            info->minTrackSize = {120, 80};
            return 0;
        }
        return std::nullopt;
    };
    const WindowHandle w = log.Create({0, 0, 200, 200});
    MoveWindow(w, {5, 5, 55, 55});
    // A 50 × 50 move grows to the 120 × 80 minimum from the same corner: 5 + 120 = 125, 5 + 80 =
    // 85.
    EXPECT_EQ(GetWindowRect(w), (Rect{5, 5, 125, 85}));
}

TEST_F(Windows, ActivationAndFocusNotifyBothSides) {
    const WindowHandle a = log.Create({0, 0, 100, 100});
    const WindowHandle edit = log.Create({0, 0, 50, 20}, WS_CHILD | WS_VISIBLE, a, 1);
    const WindowHandle b = log.Create({200, 0, 300, 100});
    // Creating b, the last top-level window, leaves it active.
    EXPECT_EQ(GetActiveWindow(), b);
    log.Clear();
    SetActiveWindow(a);
    EXPECT_EQ(GetActiveWindow(), a);
    // Activating a gives the focus to a itself, not to its child.
    EXPECT_EQ(GetFocus(), a);
    // The window losing activation gets wParam 0, the one gaining it wParam 1.
    EXPECT_EQ(log.Of(WM_ACTIVATE, b).at(0).wParam, 0u);
    EXPECT_EQ(log.Of(WM_ACTIVATE, a).at(0).wParam, 1u);
    log.Clear();
    // SetFocus returns the window that had the focus.
    EXPECT_EQ(SetFocus(edit), a);
    // Each side's wParam names the other: WM_KILLFOCUS names the new focus, WM_SETFOCUS the old
    // one.
    EXPECT_EQ(log.Of(WM_KILLFOCUS, a).at(0).wParam, edit);
    EXPECT_EQ(log.Of(WM_SETFOCUS, edit).at(0).wParam, a);
    // Hiding the window that holds the focus takes the focus away.
    ShowWindow(a, SW_HIDE);
    EXPECT_EQ(GetFocus(), 0u);
}

TEST_F(Windows, ChildRectanglesAreRelativeToTheParent) {
    const WindowHandle top = log.Create({100, 50, 300, 250});
    const WindowHandle child = log.Create({10, 20, 60, 40}, WS_CHILD | WS_VISIBLE, top);
    // The child's rectangle is offset by the parent's origin (100, 50): 10 + 100 = 110, 20 + 50 =
    // 70.
    EXPECT_EQ(GetWindowRect(child), (Rect{110, 70, 160, 90}));
    // (115, 75) − (110, 70) = (5, 5) in the child's client area.
    EXPECT_EQ(ScreenToClient(child, {115, 75}), (Point{5, 5}));
    EXPECT_EQ(GetAncestorTopLevel(child), top);
    ShowWindow(top, SW_HIDE);
    // A child counts as visible only while its parent is.
    EXPECT_FALSE(IsWindowVisible(child));
}

TEST_F(Windows, StylesKeepVisibilityToItsOwnCalls) {
    const WindowHandle w = log.Create({0, 0, 10, 10});
    SetWindowLong(w, GWL_EXSTYLE, WS_EX_LAYERED);
    EXPECT_EQ(GetWindowLong(w, GWL_EXSTYLE), static_cast<std::intptr_t>(WS_EX_LAYERED));
    SetWindowLong(w, GWL_STYLE, WS_POPUP);
    // Replacing the style with one lacking WS_VISIBLE leaves the window invisible.
    EXPECT_FALSE(IsWindowVisible(w));
    SetWindowLong(w, GWLP_USERDATA, 1234);
    EXPECT_EQ(GetWindowLong(w, GWLP_USERDATA), 1234);
    // The text round-trips as UTF-16, including non-ASCII characters.
    SetWindowText(w, u"标题");
    EXPECT_EQ(GetWindowText(w), u"标题");
}

}  // namespace
}  // namespace zeph::platform

namespace zeph::platform {
namespace {

using test::WindowLog;

class MessageOnlyWindow : public ::testing::Test {
  protected:
    void SetUp() override { InitWindowSystem(BackendKind::Headless); }
    WindowHandle Create(WindowLog& log) {
        // HWND_MESSAGE as the parent is what makes the window message-only.
        return log.Create({0, 0, 100, 100}, WS_POPUP | WS_VISIBLE, HWND_MESSAGE);
    }
};

TEST_F(MessageOnlyWindow, GetsMessagesAndTimersButIsNeverShownPaintedOrHit) {
    // The manual clock lets the test ripen the timer by advancing time instead of waiting.
    ManualTimerClock clock;
    WindowLog log;
    const WindowHandle normal = log.Create({0, 0, 100, 100});
    const WindowHandle hidden = Create(log);
    ASSERT_NE(hidden, 0u);
    EXPECT_EQ(log.Of(WM_CREATE, hidden).size(), 1u);
    EXPECT_FALSE(IsWindowVisible(hidden));
    EXPECT_FALSE(ShowWindow(hidden, SW_SHOW));
    EXPECT_FALSE(IsWindowVisible(hidden));
    // The message-only window is not listed among top-level windows.
    EXPECT_EQ(GetTopLevelWindows(), (std::vector<WindowHandle>{normal}));
    // Activation is refused with 0 and the active window stays as it was.
    EXPECT_EQ(SetActiveWindow(hidden), 0u);
    EXPECT_EQ(GetActiveWindow(), normal);

    // SetTimer returns the id it was given.
    ASSERT_EQ(SetTimer(hidden, 100, 16), 100u);
    PostMessage(hidden, WM_USER + 1);
    InvalidateRect(hidden, nullptr);
    // Both windows cover (0, 0)–(100, 100), so the click could reach either one.
    InjectClick(normal, {50, 50});
    // Advancing exactly the 16 ms interval makes the timer fire once.
    clock.Advance(16);
    PumpPendingMessages();
    EXPECT_EQ(log.Of(WM_TIMER, hidden).size(), 1u);
    EXPECT_EQ(log.Of(WM_USER + 1, hidden).size(), 1u);
    EXPECT_EQ(log.Of(WM_PAINT, hidden).size(), 0u);
    // The click at the same place went to the real window only.
    EXPECT_EQ(log.Of(WM_LBUTTONUP, normal).size(), 1u);
    EXPECT_EQ(log.Of(WM_LBUTTONUP, hidden).size(), 0u);
}

TEST_F(MessageOnlyWindow, StaysOnTheThreadThatMadeItEvenOffTheUiThread) {
    // Even with this thread as the UI thread, the worker's message-only window is owned by the
    // worker.
    SetUiThread();
    std::atomic<bool> sameThread{false};
    std::thread worker([&] {
        WindowLog log;
        const WindowHandle h = Create(log);
        // Written as an atomic on the worker and read only after the join.
        sameThread = h != 0 && GetWindowThreadId(h) == GetCurrentThreadId();
    });
    worker.join();
    // This fixture has no TearDown, so the test clears the UI thread itself.
    ClearUiThread();
    EXPECT_TRUE(sameThread.load());
}

}  // namespace
}  // namespace zeph::platform
