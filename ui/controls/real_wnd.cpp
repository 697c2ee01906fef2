// Real windows following their elements.
#include "ui/controls/real_wnd.h"

#include "platform/windows/window.h"

namespace zeph::ui {

CBkRealWnd::~CBkRealWnd() {
    // A derived class's RealWindow is gone by now; this one finds by id.
    if (platform::WindowHandle real = CBkRealWnd::RealWindow()) {
        // The window is only hidden here, not destroyed.
        platform::ShowWindow(real, platform::SW_HIDE);
    }
}

// The real window is the host's dialog item with this element's id; it is 0 when there is no
// container, no host window or no id.
platform::WindowHandle CBkRealWnd::RealWindow() const {
    const platform::WindowHandle host =
        m_container != nullptr ? m_container->GetContainerWindow() : 0;
    return host != 0 && m_id != 0 ? platform::GetDlgItem(host, m_id) : 0;
}

void CBkRealWnd::OnPlacement(Point origin, int boxWidth, int boxHeight) {
    // The old rectangle is kept so that the real window moves and the notification goes out only
    // when placement actually changed it.
    const Rect old = m_rect;
    CBkWindow::OnPlacement(origin, boxWidth, boxHeight);
    if (m_rect != old) {
        OnRectChanged();
    }
}

void CBkRealWnd::ReportRect(std::uintptr_t idFrom) {
    if (m_container == nullptr) {
        return;
    }
    // Tells the container the element's rectangle along with its id; idFrom is 0 here and
    // kViewExId from CBkRealWndEx.
    ElementNotify n;
    n.idFrom = idFrom;
    n.code = kNotifyRealWndRect;
    n.itemId = static_cast<std::uint32_t>(m_id);
    n.rect = m_rect;
    m_container->SendNotify(n);
}

void CBkRealWnd::OnRectChanged() {
    const platform::WindowHandle real = RealWindow();
    if (real == 0) {
        return;
    }
    // The move passes false; a visible window is invalidated afterwards instead.
    platform::MoveWindow(real, WindowRectFor(m_rect), false);
    ReportRect(0);
    if (platform::IsWindowVisible(real)) {
        platform::InvalidateRect(real, nullptr);
    }
}

platform::LResult CBkRealWnd::ProcessMessage(std::uint32_t message, platform::WParam wParam,
                                             platform::LParam lParam) {
    const platform::LResult result = CBkWindow::ProcessMessage(message, wParam, lParam);
    if (message == platform::WM_SHOWWINDOW) {
        // The real window shows only when the show flag is set and IsVisibleDeep holds.
        ShowRealWindow(wParam != 0 && IsVisibleDeep());
    }
    return result;
}

// Brings the real window to the element's current rectangle and visibility in one step.
void CBkRealWnd::SyncRealWindow() {
    const platform::WindowHandle real = RealWindow();
    if (real == 0) {
        return;
    }
    platform::MoveWindow(real, WindowRectFor(m_rect), false);
    ShowRealWindow(IsVisibleDeep());
}

void CBkRealWnd::ShowRealWindow(bool show) {
    if (platform::WindowHandle real = RealWindow()) {
        // SW_SHOWNA shows the window without activating it.
        platform::ShowWindow(real, show ? platform::SW_SHOWNA : platform::SW_HIDE);
    }
}

void CBkRealWnd2::OnPaint(platform::DeviceContext&) {
    // The host's picture goes to the screen after its elements are painted;
    // the real window paints after that, over it.
    if (platform::WindowHandle real = RealWindow()) {
        platform::InvalidateRect(real, nullptr);
    }
}

CBkRealWndEx::~CBkRealWndEx() {
    // IsWindow skips a handle that no longer names a window; the window is destroyed only on a
    // layered host, and otherwise just hidden.
    if (m_real != 0 && platform::IsWindow(m_real)) {
        platform::ShowWindow(m_real, platform::SW_HIDE);
        if (OnLayeredHost()) {
            platform::DestroyWindow(m_real);
        }
    }
}

// Setting the handle places it and shows or hides it at once through SyncRealWindow.
void CBkRealWndEx::SetRealWindow(platform::WindowHandle hwnd) {
    m_real = hwnd;
    SyncRealWindow();
}

bool CBkRealWndEx::OnLayeredHost() const {
    const platform::WindowHandle host =
        m_container != nullptr ? m_container->GetContainerWindow() : 0;
    // The host is asked with kMsgIsLayeredHost, and only a reply of exactly 1 counts.
    return host != 0 && platform::SendMessage(host, kMsgIsLayeredHost) == 1;
}

// On a layered host the window is placed in screen coordinates: the element's top-left is
// converted from the host's client area, and the size is kept.
Rect CBkRealWndEx::WindowRectFor(const Rect& element) const {
    if (!OnLayeredHost()) {
        return element;
    }
    const Point at = platform::ClientToScreen(m_container->GetContainerWindow(), element.TopLeft());
    return Rect::FromSize(at.x, at.y, element.Width(), element.Height());
}

void CBkRealWndEx::OnRectChanged() {
    if (m_real == 0 || !platform::IsWindow(m_real)) {
        return;
    }
    // Unlike the base class, this move passes true and the report carries kViewExId.
    platform::MoveWindow(m_real, WindowRectFor(m_rect), true);
    ReportRect(kViewExId);
}

void CBkRealWndEx::ShowRealWindow(bool show) {
    if (m_real != 0 && platform::IsWindow(m_real)) {
        platform::ShowWindow(m_real, show ? platform::SW_SHOWNA : platform::SW_HIDE);
    }
}

}  // namespace zeph::ui
