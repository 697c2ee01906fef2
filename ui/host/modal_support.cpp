// Modal runs and dialog keys.
#include "ui/host/modal_support.h"

#include <algorithm>
#include <vector>

#include "platform/windows/input.h"
#include "platform/windows/window.h"
#include "ui/host/host_window.h"

namespace zeph::ui {

namespace {

// The bit of a focused child's WM_GETDLGCODE answer that keeps Enter and Esc with that child
// instead of passing them to the host.
constexpr platform::LResult kWantAllKeys = 0x04;

// Walks up the parent chain only while each window has WS_CHILD, so the walk stops at the first
// popup or overlapped window and a focused window in another top-level window does not count. A
// window is not its own descendant, because the check comes after the first step up.
bool IsDescendant(platform::WindowHandle window, platform::WindowHandle ancestor) {
    for (platform::WindowHandle w = window; w != 0;) {
        const auto style =
            static_cast<std::uint32_t>(platform::GetWindowLong(w, platform::GWL_STYLE));
        // A window without WS_CHILD ends the chain here, even when GetParent would still give its
        // owner.
        if ((style & platform::WS_CHILD) == 0) {
            return false;
        }
        w = platform::GetParent(w);
        if (w == ancestor) {
            return true;
        }
    }
    return false;
}

// The child of `host` that is `window` or holds it.
platform::WindowHandle DirectChildHolding(platform::WindowHandle host,
                                          platform::WindowHandle window) {
    // Expects `window` to lie under `host`; otherwise the walk reaches 0 and 0 is returned.
    // Example: for host → panel → edit, the edit gives the panel.
    platform::WindowHandle w = window;
    while (w != 0 && platform::GetParent(w) != host) {
        w = platform::GetParent(w);
    }
    return w;
}

// The style bit alone is not enough: the window must also be visible and enabled at the moment Tab
// is pressed.
bool IsTabStop(platform::WindowHandle w) {
    const auto style = static_cast<std::uint32_t>(platform::GetWindowLong(w, platform::GWL_STYLE));
    return (style & platform::WS_TABSTOP) != 0 && platform::IsWindowVisible(w) &&
           platform::IsWindowEnabled(w);
}

// Tab stops among the host's descendants, parents before their children,
// siblings in creation order.
void CollectTabStops(platform::WindowHandle parent, std::vector<platform::WindowHandle>& out) {
    for (platform::WindowHandle child : platform::GetChildren(parent)) {
        if (IsTabStop(child)) {
            out.push_back(child);
        }
        // Children of a hidden window are never searched; children of a visible but disabled
        // window still are.
        if (platform::IsWindowVisible(child)) {
            CollectTabStops(child, out);
        }
    }
}

// Collects the stops again on every press, so windows added or removed since the last press count
// at once. Wraps around: with 3 stops and the focus at index 2, forward gives (2+1)%3 = 0, and
// backward from 0 gives (0+3-1)%3 = 2. A focus outside the list goes to the first stop, or to the
// last when going backwards. Returns false only when there are no stops, so the Tab is then
// dispatched.
bool MoveFocus(platform::WindowHandle host, bool backwards) {
    std::vector<platform::WindowHandle> stops;
    CollectTabStops(host, stops);
    if (stops.empty()) {
        return false;
    }
    const platform::WindowHandle focus = platform::GetFocus();
    auto it = std::find(stops.begin(), stops.end(), focus);
    std::size_t next = 0;
    if (it == stops.end()) {
        next = backwards ? stops.size() - 1 : 0;
    } else {
        const std::size_t at = static_cast<std::size_t>(it - stops.begin());
        next = backwards ? (at + stops.size() - 1) % stops.size() : (at + 1) % stops.size();
    }
    platform::SetFocus(stops[next]);
    return true;
}

}  // namespace

bool HandleDialogMessage(platform::WindowHandle host, const platform::Message& msg) {
    // Anything outside these two ranges is dispatched untouched.
    const bool key = msg.message >= platform::WM_KEYDOWN && msg.message <= 0x109;
    const bool mouse = msg.message >= platform::WM_MOUSEMOVE && msg.message <= 0x20D;
    if (!key && !mouse) {
        return false;
    }
    const platform::WindowHandle focus = platform::GetFocus();
    // Focus on the host itself counts as outside, so nothing is forwarded and Enter and Esc are
    // dispatched normally.
    const bool focusInside = focus != 0 && focus != host && IsDescendant(focus, host);
    if (focusInside) {
        // The message goes to the host's direct child that holds the focus, not to the focused
        // window itself, so that child decides for everything nested in it.
        const platform::WindowHandle child = DirectChildHolding(host, focus);
        if (platform::SendMessage(child, kMsgForwardDialogMessage, 0,
                                  reinterpret_cast<platform::LParam>(&msg)) == 1) {
            return true;
        }
    }
    // Only WM_KEYDOWN reaches the key handling below; mouse messages and the other key messages go
    // on to be dispatched.
    if (msg.message != platform::WM_KEYDOWN) {
        return false;
    }
    switch (msg.wParam) {
        case platform::VK_TAB:
            // A negative GetKeyState value means Shift is held down at the time of this message.
            return MoveFocus(host, platform::GetKeyState(platform::VK_SHIFT) < 0);
        case platform::VK_RETURN:
        case platform::VK_ESCAPE:
            // The key is sent to the host as a fresh WM_KEYDOWN, so the host's own key handling
            // runs instead of the child's.
            if (focusInside &&
                (platform::SendMessage(focus, platform::WM_GETDLGCODE) & kWantAllKeys) == 0) {
                platform::SendMessage(host, platform::WM_KEYDOWN, msg.wParam, msg.lParam);
                return true;
            }
            return false;
        default:
            return false;
    }
}

// The minimums can only raise what the system proposes, never lower it. Unless both width and
// height are set, nothing else changes. Example: with a 400x300 layer and resize 0, both the
// maximised size and the drag limit become 400x300; with holdsize the minimum does too, so the
// size is fixed.
void ApplyLayerSizeLimits(const LayerSettings& layer, platform::MinMaxInfo& info) {
    info.minTrackSize.x = std::max(info.minTrackSize.x, layer.minWidth);
    info.minTrackSize.y = std::max(info.minTrackSize.y, layer.minHeight);
    const bool sized = layer.width > 0 && layer.height > 0;
    if (!sized) {
        return;
    }
    // The same rule as CBkHostWnd::IsResizable.
    const bool resizable = layer.resize != 0 && layer.child == 0;
    if (!resizable || layer.holdSize != 0) {
        info.maxSize = {layer.width, layer.height};
        info.maxTrackSize = {layer.width, layer.height};
    }
    if (layer.holdSize != 0) {
        info.minTrackSize = {layer.width, layer.height};
    }
}

void CentreOverOwner(platform::WindowHandle hwnd, platform::WindowHandle owner) {
    const platform::Rect work = platform::GetWorkArea();
    platform::Rect over = work;
    // A hidden or minimised owner is treated like no owner, so the window is centred on the work
    // area.
    if (owner != 0 && platform::IsWindowVisible(owner) && !platform::IsIconic(owner)) {
        over = platform::GetWindowRect(owner);
    }
    const platform::Rect r = platform::GetWindowRect(hwnd);
    int x = over.left + (over.Width() - r.Width()) / 2;
    int y = over.top + (over.Height() - r.Height()) / 2;
    // The upper bound is kept at least as large as the lower bound, so a window larger than the
    // work area is placed at its left or top edge. Example: for a work area spanning 0..1000 and a
    // window 1200 wide, the bound is max(0, -200) = 0.
    x = std::clamp(x, work.left, std::max(work.left, work.right - r.Width()));
    y = std::clamp(y, work.top, std::max(work.top, work.bottom - r.Height()));
    platform::SetWindowPos(
        hwnd, 0, x, y, 0, 0,
        platform::SWP_NOSIZE | platform::SWP_NOZORDER | platform::SWP_NOACTIVATE);
}

// Only an owner that was enabled is disabled and later enabled again, so a run over an owner that
// was already disabled leaves it disabled.
ModalRun::ModalRun(platform::WindowHandle owner)
    : m_owner(owner != 0 ? owner : platform::GetActiveWindow()) {
    if (m_owner != 0 && platform::IsWindowEnabled(m_owner)) {
        platform::EnableWindow(m_owner, false);
        m_disabledOwner = true;
    }
}

ModalRun::~ModalRun() {
    // Without Finish, destruction still gives the owner back its enabled state; after Finish this
    // was already done.
    if (!m_finished && m_disabledOwner) {
        platform::EnableWindow(m_owner, true);
    }
}

void ModalRun::Show(platform::WindowHandle hwnd, Activation activation) {
    platform::ShowWindow(hwnd, platform::SW_SHOW);
    if (activation == Activation::BringToFront) {
        platform::SetForegroundWindow(hwnd);
    }
}

bool ModalRun::Loop(platform::WindowHandle hwnd, platform::WindowHandle host,
                    const std::function<bool()>& ended) {
    // The run also ends when the window was destroyed elsewhere.
    return platform::RunModalLoop(
        [&] { return ended() || !platform::IsWindow(hwnd); },
        [&](const platform::Message& msg) { return HandleDialogMessage(host, msg); });
}

// The window is hidden before the owner is enabled and activated, so the activation can return to
// the owner; only after that is the window destroyed. The activation is handed back only when this
// window was active at the call.
void ModalRun::Finish(platform::WindowHandle hwnd) {
    m_finished = true;
    const bool wasActive = platform::GetActiveWindow() == hwnd;
    if (platform::IsWindow(hwnd)) {
        platform::SetWindowPos(hwnd, 0, 0, 0, 0, 0,
                               platform::SWP_HIDEWINDOW | platform::SWP_NOMOVE |
                                   platform::SWP_NOSIZE | platform::SWP_NOZORDER |
                                   platform::SWP_NOACTIVATE);
    }
    if (m_disabledOwner) {
        platform::EnableWindow(m_owner, true);
    }
    if (m_owner != 0 && wasActive) {
        platform::SetActiveWindow(m_owner);
    }
    if (platform::IsWindow(hwnd)) {
        platform::DestroyWindow(hwnd);
    }
}

}  // namespace zeph::ui
