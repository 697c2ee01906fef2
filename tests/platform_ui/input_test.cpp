// Input routing: hit testing, cursors, capture, leave tracking, double
// clicks, keyboard, and the move and size loops.
#include <gtest/gtest.h>

#include "platform/windows/cursor.h"
#include "tests/platform_ui/window_fixture.h"

namespace zeph::platform {
namespace {

using test::WindowLog;

// Fixture for the input tests. The log member is built before SetUp runs, and SetUp then switches
// to the headless backend before each test body, so every window a test makes through log belongs
// to that backend.
class Input : public ::testing::Test {
  protected:
    void SetUp() override { InitWindowSystem(BackendKind::Headless); }
    WindowLog log;
};

// Reads the low and high words of lParam as signed values, so a point left of or above the window
// keeps its minus sign instead of wrapping to a large positive number.
Point PointOf(LParam l) {
    return {LoWordSigned(l), HiWordSigned(l)};
}

// One move, given in top's client coordinates, must reach only the deepest visible window under
// it, and its lParam must be rebased to that window's own client area.
TEST_F(Input, MouseGoesToTheDeepestChildInItsClientCoordinates) {
    const WindowHandle top = log.Create({100, 100, 300, 300});
    const WindowHandle child = log.Create({50, 50, 150, 150}, WS_CHILD | WS_VISIBLE, top);
    // inner's rect is relative to child, and child sits at 50,50 in top, so inner covers 60..80 on
    // both axes of top's client area.
    const WindowHandle inner = log.Create({10, 10, 30, 30}, WS_CHILD | WS_VISIBLE, child);
    struct Case {
        Point client;
        WindowHandle target;
        Point expected;
    };
    // Each case is traced through the nesting. 5,5 misses child (50..150) and stays on top. 55,55
    // hits child at 55-50=5. 65,65 also falls in inner (60..80), so inner gets it at 65-60=5.
    const Case cases[] = {
        {{5, 5}, top, {5, 5}},
        {{55, 55}, child, {5, 5}},
        {{65, 65}, inner, {5, 5}},
    };
    for (const Case& c : cases) {
        // Clearing per case lets the single-move assertion and the sequence check see only this
        // case's messages.
        log.Clear();
        InjectMouseMove(top, c.client);
        // Injection only queues the event; nothing reaches a window procedure until the pump
        // dispatches it.
        PumpPendingMessages();
        const auto moves = log.Of(WM_MOUSEMOVE);
        ASSERT_EQ(moves.size(), 1u);
        EXPECT_EQ(moves[0].hwnd, c.target);
        EXPECT_EQ(PointOf(moves[0].lParam), c.expected);
        // The cursor question comes before the move.
        EXPECT_EQ(log.Sequence({WM_NCHITTEST, WM_SETCURSOR, WM_MOUSEMOVE}, c.target),
                  (std::vector<std::uint32_t>{WM_NCHITTEST, WM_SETCURSOR, WM_MOUSEMOVE}));
    }
}

TEST_F(Input, OverlappingWindowsTakeTheMouseInTheirZOrder) {
    const WindowHandle a = log.Create({0, 0, 100, 100});
    const WindowHandle b = log.Create({50, 50, 150, 150});
    const WindowHandle pinned = log.Create({400, 0, 500, 100});
    // Injects a move with no target window, so the point is a screen point. It returns the window
    // that got the WM_MOUSEMOVE, or 0 when no window is under the point.
    auto under = [&](Point screen) {
        log.Clear();
        InjectInput({InputEvent::Kind::MouseMove, 0, screen});
        PumpPendingMessages();
        const auto moves = log.Of(WM_MOUSEMOVE);
        return moves.empty() ? WindowHandle{0} : moves[0].hwnd;
    };
    EXPECT_EQ(under({75, 75}), b);  // the last shown is on top
    // Activation raises a above b, so the same overlap point now hits a.
    SetActiveWindow(a);
    EXPECT_EQ(under({75, 75}), a);
    // A topmost window stays above windows activated after it.
    SetWindowPos(pinned, HWND_TOPMOST, 60, 60, 0, 0, SWP_NOSIZE);
    SetActiveWindow(b);
    EXPECT_EQ(under({75, 75}), pinned);
    // A hidden window drops out of hit testing. b was activated last, so it is on top again.
    ShowWindow(pinned, SW_HIDE);
    EXPECT_EQ(under({75, 75}), b);
    // 300,300 is outside a (0..100) and b (50..150), and pinned is hidden, so no window gets the
    // move.
    EXPECT_EQ(under({300, 300}), 0u);
}

TEST_F(Input, CaptureTakesEveryMouseMessage) {
    const WindowHandle a = log.Create({0, 0, 100, 100});
    const WindowHandle b = log.Create({200, 0, 300, 100});
    SetCapture(a);
    // The point is in b's client area, which is screen 210,10. a still gets it, rebased to a's
    // client area at 0,0. The result is 210,10, outside a's own bounds.
    InjectMouseMove(b, {10, 10});
    PumpPendingMessages();
    const auto moves = log.Of(WM_MOUSEMOVE);
    ASSERT_EQ(moves.size(), 1u);
    EXPECT_EQ(moves[0].hwnd, a);
    EXPECT_EQ(PointOf(moves[0].lParam), (Point{210, 10}));
    ReleaseCapture();
    // This is checked without pumping, so the capture change must be delivered during
    // ReleaseCapture itself.
    EXPECT_EQ(log.Of(WM_CAPTURECHANGED, a).size(), 1u);
}

TEST_F(Input, LeaveIsPostedOnceWhenTheMouseLeavesATrackingWindow) {
    const WindowHandle a = log.Create({0, 0, 100, 100});
    const WindowHandle b = log.Create({200, 0, 300, 100});
    // The mouse has to be inside a before tracking starts, or there would be nothing to leave.
    InjectMouseMove(a, {10, 10});
    PumpPendingMessages();
    EXPECT_TRUE(TrackMouseLeave(a));
    InjectMouseMove(a, {20, 20});
    PumpPendingMessages();
    // A move that stays inside a must not count as leaving.
    EXPECT_TRUE(log.Of(WM_MOUSELEAVE).empty());
    // Two moves into b still yield one WM_MOUSELEAVE for a. Tracking is used up by the first leave
    // and not re-armed.
    InjectMouseMove(b, {10, 10});
    InjectMouseMove(b, {20, 10});
    PumpPendingMessages();
    ASSERT_EQ(log.Of(WM_MOUSELEAVE).size(), 1u);
    EXPECT_EQ(log.Of(WM_MOUSELEAVE)[0].hwnd, a);
    // Leaving every window counts too.
    TrackMouseLeave(b);
    // Tracking is armed on b again, because the earlier leave on a ended tracking for that window
    // only.
    InjectMouseLeave(b);
    PumpPendingMessages();
    EXPECT_EQ(log.Of(WM_MOUSELEAVE, b).size(), 1u);
}

TEST_F(Input, DoubleClicksNeedTheClassStyle) {
    WindowParams p;
    p.rect = {0, 0, 50, 50};
    p.style = WS_POPUP | WS_VISIBLE;
    // Class style 0 leaves out double-click support. The window procedure below records every
    // message so the test can count them.
    p.classStyle = 0;
    std::vector<std::uint32_t> plain;
    p.proc = [&](WindowHandle h, std::uint32_t m, WParam w, LParam l) -> LResult {
        plain.push_back(m);
        return DefWindowProc(h, m, w, l);
    };
    const WindowHandle noDbl = CreateWindow(p);
    // The test expects this fixture window to get WM_LBUTTONDBLCLK, so log.Create must give its
    // windows a class style that allows double clicks.
    const WindowHandle dbl = log.Create({100, 0, 150, 50});
    InjectDoubleClick(noDbl, {5, 5});
    InjectDoubleClick(dbl, {5, 5});
    PumpPendingMessages();
    // Without the class style, the second press of the double click arrives as a plain
    // WM_LBUTTONDOWN, which makes two downs and no double-click message.
    EXPECT_EQ(std::count(plain.begin(), plain.end(), WM_LBUTTONDOWN), 2);
    EXPECT_EQ(std::count(plain.begin(), plain.end(), WM_LBUTTONDBLCLK), 0);
    // With the style, the second press is replaced by WM_LBUTTONDBLCLK, and each press is still
    // followed by its own button-up.
    EXPECT_EQ(
        log.Sequence({WM_LBUTTONDOWN, WM_LBUTTONUP, WM_LBUTTONDBLCLK}, dbl),
        (std::vector<std::uint32_t>{WM_LBUTTONDOWN, WM_LBUTTONUP, WM_LBUTTONDBLCLK, WM_LBUTTONUP}));
    // noDbl was made with CreateWindow rather than through log, so the test destroys it itself
    // while plain, which its procedure writes to, is still alive.
    DestroyWindow(noDbl);
}

TEST_F(Input, ADisabledWindowGetsNoInput) {
    const WindowHandle w = log.Create({0, 0, 100, 100});
    // Mouse and keyboard input to a disabled window are both dropped rather than queued: after
    // re-enabling, only the new click arrives.
    EnableWindow(w, false);
    InjectClick(w, {10, 10});
    InjectKey(w, VK_RETURN, true);
    PumpPendingMessages();
    EXPECT_TRUE(log.Of(WM_LBUTTONDOWN).empty());
    EXPECT_TRUE(log.Of(WM_KEYDOWN).empty());
    EnableWindow(w, true);
    InjectClick(w, {10, 10});
    PumpPendingMessages();
    EXPECT_EQ(log.Of(WM_LBUTTONDOWN).size(), 1u);
}

TEST_F(Input, KeysGoToTheFocusAndEnterBecomesACharacter) {
    const WindowHandle top = log.Create({0, 0, 100, 100});
    const WindowHandle edit = log.Create({0, 0, 50, 20}, WS_CHILD | WS_VISIBLE, top);
    // Keys below are injected at top, yet WM_CHAR is expected at edit, so keyboard input follows
    // the focus rather than the named window.
    SetFocus(edit);
    InjectKey(top, VK_CONTROL, true);
    PumpPendingMessages();
    // While a key is held, GetKeyState returns a negative value, meaning its high bit is set.
    EXPECT_LT(GetKeyState(VK_CONTROL), 0);
    InjectKey(top, VK_CONTROL, false);
    InjectKey(top, VK_RETURN, true);
    InjectText(top, u"好");
    PumpPendingMessages();
    // After the release the whole state is 0: the key is not down and no toggle bit is set.
    EXPECT_EQ(GetKeyState(VK_CONTROL), 0);
    const auto chars = log.Of(WM_CHAR, edit);
    ASSERT_EQ(chars.size(), 2u);
    // The Enter key-down is translated into a carriage-return character, and it comes before the
    // injected text because it was injected first.
    EXPECT_EQ(chars[0].wParam, static_cast<WParam>(u'\r'));
    EXPECT_EQ(chars[1].wParam, static_cast<WParam>(u'好'));
}

TEST_F(Input, CaptionHitMovesTheWindowUntilTheButtonGoesUp) {
    // Answering HTCAPTION to every hit test makes the whole window act as its caption.
    log.answer = [](WindowHandle, std::uint32_t m, WParam, LParam) -> std::optional<LResult> {
        return m == WM_NCHITTEST ? std::optional<LResult>(HTCAPTION) : std::nullopt;
    };
    const WindowHandle w = log.Create({100, 100, 200, 150});
    // The window is at 100,100, so client 10,10 is screen 110,110. Pressing there starts the move
    // loop, which WM_ENTERSIZEMOVE marks.
    InjectMouseButton(w, {10, 10}, MouseButton::Left, true);
    PumpPendingMessages();
    EXPECT_EQ(log.Of(WM_ENTERSIZEMOVE).size(), 1u);
    // These points are screen points. The window follows the offset from the press: the last move,
    // 160,150, is 50,40 from 110,110, which gives rect 150,140,250,190.
    InjectInput({InputEvent::Kind::MouseMove, w, {140, 130}});
    InjectInput({InputEvent::Kind::MouseMove, w, {160, 150}});
    InjectInput({InputEvent::Kind::ButtonUp, w, {160, 150}});
    // This move comes after the button-up has ended the loop, so the window must not follow it.
    InjectInput({InputEvent::Kind::MouseMove, w, {300, 300}});
    PumpPendingMessages();
    EXPECT_EQ(GetWindowRect(w), (Rect{150, 140, 250, 190}));
    EXPECT_EQ(log.Of(WM_EXITSIZEMOVE).size(), 1u);
    // The move loop releases the capture it held when it ends.
    EXPECT_EQ(GetCapture(), 0u);
}

TEST_F(Input, BorderHitSizesTheWindowAndSetsTheResizeCursor) {
    // In a 100x50 window, the hook reports the bottom-right corner for client points with x at
    // least 96 and y at least 46, and client area elsewhere. WM_GETMINMAXINFO sets a minimum
    // tracking size of 60x40.
    log.answer = [](WindowHandle h, std::uint32_t m, WParam, LParam l) -> std::optional<LResult> {
        if (m == WM_NCHITTEST) {
            const Point p = ScreenToClient(h, {LoWordSigned(l), HiWordSigned(l)});
            return (p.x >= 96 && p.y >= 46) ? HTBOTTOMRIGHT : HTCLIENT;
        }
        if (m == WM_GETMINMAXINFO) {
            reinterpret_cast<MinMaxInfo*>(l)->minTrackSize = {60, 40};
            return 0;
        }
        return std::nullopt;
    };
    const WindowHandle w = log.Create({0, 0, 100, 50});
    InjectMouseMove(w, {98, 48});
    PumpPendingMessages();
    // The hit-test result chooses the cursor. The corner hit at 98,48 shows the diagonal resize
    // cursor before any button is pressed.
    EXPECT_EQ(GetCurrentCursor(), CursorId::SizeNwse);
    InjectMouseMove(w, {10, 10});
    PumpPendingMessages();
    EXPECT_EQ(GetCurrentCursor(), CursorId::Arrow);
    // The window is at 0,0, so client and screen points agree. The press at 98,48 and the move to
    // 118,58 add 20,10, which gives 120x60.
    InjectMouseButton(w, {98, 48}, MouseButton::Left, true);
    InjectInput({InputEvent::Kind::MouseMove, w, {118, 58}});
    PumpPendingMessages();
    EXPECT_EQ(GetWindowRect(w), (Rect{0, 0, 120, 60}));
    // Dragging past the minimum stops at it.
    InjectInput({InputEvent::Kind::MouseMove, w, {10, 10}});
    InjectInput({InputEvent::Kind::ButtonUp, w, {10, 10}});
    PumpPendingMessages();
    EXPECT_EQ(GetWindowRect(w), (Rect{0, 0, 60, 40}));
}

}  // namespace
}  // namespace zeph::platform
