// Tab order and dialog keyboard navigation.
#include "platform/windows/dialog_navigation.h"

#include <algorithm>
#include <vector>

#include "platform/windows/edit_control.h"
#include "platform/windows/input.h"
#include "platform/windows/window.h"
#include "platform/windows/window_internal.h"

namespace zeph::platform {

namespace {

// A tab stop needs WS_TABSTOP and must be visible and enabled at the moment of the search.
bool IsTabStop(WindowHandle hwnd) {
    const auto style = static_cast<std::uint32_t>(GetWindowLong(hwnd, GWL_STYLE));
    return (style & WS_TABSTOP) != 0 && IsWindowVisible(hwnd) && IsWindowEnabled(hwnd);
}

// Depth-first in GetChildren order: a child is listed before its own descendants. Only visible
// WS_EX_CONTROLPARENT children are entered, and such a container is also listed if it is itself a
// tab stop.
void CollectTabStops(WindowHandle parent, std::vector<WindowHandle>& out) {
    for (WindowHandle child : GetChildren(parent)) {
        if (IsTabStop(child)) {
            out.push_back(child);
        }
        const auto exStyle = static_cast<std::uint32_t>(GetWindowLong(child, GWL_EXSTYLE));
        if ((exStyle & WS_EX_CONTROLPARENT) != 0 && IsWindowVisible(child)) {
            CollectTabStops(child, out);
        }
    }
}

// Takes the shared lock for the ancestry walk, which the Locked helper expects to be held.
bool IsInside(WindowHandle hwnd, WindowHandle ancestor) {
    std::lock_guard lock(internal::Sys().m);
    return internal::IsSelfOrDescendantLocked(hwnd, ancestor);
}

}  // namespace

WindowHandle GetNextDlgTabItem(WindowHandle dialog, WindowHandle from, TabDirection direction) {
    std::vector<WindowHandle> stops;
    CollectTabStops(dialog, stops);
    if (stops.empty()) {
        return 0;
    }
    const bool forward = direction == TabDirection::Forward;
    const auto it = std::find(stops.begin(), stops.end(), from);
    if (it == stops.end()) {
        return forward ? stops.front() : stops.back();
    }
    const auto at = static_cast<std::size_t>(it - stops.begin());
    const std::size_t n = stops.size();
    // Adding n before subtracting keeps the unsigned index from wrapping below 0. With 3 stops,
    // going backward from index 0 gives (0+3-1)%3 = 2, the last stop.
    return stops[forward ? (at + 1) % n : (at + n - 1) % n];
}

bool IsDialogMessage(WindowHandle dialog, const Message& msg) {
    const bool tabKey = msg.message == WM_KEYDOWN && msg.wParam == VK_TAB;
    const bool tabChar = msg.message == WM_CHAR && msg.wParam == u'\t';
    if (!tabKey && !tabChar) {
        return false;
    }
    const WindowHandle focus = GetFocus();
    // Both the focused window and the message's target must lie in the dialog, so a Tab pressed in
    // another window is left alone.
    if (focus == 0 || !IsInside(focus, dialog) || !IsInside(msg.hwnd, dialog)) {
        return false;
    }
    // The focused control is asked with the key in wParam. A control that wants Tab keeps both the
    // keydown and the char.
    if ((SendMessage(focus, WM_GETDLGCODE, msg.wParam) & (DLGC_WANTTAB | DLGC_WANTALLKEYS)) != 0) {
        return false;
    }
    if (tabChar) {
        // Swallowing the WM_CHAR keeps a control from inserting a tab character after its keydown
        // was taken.
        return true;  // the key already moved the focus
    }
    // Ctrl+Tab and Alt+Tab are left to the caller. A GetKeyState result below 0 means the key is
    // down.
    if (GetKeyState(VK_CONTROL) < 0 || GetKeyState(VK_MENU) < 0) {
        return false;
    }
    const TabDirection direction =
        GetKeyState(VK_SHIFT) < 0 ? TabDirection::Backward : TabDirection::Forward;
    const WindowHandle next = GetNextDlgTabItem(dialog, focus, direction);
    if (next == 0) {
        // With no tab stops at all, the key is still consumed.
        return true;
    }
    SetFocus(next);
    // The new focus is asked again, and one with DLGC_HASSETSEL gets EM_SETSEL 0, -1, which
    // selects all its text.
    if ((SendMessage(next, WM_GETDLGCODE) & DLGC_HASSETSEL) != 0) {
        SendMessage(next, EM_SETSEL, 0, -1);
    }
    return true;
}

}  // namespace zeph::platform
