// Scroll bar geometry, drawing and dragging.
#include "ui/controls/scroll_bar.h"

#include <algorithm>

#include "ui/bk_skin.h"
#include "ui/bk_style.h"
#include "ui/controls/control_notify.h"
#include "ui/notation.h"

namespace zeph::ui {

namespace {

// These colours are used when neither the attribute nor the style class gives a colour.
constexpr Colorref kDefaultBar = platform::MakeColorref(0xA0, 0xA0, 0xA0);
constexpr Colorref kDefaultBarHover = platform::MakeColorref(0x80, 0x80, 0x80);
constexpr const char* kBgSkin = "bk_scroll_bg";
constexpr const char* kBarSkin = "bk_scroll_bar";

// The signed low and high words give x and y, so points outside the bar stay negative.
Point PointOf(platform::LParam lParam) {
    return {platform::LoWordSigned(lParam), platform::HiWordSigned(lParam)};
}

}  // namespace

AttrResult CBkScrollBar::SetAttribute(std::string_view name, std::string_view value, bool loading) {
    const AttrResult base = CBkWindow::SetAttribute(name, value, loading);
    if (base != AttrResult::Unknown) {
        return base;
    }
    if (name == "color_bar") {
        m_colorBar = ParseColor(value);
    } else if (name == "color_bar_hv") {
        m_colorBarHover = ParseColor(value);
    } else if (name == "color_bar_border") {
        m_colorBorder = ParseColor(value);
    } else if (name == "rectanglebar") {
        m_rectangleBar = ParseInt(value);
    } else if (name == "barwidth") {
        // Negative widths become 0, and 0 means the thumb takes the bar's full width.
        m_barWidth = std::max(0, ParseCoordinate(value));
    } else if (name == "permanent_hide") {
        m_permanentHide = ParseInt(value);
    } else {
        return AttrResult::Unknown;
    }
    return AttrResult::Repaint;
}

void CBkScrollBar::SetScrollInfo(int range, int page, int pos) {
    // Negative range or page are treated as 0, which leaves the bar hidden.
    range = std::max(0, range);
    page = std::max(0, page);
    if (range == m_range && page == m_page && std::clamp(pos, 0, MaxPos()) == m_pos) {
        return;
    }
    m_range = range;
    m_page = page;
    // Clamping here uses the range and page just stored. For example, range 500 and page 200 give
    // MaxPos 300, so pos 350 becomes 300. The owner is not told about this change.
    m_pos = std::clamp(pos, 0, MaxPos());
    // The thumb moved, changed length, or the bar appeared or went.
    NotifyInvalidate();
}

Rect CBkScrollBar::ThumbRect() const {
    if (!IsNeeded()) {
        return {};
    }
    const int track = m_rect.Height();
    // 64-bit products keep large ranges from overflowing. For example, track 200, page 100 and
    // range 400 give a 50-pixel thumb. The lower bound is min(kMinThumb, track), so a track
    // shorter than 10 still gives a valid clamp. IsNeeded guarantees range is above zero.
    const int length =
        std::clamp(static_cast<int>(static_cast<long long>(track) * m_page / m_range),
                   std::min(kMinThumb, track), track);
    // The thumb travels over track minus length. With the example above, pos 150 of MaxPos 300
    // puts its top 75 pixels down.
    const int top = m_rect.top + static_cast<int>(static_cast<long long>(track - length) * m_pos /
                                                  std::max(1, MaxPos()));
    const int width = m_barWidth > 0 ? std::min(m_barWidth, m_rect.Width()) : m_rect.Width();
    // A narrower thumb is centred; for example, width 12 with `barwidth` 6 starts 3 pixels in.
    const int left = m_rect.left + (m_rect.Width() - width) / 2;
    return Rect::FromSize(left, top, width, length);
}

ElementHandle CBkScrollBar::HitTest(Point point, bool onlyEnabled) {
    // A hidden bar leaves the mouse to what is beneath.
    return IsNeeded() ? CBkWindow::HitTest(point, onlyEnabled) : 0;
}

void CBkScrollBar::DrawBackground(platform::DeviceContext& dc) {
    if (!IsNeeded()) {
        return;
    }
    if (CBkSkinBase* bg = GetSkin(kBgSkin)) {
        DrawStretched(bg, dc, m_rect, 0, IsDpiScaled(), Opacity());
        return;
    }
    CBkWindow::DrawBackground(dc);
}

void CBkScrollBar::OnPaint(platform::DeviceContext& dc) {
    if (!IsNeeded()) {
        return;
    }
    const Rect thumb = ThumbRect();
    const bool hot = m_thumbHot || m_dragging;
    if (CBkSkinBase* bar = GetSkin(kBarSkin)) {
        // Skin state 2 is used while dragging, 1 under the mouse, and 0 otherwise.
        DrawStretched(bar, dc, thumb, m_dragging ? 2 : hot ? 1 : 0, IsDpiScaled(), Opacity());
        return;
    }
    const BkStyle& style = Style();
    Colorref color = m_colorBar != kNoColor     ? m_colorBar
                     : style.crText != kNoColor ? style.crText
                                                : kDefaultBar;
    if (hot) {
        color = m_colorBarHover != kNoColor ? m_colorBarHover
                : style.crHover != kNoColor ? style.crHover
                                            : kDefaultBarHover;
    }
    // A radius of half the width rounds the thumb's ends fully, unless `rectanglebar` is set.
    const double radius = m_rectangleBar != 0 ? 0 : thumb.Width() / 2.0;
    std::optional<platform::Pen> border;
    if (m_colorBorder != kNoColor) {
        border = platform::Pen{platform::ArgbFromColorref(m_colorBorder, Opacity()), 1};
    }
    dc.RoundRect(thumb, radius, radius, border, platform::ArgbFromColorref(color, Opacity()));
}

// Unlike SetScrollInfo, a change here is reported to the owner, and only when the clamped position
// actually differs.
void CBkScrollBar::MoveTo(int pos) {
    pos = std::clamp(pos, 0, MaxPos());
    if (pos == m_pos) {
        return;
    }
    m_pos = pos;
    NotifyInvalidate();
    if (m_owner != nullptr) {
        m_owner->OnScrollPos(*this, m_pos);
    }
}

void CBkScrollBar::ScrollBy(int delta) {
    MoveTo(m_pos + delta);
}

void CBkScrollBar::SetThumbHot(bool hot) {
    if (hot != m_thumbHot) {
        m_thumbHot = hot;
        // Only the thumb's rectangle is repainted.
        InvalidatePart(*this, ThumbRect());
    }
}

platform::LResult CBkScrollBar::ProcessMessage(std::uint32_t message, platform::WParam wParam,
                                               platform::LParam lParam) {
    const platform::LResult result = CBkWindow::ProcessMessage(message, wParam, lParam);
    // A hidden bar leaves every message to the base.
    if (!IsNeeded()) {
        return result;
    }
    const Point p = PointOf(lParam);
    switch (message) {
        case platform::WM_MOUSEMOVE:
            // Dragging follows the mouse only while the left button is still down; otherwise the
            // move only updates the thumb's hover state.
            if (m_dragging && (wParam & platform::MK_LBUTTON) != 0) {
                // The grabbed point of the thumb follows the mouse.
                const Rect thumb = ThumbRect();
                const int travel = m_rect.Height() - thumb.Height();
                if (travel > 0) {
                    const int top = p.y - m_grab - m_rect.top;
                    // The top offset is mapped from thumb travel to position. For example, travel
                    // 150, MaxPos 300 and top 75 give position 150.
                    MoveTo(static_cast<int>(static_cast<long long>(top) * MaxPos() / travel));
                }
            } else {
                SetThumbHot(ThumbRect().Contains(p));
            }
            break;
        case platform::WM_LBUTTONDOWN: {
            const Rect thumb = ThumbRect();
            if (thumb.Contains(p)) {
                m_dragging = true;
                m_grab = p.y - thumb.top;
                InvalidatePart(*this, thumb);
            } else if (p.y < thumb.top) {
                ScrollBy(-m_page);
            } else {
                ScrollBy(m_page);
            }
            break;
        }
        case platform::WM_LBUTTONUP:
            if (m_dragging) {
                m_dragging = false;
                InvalidatePart(*this, ThumbRect());
            }
            break;
        case platform::WM_MOUSELEAVE:
            // Leaving the bar ends a drag without repainting the thumb, apart from what
            // SetThumbHot repaints.
            m_dragging = false;
            SetThumbHot(false);
            break;
        case platform::WM_MOUSEWHEEL:
            // Away from the user scrolls up.
            ScrollBy(-static_cast<std::int16_t>(platform::HiWord(wParam)) / 120 * m_wheelStep);
            break;
        default:
            return result;
    }
    m_messageHandled = true;
    return 0;
}

}  // namespace zeph::ui
