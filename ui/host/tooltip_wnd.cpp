// The tooltip window.
#include "ui/host/tooltip_wnd.h"

#include <algorithm>

#include "platform/windows/timer.h"
#include "platform/windows/window.h"
#include "ui/bk_font.h"

namespace zeph::ui {

namespace {

// Padding between the frame and the text; Show and Paint add one more pixel on each side for the
// frame.
constexpr int kPadX = 4;
constexpr int kPadY = 2;
constexpr platform::Colorref kBackground = platform::MakeColorref(0xFF, 0xFF, 0xE1);
constexpr platform::Argb kFrame = 0xFF767676;
constexpr platform::Colorref kTextColor = platform::MakeColorref(0x33, 0x33, 0x33);

}  // namespace

CBkTooltip::~CBkTooltip() {
    Destroy();
}

// Created only once. The procedure captures `this`, so the object must not move while its window
// exists; the destructor destroys the window.
bool CBkTooltip::Create(platform::WindowHandle owner) {
    if (m_hwnd != 0) {
        return true;
    }
    platform::WindowParams p;
    p.style = platform::WS_POPUP;
    p.exStyle = platform::WS_EX_TOOLWINDOW | platform::WS_EX_TOPMOST | platform::WS_EX_NOACTIVATE;
    p.parent = owner;
    p.rect = {0, 0, 1, 1};
    p.proc = [this](platform::WindowHandle h, std::uint32_t m, platform::WParam w,
                    platform::LParam l) { return Proc(h, m, w, l); };
    m_hwnd = platform::CreateWindow(p);
    return m_hwnd != 0;
}

void CBkTooltip::Destroy() {
    if (m_hwnd != 0) {
        const platform::WindowHandle hwnd = m_hwnd;
        m_hwnd = 0;
        platform::DestroyWindow(hwnd);
    }
}

// The same text does nothing, so repeated calls while the mouse stays on one element neither hide
// the tip nor restart the timer. New text hides any shown tip first; empty text only hides it.
void CBkTooltip::SetText(std::u16string text) {
    if (text == m_text) {
        return;
    }
    m_text = std::move(text);
    Hide();
    if (!m_text.empty() && m_hwnd != 0) {
        // The mouse is on the element the text belongs to: it may rest.
        m_cursor = platform::GetCursorPos();
        // The tip appears when the timer fires; each new SetTimer with the same id starts the
        // delay over.
        platform::SetTimer(m_hwnd, kShowTimer, kInitialDelayMs);
        m_timerRunning = true;
    }
}

bool CBkTooltip::IsShown() const {
    return m_hwnd != 0 && platform::IsWindowVisible(m_hwnd);
}

void CBkTooltip::RelayEvent(std::uint32_t message, platform::Point screen) {
    if (m_hwnd == 0) {
        return;
    }
    // Any other relayed mouse message hides the tip and stops a pending timer.
    if (message != platform::WM_MOUSEMOVE) {
        Hide();
        return;
    }
    // A move to the same point leaves a pending timer or a shown tip alone.
    if (screen == m_cursor && (m_timerRunning || IsShown())) {
        return;
    }
    m_cursor = screen;
    if (IsShown() || m_text.empty()) {
        // A shown tip stays until something else happens; moving on an
        // element with no text needs no timer.
        return;
    }
    platform::SetTimer(m_hwnd, kShowTimer, kInitialDelayMs);
    m_timerRunning = true;
}

void CBkTooltip::Hide() {
    if (m_hwnd == 0) {
        return;
    }
    if (m_timerRunning) {
        platform::KillTimer(m_hwnd, kShowTimer);
        m_timerRunning = false;
    }
    if (platform::IsWindowVisible(m_hwnd)) {
        platform::ShowWindow(m_hwnd, platform::SW_HIDE);
    }
}

// Example: text measuring 100x16 gives a window of 100+8+2 by 16+4+2 = 110x22.
void CBkTooltip::Show() {
    if (m_text.empty()) {
        return;
    }
    const auto font = BkFontPool::Instance().GetFont(0, false);
    const platform::Size text = font ? font->MeasureLine(m_text) : platform::Size{};
    const int w = text.cx + 2 * kPadX + 2;
    const int h = text.cy + 2 * kPadY + 2;
    // Below the cursor, kept on the screen.
    const platform::Rect screen = platform::GetScreenRect();
    // The left edge is at the cursor, moved left when needed so the tip ends inside the screen,
    // but never left of screen.left.
    int x = std::clamp(m_cursor.x, screen.left, std::max(screen.left, screen.right - w));
    int y = m_cursor.y + kCursorGap;
    // When there is no room below, the tip goes above the cursor with a 2-pixel gap, but never
    // above screen.top.
    if (y + h > screen.bottom) {
        y = std::max(screen.top, m_cursor.y - h - 2);
    }
    platform::SetWindowPos(m_hwnd, platform::HWND_TOPMOST, x, y, w, h,
                           platform::SWP_NOACTIVATE | platform::SWP_SHOWWINDOW);
    // Invalidates so that new text is painted even when the window keeps its old size.
    platform::InvalidateRect(m_hwnd, nullptr);
}

void CBkTooltip::Paint() {
    platform::PaintScope ps(m_hwnd);
    platform::DeviceContext* dc = ps.Dc();
    if (dc == nullptr) {
        return;
    }
    const platform::Rect r = platform::GetClientRect(m_hwnd);
    dc->FillRect(r, kBackground);
    dc->FrameRect(r, platform::Pen{kFrame, 1});
    if (auto font = BkFontPool::Instance().GetFont(0, false)) {
        dc->SetFont(font);
    }
    dc->SetTextColor(kTextColor);
    // The text area lies inside both the 1-pixel frame and the padding.
    platform::Rect text = r.Deflate(kPadX + 1, kPadY + 1);
    dc->DrawText(m_text, text, platform::dt::kSingleLine | platform::dt::kVCenter);
}

platform::LResult CBkTooltip::Proc(platform::WindowHandle hwnd, std::uint32_t message,
                                   platform::WParam wParam, platform::LParam lParam) {
    switch (message) {
        case platform::WM_TIMER:
            if (wParam == kShowTimer) {
                // The timer is killed on its first tick, so each rest of the mouse shows the tip
                // once.
                platform::KillTimer(hwnd, kShowTimer);
                m_timerRunning = false;
                Show();
            }
            return 0;
        case platform::WM_PAINT:
            Paint();
            return 0;
        default:
            return platform::DefWindowProc(hwnd, message, wParam, lParam);
    }
}

}  // namespace zeph::ui
