// Activation and z-order: showing without activating, topmost windows, and
// owned windows that stay next to their owner.
#include <gtest/gtest.h>

#include "tests/platform_ui/window_fixture.h"

namespace zeph::platform {
namespace {

using test::WindowLog;

// Fixture for the stacking tests. SetUp picks the headless backend before each test.
class Stacking : public ::testing::Test {
  protected:
    void SetUp() override { InitWindowSystem(BackendKind::Headless); }
    // A 50x50 popup without WS_VISIBLE, so each test decides how and when it appears.
    WindowHandle Hidden(WindowHandle owner = 0, std::uint32_t exStyle = 0) {
        return log.Create({0, 0, 50, 50}, WS_POPUP, owner, 0, exStyle);
    }
    WindowLog log;
};

TEST_F(Stacking, ShowingWithoutActivatingKeepsTheActiveWindowAndFocus) {
    const WindowHandle active = log.Create({0, 0, 100, 100});
    ASSERT_EQ(GetActiveWindow(), active);
    struct Case {
        const char* name;
        std::function<void(WindowHandle)> show;
        bool activates;
    };
    const Case cases[] = {
        {"SW_SHOWNA", [](WindowHandle h) { ShowWindow(h, SW_SHOWNA); }, false},
        {"SW_SHOWNOACTIVATE", [](WindowHandle h) { ShowWindow(h, SW_SHOWNOACTIVATE); }, false},
        {"SWP_SHOWWINDOW|SWP_NOACTIVATE",
         [](WindowHandle h) {
             SetWindowPos(h, HWND_TOP, 0, 0, 0, 0,
                          SWP_NOMOVE | SWP_NOSIZE | SWP_SHOWWINDOW | SWP_NOACTIVATE);
         },
         false},
        {"HWND_TOPMOST|SWP_NOACTIVATE",
         [](WindowHandle h) {
             SetWindowPos(h, HWND_TOPMOST, 0, 0, 0, 0,
                          SWP_NOMOVE | SWP_NOSIZE | SWP_SHOWWINDOW | SWP_NOACTIVATE);
         },
         false},
        {"SW_SHOW", [](WindowHandle h) { ShowWindow(h, SW_SHOW); }, true},
        {"SWP_SHOWWINDOW",
         [](WindowHandle h) {
             SetWindowPos(h, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_SHOWWINDOW);
         },
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // An activating case leaves its own window active. Each case therefore starts by
        // reactivating active and making a fresh hidden window.
        SetActiveWindow(active);
        const WindowHandle shown = Hidden();
        // Cleared after creation, so the WM_ACTIVATE count covers only the show call.
        log.Clear();
        c.show(shown);
        EXPECT_TRUE(IsWindowVisible(shown));
        EXPECT_EQ(GetActiveWindow(), c.activates ? shown : active);
        EXPECT_EQ(GetFocus(), c.activates ? shown : active);
        // When the shown window activates, active gets exactly one WM_ACTIVATE, its deactivation.
        // The non-activating show styles send it none.
        EXPECT_EQ(log.Of(WM_ACTIVATE, active).size(), c.activates ? 1u : 0u);
        DestroyWindow(shown);
    }
}

TEST_F(Stacking, TopmostWindowsStayAheadUntilMadeNonTopmost) {
    const WindowHandle effect =
        log.Create({0, 0, 50, 50}, WS_POPUP | WS_VISIBLE, 0, 0, WS_EX_TOPMOST | WS_EX_NOACTIVATE);
    const WindowHandle later = log.Create({0, 0, 50, 50});
    // The topmost window heads the list even though later was shown after it.
    EXPECT_EQ(GetTopLevelWindows(), (std::vector<WindowHandle>{effect, later}));
    SetActiveWindow(later);
    // Activating a later ordinary window still leaves the topmost window in front.
    EXPECT_EQ(GetTopLevelWindows().front(), effect);

    SetWindowPos(effect, HWND_NOTOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    // HWND_NOTOPMOST clears WS_EX_TOPMOST from the window's extended style.
    EXPECT_EQ(GetWindowLong(effect, GWL_EXSTYLE) & WS_EX_TOPMOST, 0);
    // Made non-topmost, it heads the ordinary windows until another comes up.
    EXPECT_EQ(GetTopLevelWindows(), (std::vector<WindowHandle>{effect, later}));
    SetWindowPos(later, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    // Once later is raised, it passes the former topmost window.
    EXPECT_EQ(GetTopLevelWindows(), (std::vector<WindowHandle>{later, effect}));
}

TEST_F(Stacking, OwnedWindowsFollowTheirOwnerInFrontOrDirectlyBehindAsPlaced) {
    const WindowHandle dialog = log.Create({100, 100, 300, 300});
    const WindowHandle shadow =
        log.Create({90, 90, 310, 310}, WS_POPUP, dialog, 0, WS_EX_LAYERED | WS_EX_TOOLWINDOW);
    const WindowHandle tip = Hidden(dialog);
    const WindowHandle other = log.Create({400, 0, 500, 100});
    // other was created last, so it is active at the start.
    ASSERT_EQ(GetActiveWindow(), other);

    // The shadow goes directly behind its owner, shown without activation.
    SetWindowPos(shadow, dialog, 0, 0, 0, 0,
                 SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE | SWP_SHOWWINDOW);
    EXPECT_EQ(GetActiveWindow(), other);
    struct Step {
        const char* what;
        WindowHandle activate;
        std::vector<WindowHandle> order;
    };
    const Step steps[] = {
        {"owner activated", dialog, {tip, dialog, shadow, other}},
        {"another window activated", other, {other, tip, dialog, shadow}},
        {"owner back in front", dialog, {tip, dialog, shadow, other}},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        SetActiveWindow(s.activate);
        EXPECT_EQ(GetTopLevelWindows(), s.order);
    }

    // Raised on its own, the shadow is in front of its owner from then on.
    SetWindowPos(shadow, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    SetActiveWindow(other);
    SetActiveWindow(dialog);
    const auto order = GetTopLevelWindows();
    const auto at = [&](WindowHandle h) { return std::find(order.begin(), order.end(), h); };
    EXPECT_LT(at(shadow), at(dialog));
    EXPECT_EQ(order.back(), other);
}

}  // namespace
}  // namespace zeph::platform
