// Enabling, activation, keyboard focus, mouse capture and leave tracking.
#include "platform/windows/window.h"
#include "platform/windows/window_internal.h"

namespace zeph::platform {

using internal::Backend;
using internal::FindLocked;
using internal::NativeBackendFor;
using internal::OnOwnThread;
using internal::Sys;

// When called on another thread, the call is forwarded to and runs on the window's own thread.
// Returns whether the window was disabled before the call, and false for an unknown window.
bool EnableWindow(WindowHandle hwnd, bool enable) {
    if (auto forwarded =
            internal::ForwardToOwner<bool>(hwnd, [&] { return EnableWindow(hwnd, enable); })) {
        return *forwarded;
    }
    bool wasDisabled = false;
    bool changed = false;
    {
        std::lock_guard lock(Sys().m);
        auto rec = FindLocked(hwnd);
        if (!rec) {
            return false;
        }
        wasDisabled = (rec->style & WS_DISABLED) != 0;
        // A change happens only when enabling a disabled window or disabling an enabled one. Only
        // then is WM_ENABLE sent, after the lock is released.
        changed = wasDisabled == enable;
        rec->style = enable ? (rec->style & ~WS_DISABLED) : (rec->style | WS_DISABLED);
        // Disabling the capture window drops the capture directly, without WM_CAPTURECHANGED.
        if (!enable && Sys().capture == hwnd) {
            Sys().capture = 0;
        }
    }
    if (changed) {
        SendMessage(hwnd, WM_ENABLE, enable ? 1 : 0, 0);
    }
    return wasDisabled;
}

bool IsWindowEnabled(WindowHandle hwnd) {
    std::lock_guard lock(Sys().m);
    auto rec = FindLocked(hwnd);
    return rec && (rec->style & WS_DISABLED) == 0;
}

WindowHandle SetActiveWindow(WindowHandle hwnd) {
    WindowHandle previous = 0;
    Backend* backend = nullptr;
    bool focusInside = false;
    {
        std::lock_guard lock(Sys().m);
        // Activation always applies to the top-level window. A window of another thread, or a
        // message-only window, is refused with 0.
        const WindowHandle top = internal::TopLevelOfLocked(hwnd);
        auto rec = FindLocked(top);
        if (!rec || !OnOwnThread(*rec) || rec->messageOnly) {
            return 0;
        }
        hwnd = top;
        auto q = internal::CurrentQueueLocked();
        previous = q->active;
        if (previous == hwnd) {
            return previous;
        }
        q->active = hwnd;
        Sys().foreground = hwnd;
        internal::RaiseLocked(*rec);
        backend = NativeBackendFor(*rec);
        // Checked under the lock so that the later SetFocus runs only when the keyboard focus lies
        // outside the newly active window; a focus already inside it stays.
        focusInside = internal::IsSelfOrDescendantLocked(q->focus, hwnd);
    }
    // The old window is deactivated before the new one hears of its activation. Each is told the
    // other's handle in lParam.
    if (previous != 0) {
        SendMessage(previous, WM_NCACTIVATE, 0, 0);
        SendMessage(previous, WM_ACTIVATE, 0, static_cast<LParam>(hwnd));
    }
    SendMessage(hwnd, WM_NCACTIVATE, 1, 0);
    SendMessage(hwnd, WM_ACTIVATE, 1, static_cast<LParam>(previous));
    if (!focusInside) {
        SetFocus(hwnd);
    }
    // The native raise and restacking come last, without the lock, and only for a window the
    // backend made natively.
    if (backend != nullptr) {
        backend->Raise(hwnd);
        internal::SyncNativeStacking();
    }
    return previous;
}

WindowHandle GetActiveWindow() {
    std::lock_guard lock(Sys().m);
    return internal::CurrentQueueLocked()->active;
}

bool SetForegroundWindow(WindowHandle hwnd) {
    if (!IsWindow(hwnd)) {
        return false;
    }
    // Only a window of the calling thread is activated; for another thread's window, only the
    // recorded foreground changes.
    if (GetWindowThreadId(hwnd) == GetCurrentThreadId()) {
        SetActiveWindow(hwnd);
    }
    std::lock_guard lock(Sys().m);
    Sys().foreground = internal::TopLevelOfLocked(hwnd);
    return true;
}

WindowHandle GetForegroundWindow() {
    std::lock_guard lock(Sys().m);
    return Sys().foreground;
}

WindowHandle SetFocus(WindowHandle hwnd) {
    WindowHandle previous = 0;
    {
        std::lock_guard lock(Sys().m);
        auto q = internal::CurrentQueueLocked();
        previous = q->focus;
        // A zero handle is allowed and clears the focus. A window of another thread, or a
        // message-only window, is refused.
        if (hwnd != 0) {
            auto rec = FindLocked(hwnd);
            if (!rec || !OnOwnThread(*rec) || rec->messageOnly) {
                return 0;
            }
        }
        if (previous == hwnd) {
            return previous;
        }
        q->focus = hwnd;
    }
    // WM_KILLFOCUS names the new focus and WM_SETFOCUS names the old one. Both are sent after the
    // queue already holds the new focus.
    if (previous != 0) {
        SendMessage(previous, WM_KILLFOCUS, hwnd, 0);
    }
    if (hwnd != 0) {
        SendMessage(hwnd, WM_SETFOCUS, previous, 0);
    }
    return previous;
}

WindowHandle GetFocus() {
    std::lock_guard lock(Sys().m);
    return internal::CurrentQueueLocked()->focus;
}

WindowHandle SetCapture(WindowHandle hwnd) {
    WindowHandle previous = 0;
    Backend* backend = nullptr;
    {
        std::lock_guard lock(Sys().m);
        if (!FindLocked(hwnd)) {
            return 0;
        }
        previous = Sys().capture;
        Sys().capture = hwnd;
        backend = Sys().backend.get();
    }
    // Taking capture again for the same window sends no WM_CAPTURECHANGED, yet the backend is told
    // to capture each time.
    if (previous != 0 && previous != hwnd) {
        SendMessage(previous, WM_CAPTURECHANGED, 0, static_cast<LParam>(hwnd));
    }
    if (backend != nullptr) {
        backend->CaptureMouse(true);
    }
    return previous;
}

bool ReleaseCapture() {
    WindowHandle previous = 0;
    Backend* backend = nullptr;
    {
        std::lock_guard lock(Sys().m);
        previous = Sys().capture;
        Sys().capture = 0;
        backend = Sys().backend.get();
    }
    // Returns true in every case. When nothing was captured, neither the message nor the backend
    // call happens.
    if (previous != 0) {
        SendMessage(previous, WM_CAPTURECHANGED, 0, 0);
        if (backend != nullptr) {
            backend->CaptureMouse(false);
        }
    }
    return true;
}

WindowHandle GetCapture() {
    std::lock_guard lock(Sys().m);
    return Sys().capture;
}

bool TrackMouseLeave(WindowHandle hwnd) {
    bool leaveNow = false;
    {
        std::lock_guard lock(Sys().m);
        auto rec = FindLocked(hwnd);
        if (!rec) {
            return false;
        }
        rec->trackLeave = true;
        // When the mouse is not over the window at the time of the call, the leave is posted at
        // once and tracking is switched off again. Otherwise LeaveHoverLocked posts it when the
        // hover moves away.
        if (Sys().hover != hwnd) {
            rec->trackLeave = false;
            leaveNow = true;
        }
    }
    if (leaveNow) {
        PostMessage(hwnd, WM_MOUSELEAVE);
    }
    return true;
}

Point GetCursorPos() {
    std::lock_guard lock(Sys().m);
    return Sys().cursorPos;
}

}  // namespace zeph::platform
