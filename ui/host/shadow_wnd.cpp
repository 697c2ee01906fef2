// The shadow window.
#include "ui/host/shadow_wnd.h"

#include <algorithm>

#include "platform/windows/window.h"
#include "ui/bk_skin.h"

namespace zeph::ui {

namespace {

// WM_SETTINGCHANGE values after which the shadow is drawn again: desktop
// settings, work area and non-client metrics changes.
bool ConcernsShadow(platform::WParam spi) {
    return spi == 0 || spi == 24 || spi == 47;
}

}  // namespace

CShadowWnd::~CShadowWnd() {
    Destroy();
}

// A second Create while the window exists keeps the first window, owner and size. A negative size
// becomes 0. The window uses the default procedure and, lacking WS_VISIBLE, stays hidden until
// Update shows it.
bool CShadowWnd::Create(platform::WindowHandle owner, int size) {
    if (m_hwnd != 0) {
        return true;
    }
    platform::WindowParams p;
    p.style = platform::WS_POPUP;
    p.exStyle = platform::WS_EX_LAYERED | platform::WS_EX_TOOLWINDOW | platform::WS_EX_NOACTIVATE;
    p.parent = owner;
    p.rect = {0, 0, 1, 1};
    p.proc = &platform::DefWindowProc;
    m_hwnd = platform::CreateWindow(p);
    m_owner = owner;
    m_size = std::max(0, size);
    return m_hwnd != 0;
}

void CShadowWnd::Destroy() {
    if (m_hwnd != 0) {
        const platform::WindowHandle hwnd = m_hwnd;
        // The handle is cleared before DestroyWindow, so a call made while the destruction runs
        // finds nothing left to destroy.
        m_hwnd = 0;
        platform::DestroyWindow(hwnd);
    }
}

void CShadowWnd::OnOwnerMessage(std::uint32_t message, platform::WParam wParam, platform::LParam) {
    if (m_hwnd == 0) {
        return;
    }
    switch (message) {
        case platform::WM_ENTERSIZEMOVE:
            // Only recorded for InSizeMove: WM_MOVE and WM_SIZE still update the shadow during the
            // drag.
            m_inSizeMove = true;
            return;
        case platform::WM_EXITSIZEMOVE:
            m_inSizeMove = false;
            // One more update when the drag ends, so the shadow matches the final place and size.
            Update();
            return;
        case platform::WM_MOVE:
        case platform::WM_SIZE:
        case platform::WM_SHOWWINDOW:
            Update();
            return;
        case platform::WM_SETTINGCHANGE:
            if (ConcernsShadow(wParam)) {
                // Clearing the drawn size makes Update draw a new picture even when the size has
                // not changed.
                m_drawnSize = {};
                Update();
            }
            return;
        case platform::WM_DESTROY:
            Destroy();
            return;
        default:
            return;
    }
}

void CShadowWnd::Update() {
    if (m_hwnd == 0) {
        return;
    }
    const platform::Rect owner = platform::GetWindowRect(m_owner);
    if (!platform::IsWindowVisible(m_owner) || platform::IsIconic(m_owner) || owner.IsEmpty()) {
        platform::ShowWindow(m_hwnd, platform::SW_HIDE);
        return;
    }
    // Example: an owner at (100,100), 300x200, with m_size 8 gives a shadow at (92,92) that is
    // 316x216.
    const platform::Point at{owner.left - m_size, owner.top - m_size};
    const platform::Size size{owner.Width() + 2 * m_size, owner.Height() + 2 * m_size};
    // A new picture is needed only for a new size or a hidden shadow; a plain move just
    // repositions the picture already drawn.
    if (size != m_drawnSize || !platform::IsWindowVisible(m_hwnd)) {
        platform::Bitmap picture(size.cx, size.cy);
        platform::DeviceContext dc(picture);
        const platform::Rect all{0, 0, size.cx, size.cy};
        // With no hook, or a hook that answers true, the default picture is drawn on top of
        // whatever the hook drew.
        if (m_hook == nullptr || m_hook->OnShadowPaint(dc, all)) {
            DrawDefault(dc, all);
        }
        platform::UpdateLayeredWindow(m_hwnd, picture, at, 255);
        m_drawnSize = size;
    } else {
        platform::SetWindowPos(
            m_hwnd, 0, at.x, at.y, 0, 0,
            platform::SWP_NOSIZE | platform::SWP_NOZORDER | platform::SWP_NOACTIVATE);
    }
    // Directly behind the owner, never activated.
    platform::SetWindowPos(m_hwnd, m_owner, 0, 0, 0, 0,
                           platform::SWP_NOMOVE | platform::SWP_NOSIZE | platform::SWP_NOACTIVATE |
                               platform::SWP_SHOWWINDOW);
}

// Draws nothing when the skin is missing or smaller than 4x4. Example: for a 10x10 skin, b = 4 and
// bw = bh = 2; the corners come from (0,0), (6,0), (0,6) and (6,6), and the 2-pixel middle strips
// stretch along the sides.
void CShadowWnd::DrawDefault(platform::DeviceContext& dc, const platform::Rect& rect) {
    CBkSkinBase* skin = GetSkin(kSkinName);
    const platform::Size s = GetSkinSize(skin);
    if (skin == nullptr || s.cx < 4 || s.cy < 4) {
        return;
    }
    // Corners of b x b; the two middle pixels of the picture stretch along
    // the sides.
    const int b = (s.cx - 2) / 2;
    // For an odd width the middle is 3 pixels wide: 11 gives b = 4 and bw = 3.
    const int bw = s.cx - 2 * b;
    const int bh = s.cy - 2 * b;
    const int w = rect.Width();
    const int h = rect.Height();
    const int x0 = rect.left;
    const int y0 = rect.top;
    using platform::Rect;
    struct Part {
        Rect source;
        Rect dest;
    };
    const Part parts[] = {
        {Rect::FromSize(0, 0, b, b), Rect::FromSize(x0, y0, b, b)},
        {Rect::FromSize(b + bw, 0, b, b), Rect::FromSize(x0 + w - b, y0, b, b)},
        {Rect::FromSize(0, b + bh, b, b), Rect::FromSize(x0, y0 + h - b, b, b)},
        {Rect::FromSize(b + bw, b + bh, b, b), Rect::FromSize(x0 + w - b, y0 + h - b, b, b)},
        {Rect::FromSize(b, 0, bw, b), Rect::FromSize(x0 + b, y0, w - 2 * b, b)},
        {Rect::FromSize(b, b + bh, bw, b), Rect::FromSize(x0 + b, y0 + h - b, w - 2 * b, b)},
        {Rect::FromSize(0, b, b, bh), Rect::FromSize(x0, y0 + b, b, h - 2 * b)},
        {Rect::FromSize(b + bw, b, b, bh), Rect::FromSize(x0 + w - b, y0 + b, b, h - 2 * b)},
    };
    for (const Part& part : parts) {
        // Edge parts get an empty destination when the picture is no larger than 2*b on that side,
        // and they are skipped; the corners are always drawn.
        if (!part.dest.IsEmpty()) {
            skin->DrawPart(dc, part.source, part.dest, 255);
        }
    }
}

}  // namespace zeph::ui
