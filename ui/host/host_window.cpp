// The host window: creation, the message switch, notifications, repaint
// requests and the paint pipeline. Mouse routing is in host_mouse.cpp.
#include "ui/host/host_window.h"

#include <algorithm>
#include <cstring>

namespace zeph::ui {

namespace {

// Posted to a layered host, which gets no WM_PAINT, to paint what is invalid.
constexpr std::uint32_t kMsgPaintLayered = 33264;

// Clears the pixels of a region to transparent black, so that areas no
// element covers any more do not keep their old picture.
void ClearArea(platform::Bitmap& bitmap, const Region* area) {
    // A null area clears the whole bitmap.
    if (area == nullptr) {
        bitmap.Clear(0);
        return;
    }
    const Rect all{0, 0, bitmap.Width(), bitmap.Height()};
    for (const Rect& piece : area->Rects()) {
        // Each piece is clipped to the bitmap, so parts of the region outside it are never
        // written.
        const Rect r = piece.Intersect(all);
        for (int y = r.top; y < r.bottom; ++y) {
            std::fill(bitmap.Row(y) + r.left, bitmap.Row(y) + r.right, 0u);
        }
    }
    bitmap.MarkDirty();
}

bool IsMouseMessage(std::uint32_t message) {
    return message >= platform::WM_MOUSEMOVE && message <= platform::WM_MBUTTONDBLCLK + 4;
}

}  // namespace

bool TagIsOneOf(const CBkWindow& element, std::initializer_list<std::string_view> tags) {
    // True when any tag matches. An empty list gives false.
    return std::any_of(tags.begin(), tags.end(),
                       [&](std::string_view tag) { return element.IsClass(tag); });
}

CBkHostWnd::CBkHostWnd(HostKind kind) : CBkViewImpl(kind) {}

CBkHostWnd::~CBkHostWnd() {
    m_tooltip.Destroy();
    // If the window outlives the object, its procedure is switched to the default one and the
    // handle cleared before destruction. This keeps destruction messages from reaching this
    // half-destroyed object.
    if (const platform::WindowHandle hwnd = Hwnd(); hwnd != 0 && platform::IsWindow(hwnd)) {
        // The derived parts are gone: the window ends without them.
        platform::SetWindowProc(hwnd, &platform::DefWindowProc);
        SetHostWindow(0);
        platform::DestroyWindow(hwnd);
    }
}

platform::WindowHandle CBkHostWnd::CreateHostWindow(platform::WindowParams params) {
    // Calling this again returns the existing handle and ignores `params`.
    if (Hwnd() != 0) {
        return Hwnd();
    }
    if (!IsLoaded() && (m_layoutNumber == 0 || !LoadLayout(m_layoutNumber))) {
        return 0;
    }
    // The procedure captures `this`, so the object must outlive the window or detach from it, as
    // the destructor does.
    params.proc = [this](platform::WindowHandle hwnd, std::uint32_t message, platform::WParam w,
                         platform::LParam l) { return WindowProc(hwnd, message, w, l); };
    const platform::WindowHandle hwnd = platform::CreateWindow(params);
    if (hwnd == 0) {
        // Clears any handle that WindowProc stored from creation messages during a creation that
        // failed.
        SetHostWindow(0);
    }
    return hwnd;
}

std::optional<platform::LResult> CBkHostWnd::OnScreenMessage(std::uint32_t, platform::WParam,
                                                             platform::LParam) {
    return std::nullopt;
}

platform::LResult CBkHostWnd::WindowProc(platform::WindowHandle hwnd, std::uint32_t message,
                                         platform::WParam wParam, platform::LParam lParam) {
    if (Hwnd() == 0 && message != platform::WM_NCDESTROY) {
        // Creation messages arrive before CreateWindow returns the handle.
        SetHostWindow(hwnd);
    }
    platform::LResult result = 0;
    // The screen gets the first choice of each message. The base OnScreenMessage declines
    // everything, so HandleMessage runs.
    if (auto answer = OnScreenMessage(message, wParam, lParam)) {
        result = *answer;
    } else {
        result = HandleMessage(message, wParam, lParam);
    }
    // After the last message the handle is cleared before OnFinalMessage, which is the final call
    // made on this object for the window.
    if (message == platform::WM_NCDESTROY) {
        SetHostWindow(0);
        OnFinalMessage();
    }
    return result;
}

platform::LResult CBkHostWnd::HandleMessage(std::uint32_t message, platform::WParam wParam,
                                            platform::LParam lParam) {
    const platform::WindowHandle hwnd = Hwnd();
    // The point is unpacked from lParam as signed words for every message. Only the mouse handlers
    // use it.
    const Point point{platform::LoWordSigned(lParam), platform::HiWordSigned(lParam)};
    if (IsMouseMessage(message)) {
        m_tooltip.RelayEvent(message, platform::GetCursorPos());
    }
    switch (message) {
        case platform::WM_CREATE:
            // The tooltip is owned by DragWindow(), which is the top-level ancestor for a child
            // view.
            m_tooltip.Create(DragWindow());
            // A timeline is created only when the layer asks for animation.
            if (Layer().anim != 0) {
                // Element animations of this host run on its timeline.
                auto timeline = std::make_unique<CBkAnimationTimelineManager>();
                timeline->Start();
                SetAnimationTimeline(std::move(timeline));
            }
            return 0;
        case platform::WM_SIZE:
            OnSize();
            return 0;
        case platform::WM_PAINT:
        case platform::WM_PRINT:
            OnPaint();
            return 0;
        case kMsgPaintLayered:
            // The flag is cleared before painting, so an invalidation during the paint posts a new
            // request.
            m_layeredPaintPosted = false;
            OnPaint();
            return 0;
        case platform::WM_ERASEBKGND:
            // Background erasing is skipped because the back buffer covers the whole client area.
            return 1;
        case platform::WM_MOUSEMOVE:
            OnMouseMove(wParam, point);
            return 0;
        case platform::WM_MOUSELEAVE:
            OnMouseLeave();
            return 0;
        case platform::WM_LBUTTONDOWN:
            OnLButtonDown(wParam, point);
            return 0;
        case platform::WM_LBUTTONUP:
            OnLButtonUp(wParam, point);
            return 0;
        case platform::WM_RBUTTONDOWN:
            OnRButtonDown(wParam, point);
            return 0;
        case platform::WM_RBUTTONUP:
            OnRButtonUp(wParam, point);
            return 0;
        case platform::WM_LBUTTONDBLCLK:
            OnLButtonDblClk(wParam, point);
            return 0;
        case platform::WM_SETCURSOR:
            return OnSetCursor(wParam, lParam);
        case platform::WM_GETDLGCODE:
            return kHostDialogCode;
        case platform::WM_SETFOCUS:
            // Focus is handed to the first tab stop when there is one; otherwise the host keeps
            // it.
            if (const platform::WindowHandle first =
                    platform::GetNextDlgTabItem(hwnd, 0, platform::TabDirection::Forward)) {
                platform::SetFocus(first);
            }
            return 0;
        case platform::WM_NOTIFY:
            return OnNotify(wParam, lParam);
        case platform::WM_COMMAND:
        case platform::WM_HSCROLL:
        case platform::WM_VSCROLL:
        case platform::WM_CTLCOLOREDIT:
            // From real child windows: the screen behind the host decides
            // (for an edit box's colours too).
            if (lParam != 0) {
                return platform::SendMessage(platform::GetParent(hwnd), message, wParam, lParam);
            }
            return 0;
        case platform::WM_DESTROY:
            Release();
            m_tooltip.Destroy();
            if (CBkAnimationTimelineManager* timeline = AnimationTimeline()) {
                timeline->Stop();
                SetAnimationTimeline(nullptr);
            }
            // Releases the back buffer and resets all element handles, so nothing refers to the
            // old window.
            m_backBuffer = platform::Bitmap(0, 0);
            m_hot = m_pushed = m_rightPushed = 0;
            m_tracking = false;
            return 0;
        default:
            return platform::DefWindowProc(hwnd, message, wParam, lParam);
    }
}

// ------------------------------------------------------------ notifications

platform::LResult CBkHostWnd::SendNotify(ElementNotify& notify) {
    // Before the window exists nothing is sent and the result is 0.
    const platform::WindowHandle hwnd = Hwnd();
    if (hwnd == 0) {
        return 0;
    }
    notify.hwndFrom = hwnd;
    // An idFrom set by the caller is kept.
    if (notify.idFrom == 0) {
        notify.idFrom = NotifyIdFrom();
    }
    // The call is synchronous, so `notify` only has to live for the duration of the call.
    return platform::SendMessage(NotifyTarget(), platform::WM_NOTIFY, notify.idFrom,
                                 reinterpret_cast<platform::LParam>(&notify));
}

void CBkHostWnd::Notify(std::uint32_t code, const CBkWindow* element) {
    ElementNotify n;
    n.code = code;
    if (element != nullptr) {
        n.itemId = static_cast<std::uint32_t>(element->Id());
        // Only command and double-click notifications carry the tag name.
        if (code == kNotifyCommand || code == kNotifyDoubleClick) {
            n.tagName = element->GetClassName();
        }
        n.rect = element->GetRect();
    }
    SendNotify(n);
}

// Before the window exists, the rect is invalidated directly. Afterwards the request goes through
// the window as WM_NOTIFY, which SendMessage runs on the window's own thread.
void CBkHostWnd::RequestRepaint(const Rect& rect) {
    const platform::WindowHandle hwnd = Hwnd();
    if (hwnd == 0) {
        Invalidate(rect);
        return;
    }
    ElementNotify n;
    n.hwndFrom = hwnd;
    n.code = kNotifyInvalidate;
    n.rect = rect;
    platform::SendMessage(hwnd, platform::WM_NOTIFY, 0, reinterpret_cast<platform::LParam>(&n));
}

platform::LResult CBkHostWnd::OnNotify(platform::WParam wParam, platform::LParam lParam) {
    auto* n = reinterpret_cast<ElementNotify*>(lParam);
    if (n == nullptr) {
        return 0;
    }
    if (n->hwndFrom == Hwnd()) {
        if (n->code == kNotifyInvalidate) {
            Invalidate(n->rect);
            return 0;
        }
        // The host's own notifications (a top-level host sends to itself)
        // are the screen's, which sees them in its message map.
        return 0;
    }
    // Notifications from other windows, such as a nested child host, are passed up to this
    // window's parent.
    return platform::SendMessage(platform::GetParent(Hwnd()), platform::WM_NOTIFY, wParam, lParam);
}

// ------------------------------------------------------------ size, paint

void CBkHostWnd::OnSize() {
    const Rect client = platform::GetClientRect(Hwnd());
    // The back buffer is reallocated at the new client size on every WM_SIZE, and then the panels
    // are laid out in that rect.
    m_backBuffer = platform::Bitmap(client.Width(), client.Height());
    LayoutPanels(client);
}

void CBkHostWnd::OnLayoutReloaded() {
    // Handles from the old element tree are dropped, and everything is invalidated.
    m_hot = m_pushed = m_rightPushed = 0;
    InvalidateAll();
}

void CBkHostWnd::OnInvalidated() {
    const platform::WindowHandle hwnd = Hwnd();
    // Nothing happens without a window, or while a layered paint request is already queued.
    if (hwnd == 0 || m_layeredPaintPosted) {
        return;
    }
    const auto exStyle =
        static_cast<std::uint32_t>(platform::GetWindowLong(hwnd, platform::GWL_EXSTYLE));
    if ((exStyle & platform::WS_EX_LAYERED) != 0) {
        // No WM_PAINT comes for a layered window; one posted message paints
        // everything asked for until then.
        m_layeredPaintPosted = platform::PostMessage(hwnd, kMsgPaintLayered);
    }
}

void CBkHostWnd::PaintBackBuffer() {
    // Painting is skipped when nothing is invalid or the buffer has no size.
    if (!IsDirty() || m_backBuffer.IsEmpty()) {
        return;
    }
    // The whole buffer is cleared when a full repaint is pending or no region was recorded;
    // otherwise only the invalid region is cleared.
    const bool full = FullRepaintPending() || InvalidRegion().IsEmpty();
    ClearArea(m_backBuffer, full ? nullptr : &InvalidRegion());
    platform::DeviceContext dc(m_backBuffer);
    Paint(dc);
    // The cut-corner border is drawn only on a top-level layer, after the elements, so it sits on
    // top of them.
    if (m_borderLine == BorderLine::CutCorners && Layer().child == 0) {
        DrawBorder(dc);
    }
}

void CBkHostWnd::DrawBorder(platform::DeviceContext& dc) {
    const int w = m_backBuffer.Width();
    const int h = m_backBuffer.Height();
    // Traces an outline with 3-pixel diagonal corners. For a 100x50 buffer: (3,0), (96,0), (99,3),
    // (99,46), (96,49), (3,49), (0,46), (0,3), then back to (3,0).
    const Point points[] = {{3, 0},     {w - 4, 0}, {w - 1, 3}, {w - 1, h - 4}, {w - 4, h - 1},
                            {3, h - 1}, {0, h - 4}, {0, 3},     {3, 0}};
    dc.Polyline(points, platform::Pen{0x6E000000, 1});
}

void CBkHostWnd::OnPaint() {
    const platform::WindowHandle hwnd = Hwnd();
    const auto exStyle =
        static_cast<std::uint32_t>(platform::GetWindowLong(hwnd, platform::GWL_EXSTYLE));
    if ((exStyle & platform::WS_EX_LAYERED) != 0) {
        // A layered window is painted without a paint scope. The whole buffer is handed to
        // UpdateLayeredWindow together with LayeredOpacity().
        if (m_backBuffer.IsEmpty()) {
            return;
        }
        PaintBackBuffer();
        // OnBackBuffer sees the finished picture before it is uploaded.
        OnBackBuffer(m_backBuffer);
        platform::UpdateLayeredWindow(hwnd, m_backBuffer, std::nullopt, LayeredOpacity());
        OnPainted();
        return;
    }
    // The scope is opened before the empty-buffer check, so it is opened even when nothing is
    // drawn.
    platform::PaintScope paint(hwnd);
    if (paint.Dc() == nullptr || m_backBuffer.IsEmpty()) {
        return;
    }
    PaintBackBuffer();
    Present(paint);
    OnPainted();
}

void CBkHostWnd::Present(platform::PaintScope& paint) {
    // The whole back buffer is copied on every paint, not only the invalid part.
    paint.Dc()->Blit(m_backBuffer, Rect{0, 0, m_backBuffer.Width(), m_backBuffer.Height()},
                     Point{0, 0});
}

}  // namespace zeph::ui
