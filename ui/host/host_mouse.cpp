// Mouse routing from the host window to its elements.
//
// | Event              | Hot element (under the mouse)       | Pushed element (left button) |
// |--------------------|-------------------------------------|---------------------------------------|
// | move               | changes: old loses hover, code 4;   | top-level host: while the button is
// | |                    | new gains hover; code 3 every move  | held only it sees the moves | |
// left down          | becomes hot and pushed, code 7      | set (never a disabled element) | |
// left up over it    |                                     | loses pushed; href opened, else the |
// |                    |                                     | command (code 1) for a non-zero id |
// | left up elsewhere  | top-level host: loses hover, code 4 | loses pushed; nothing sent | | mouse
// leaves       | loses hover, code 4                 | loses pushed                          |
#include "platform/windows/cursor.h"
#include "platform/windows/input.h"
#include "ui/host/host_window.h"
#include "ui/system_access.h"

namespace zeph::ui {

namespace {

constexpr int kDragCommand = 0xF012;  // SC_MOVE with the caption hit code

}  // namespace

// A null element is ignored. ModifyState returns the previous state, and the element decides
// whether that change needs a redraw.
void CBkHostWnd::ChangeState(CBkWindow* element, std::uint32_t add, std::uint32_t remove) {
    if (element == nullptr) {
        return;
    }
    const std::uint32_t old = element->ModifyState(add, remove);
    if (element->NeedsRedrawOnStateChange(old)) {
        element->NotifyInvalidate();
    }
}

void CBkHostWnd::Deliver(CBkWindow* element, std::uint32_t message, platform::WParam wParam,
                         Point point) {
    if (element != nullptr) {
        // The point is packed into lParam the same way a real mouse message carries it.
        element->ProcessMessage(message, wParam, platform::MakeLParam(point.x, point.y));
    }
}

void CBkHostWnd::FocusHost() {
    // Setting focus on the host runs its WM_SETFOCUS handler, which passes focus on to the first
    // tab item if there is one. The check avoids repeating that when the host already has focus.
    if (platform::GetFocus() != Hwnd()) {
        platform::SetFocus(Hwnd());
    }
}

void CBkHostWnd::Capture() {
    platform::SetCapture(Hwnd());
    m_captured = true;
}

void CBkHostWnd::Release() {
    // Capture is released only if this host took it and still holds it, so a capture set by
    // another window is left alone.
    if (m_captured) {
        m_captured = false;
        if (platform::GetCapture() == Hwnd()) {
            platform::ReleaseCapture();
        }
    }
}

void CBkHostWnd::LeaveHot() {
    CBkWindow* hot = Element(m_hot);
    // m_hot is cleared before any notification goes out, so a handler that re-enters sees no hot
    // element.
    m_hot = 0;
    if (hot == nullptr) {
        return;
    }
    ChangeState(hot, 0, kStateHover);
    Deliver(hot, platform::WM_MOUSELEAVE, 0, {});
    // Bit 2 of NotifyFlags asks for a leave notification, and bit 1 asks for a hover one. Both use
    // the same code and are told apart by `action`.
    if (hot->NotifyFlags() & 2) {
        ElementNotify n;
        n.code = kNotifyHoverLeave;
        n.itemId = static_cast<std::uint32_t>(hot->Id());
        n.source = "wnd";
        n.action = kNotifyActionLeave;
        SendNotify(n);
    }
    Notify(kNotifyMouseLeave, hot);
}

void CBkHostWnd::OnMouseMove(platform::WParam wParam, Point point) {
    const bool ex = Kind() == HostKind::ViewEx;
    // In the top-level host, while the left button is held over a pushed element, only that
    // element sees the move. The hot element, tracking, tooltip and notifications are all left
    // unchanged.
    if (ex && (wParam & platform::MK_LBUTTON) != 0) {
        if (CBkWindow* pushed = Element(m_pushed)) {
            Deliver(pushed, platform::WM_MOUSEMOVE, wParam, point);
            return;
        }
    }
    if (!m_tracking) {
        // The call re-arms leave tracking after each WM_MOUSELEAVE. It stays unarmed if the
        // tracking request fails.
        m_tracking = platform::TrackMouseLeave(Hwnd());
    }
    const ElementHandle hit = HitTestPanels(point);
    CBkWindow* element = Element(hit);
    // A disabled element gets no move message, but it can still become hot below.
    if (element != nullptr && !element->IsDisabledDeep()) {
        Deliver(element, platform::WM_MOUSEMOVE, wParam, point);
        if (element->NotifyFlags() & 1) {
            ElementNotify n;
            n.code = kNotifyHoverLeave;
            n.itemId = static_cast<std::uint32_t>(element->Id());
            n.source = "wnd";
            n.action = kNotifyActionHover;
            SendNotify(n);
        }
    }
    // The screen may have changed the tree meanwhile.
    element = Element(hit);
    Notify(kNotifyMouseMove, element);
    // The hot element changes only when the hit element differs. A null hit just clears the old
    // hot element and keeps m_hot at 0.
    if (hit != m_hot) {
        LeaveHot();
        element = Element(hit);
        if (element != nullptr) {
            ChangeState(element, kStateHover, 0);
            m_hot = hit;
        }
        // The tooltip text changes only when the hot element changes, and it is empty over empty
        // space.
        m_tooltip.SetText(element != nullptr ? element->GetTipText() : std::u16string());
    }
    if (!ex) {
        // The child view also posts each move to its parent. The point stays in the view's own
        // client coordinates.
        platform::PostMessage(platform::GetParent(Hwnd()), platform::WM_MOUSEMOVE, wParam,
                              platform::MakeLParam(point.x, point.y));
    }
}

void CBkHostWnd::OnMouseLeave() {
    m_tracking = false;
    if (Kind() == HostKind::View) {
        platform::PostMessage(platform::GetParent(Hwnd()), platform::WM_MOUSELEAVE);
    }
    // The handle is saved and m_hot cleared before any element is touched, so the final
    // notification can still name the element that was left.
    const ElementHandle hotHandle = m_hot;
    m_hot = 0;
    if (CBkWindow* hot = Element(hotHandle)) {
        ChangeState(hot, 0, kStateHover);
        Deliver(hot, platform::WM_MOUSELEAVE, 0, {});
    }
    if (CBkWindow* pushed = Element(m_pushed)) {
        ChangeState(pushed, 0, kStatePushed);
    }
    m_pushed = 0;
    m_tooltip.SetText({});
    Notify(kNotifyMouseLeave, Element(hotHandle));
}

void CBkHostWnd::OnLButtonDown(platform::WParam wParam, Point point) {
    // Header dragging applies only to top-level layers. A press on a header label that is neither
    // a clickable tag nor accepting the press starts a drag, while a "button" in the header is
    // clicked normally.
    if (HasHeader() && Header().IsVisible() && Layer().child == 0) {
        CBkWindow* inHeader = Element(Header().HitTest(point, false));
        if (inHeader != nullptr && !IsClickableTag(*inHeader) &&
            !inHeader->AcceptsHeaderButtonDown()) {
            // Empty header space hits the header itself, so it drags too.
            FocusHost();
            const platform::WindowHandle top = DragWindow();
            if (!platform::IsZoomed(top) && Layer().noMove == 0) {
                // The window is not dragged when maximized or when the layer forbids moving, but
                // focus has already been taken.
                platform::SendMessage(top, platform::WM_SYSCOMMAND, kDragCommand, 0);
            }
            return;
        }
    }
    const ElementHandle hit = HitTestPanels(point);
    CBkWindow* element = Element(hit);
    // A press on empty space or a disabled element takes no capture and changes no state.
    if (element == nullptr || element->IsDisabledDeep()) {
        return;
    }
    // Capture makes the matching button-up arrive here even if the cursor leaves the window.
    Capture();
    if (m_hot != hit) {
        LeaveHot();
        m_hot = hit;
    }
    m_pushed = hit;
    ChangeState(element, kStateHover | kStatePushed, 0);
    Deliver(element, platform::WM_LBUTTONDOWN, wParam, point);
    Notify(kNotifyLButtonDown, Element(hit));
}

void CBkHostWnd::OnLButtonUp(platform::WParam wParam, Point point) {
    FocusHost();
    Release();
    // m_pushed is cleared before any callback, so re-entrant mouse handling sees no pushed
    // element.
    const ElementHandle pushedHandle = m_pushed;
    m_pushed = 0;
    CBkWindow* pushed = Element(pushedHandle);
    if (pushed == nullptr) {
        return;
    }
    ChangeState(pushed, 0, kStatePushed);
    // A click counts only when the button is released over the same element it was pressed on.
    if (HitTestPanels(point) == pushedHandle) {
        Deliver(pushed, platform::WM_LBUTTONUP, wParam, point);
        // The element is resolved again because its WM_LBUTTONUP handler may have removed it.
        pushed = Element(pushedHandle);
        if (pushed == nullptr) {
            return;
        }
        // An href takes precedence over the command. An element with id 0 and no href sends
        // nothing.
        if (!pushed->Href().empty()) {
            OpenWithShell(pushed->Href());
        } else if (pushed->Id() != 0) {
            Notify(kNotifyCommand, pushed);
        }
        return;
    }
    // In the top-level host, moves during the press reached only the pushed element, so its hover
    // is dropped here. The child view leaves this to the next move.
    if (Kind() == HostKind::ViewEx) {
        if (m_hot == pushedHandle) {
            m_hot = 0;
        }
        ChangeState(pushed, 0, kStateHover);
        Deliver(pushed, platform::WM_MOUSELEAVE, 0, {});
        Notify(kNotifyMouseLeave, Element(pushedHandle));
    }
}

void CBkHostWnd::OnRButtonDown(platform::WParam wParam, Point point) {
    const ElementHandle hit = HitTestPanels(point);
    // Sent for both kinds of host, even when nothing was hit, in which case no item is named.
    Notify(kNotifyRButtonDown, Element(hit));
    if (Kind() == HostKind::ViewEx) {
        // Only the top-level host tracks the right button. For the child view, OnRButtonUp returns
        // at once.
        Capture();
        m_rightPushed = hit;
        Deliver(Element(hit), platform::WM_RBUTTONDOWN, wParam, point);
    }
}

void CBkHostWnd::OnRButtonUp(platform::WParam wParam, Point point) {
    if (Kind() != HostKind::ViewEx) {
        return;
    }
    Release();
    const ElementHandle down = m_rightPushed;
    m_rightPushed = 0;
    // A press on empty space stores 0, so releasing it sends nothing.
    if (down != 0 && HitTestPanels(point) == down) {
        Deliver(Element(down), platform::WM_RBUTTONUP, wParam, point);
        Notify(kNotifyRButtonUp, Element(down));
    }
}

void CBkHostWnd::OnLButtonDblClk(platform::WParam wParam, Point point) {
    // Double-clicking a non-clickable header area toggles between maximized and restored. Unlike
    // the drag, this also excludes "check" elements and does not require a top-level layer.
    if (HasHeader() && Header().IsVisible() && IsResizable()) {
        CBkWindow* inHeader = Element(Header().HitTest(point, false));
        if (inHeader != nullptr && !IsClickableTag(*inHeader) && !inHeader->IsClass("check")) {
            const platform::WindowHandle top = DragWindow();
            platform::SendMessage(
                top, platform::WM_SYSCOMMAND,
                platform::IsZoomed(top) ? platform::SC_RESTORE : platform::SC_MAXIMIZE, 0);
            return;
        }
    }
    FocusHost();
    // Elements that tell double clicks apart (lists) get the message too.
    const ElementHandle hit = HitTestPanels(point);
    if (CBkWindow* element = Element(hit); element != nullptr && !element->IsDisabledDeep()) {
        Deliver(element, platform::WM_LBUTTONDBLCLK, wParam, point);
    }
    // The notification is sent even for a disabled element or empty space.
    Notify(kNotifyDoubleClick, Element(hit));
}

platform::LResult CBkHostWnd::OnSetCursor(platform::WParam wParam, platform::LParam lParam) {
    const platform::WindowHandle hwnd = Hwnd();
    // The hit-test code is the signed low word of lParam, so negative codes keep their sign.
    const auto hit = static_cast<platform::LResult>(
        static_cast<std::int16_t>(platform::LoWord(static_cast<platform::WParam>(lParam))));
    if (hit != platform::HTCLIENT) {
        // Outside the client area the default handling chooses the cursor, such as the resize
        // arrows that follow from HitTestBorder.
        return platform::DefWindowProc(hwnd, platform::WM_SETCURSOR, wParam, lParam);
    }
    // wParam is the window under the cursor.
    if (static_cast<platform::WindowHandle>(wParam) != hwnd) {
        // Over a real child window: it sets its own cursor.
        return 0;
    }
    // The element under the cursor now, not the one of the last move, so
    // the cursor is right on the first move onto an element.
    const Point point = platform::ScreenToClient(hwnd, platform::GetCursorPos());
    CBkWindow* element = Element(HitTestPanels(point));
    // Elements tagged "realwnd" or "realwnd2", disabled elements and empty space all get the
    // arrow.
    if (element != nullptr && !element->IsDisabledDeep() &&
        !TagIsOneOf(*element, {"realwnd", "realwnd2"})) {
        element->SetCursorFromStyle();
    } else {
        platform::SetCursor(platform::CursorId::Arrow);
    }
    // Returning 1 tells the system that the cursor has been set.
    return 1;
}

}  // namespace zeph::ui
