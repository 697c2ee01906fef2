// Line elements.
#include "ui/controls/lines.h"

#include <algorithm>
#include <cmath>

#include "ui/bk_style.h"
#include "ui/controls/control_look.h"
#include "ui/notation.h"

namespace zeph::ui {

namespace {

using Dash = platform::Pen::Dash;

// GDI+ line caps by number.
enum class LineCap : int {
    // The numbers are the ones `startcap` and `endcap` take; the anchor kinds start at 0x11, so
    // one range test tells them apart from the plain pen caps.
    Flat = 0,
    Square = 1,
    Round = 2,
    SquareAnchor = 0x11,
    RoundAnchor = 0x12,
    DiamondAnchor = 0x13,
    ArrowAnchor = 0x14,
};

// True only for 0x11 to 0x14 inclusive; any other number, unknown ones included, is treated as a
// plain cap and draws no anchor shape.
bool IsAnchor(int cap) {
    return cap >= static_cast<int>(LineCap::SquareAnchor) &&
           cap <= static_cast<int>(LineCap::ArrowAnchor);
}

// Only Square and Round become pen caps. Flat, every anchor kind and any unknown number give a
// flat end, so under an anchor the line itself ends flat.
platform::Pen::Cap PenCap(int cap) {
    switch (static_cast<LineCap>(cap)) {
        case LineCap::Square:
            return platform::Pen::Cap::Square;
        case LineCap::Round:
            return platform::Pen::Cap::Round;
        default:
            break;
    }
    return platform::Pen::Cap::Flat;
}

// An anchor at `tip`, the line coming from the direction (dx, dy).
void DrawAnchor(platform::DeviceContext& dc, int cap, platform::Point tip, int dx, int dy,
                platform::Argb color) {
    // With kAnchorSize 7, h is 3, and the box runs from tip - 3 to tip + 3 inclusive, 7 pixels
    // each way and centred on the tip; the +1 is there because the right and bottom edges are
    // exclusive.
    const int h = CBkLineViewEx::kAnchorSize / 2;
    const Rect box{tip.x - h, tip.y - h, tip.x + h + 1, tip.y + h + 1};
    switch (static_cast<LineCap>(cap)) {
        case LineCap::SquareAnchor:
            dc.FillRectArgb(box, color);
            break;
        case LineCap::RoundAnchor:
            // Corner radii of 3.5, half the 7-pixel box, round the rectangle into a disc filled
            // with `color`.
            dc.RoundRect(box, h + 0.5, h + 0.5, std::nullopt, color);
            break;
        case LineCap::DiamondAnchor: {
            // The four corners sit at the middles of the anchor box's edges; the right and bottom
            // ones use h + 1 to match the box's exclusive edges.
            const platform::Point d[] = {{tip.x, tip.y - h},
                                         {tip.x + h + 1, tip.y},
                                         {tip.x, tip.y + h + 1},
                                         {tip.x - h, tip.y}};
            dc.FillPolygon(d, color);
            break;
        }
        case LineCap::ArrowAnchor: {
            // Pointing away from the line: the tip, then the two barbs back
            // along the line.
            const int bx = tip.x - dx * 2 * h;
            const int by = tip.y - dy * 2 * h;
            // For an end cap on a horizontal line (dx 1, dy 0) and h 3: bx is tip.x - 6, so the
            // triangle is (tip.x + 1, tip.y), (tip.x - 6, tip.y + 3), (tip.x - 6, tip.y - 3). The
            // start cap passes dx -1, which mirrors it to point left.
            const platform::Point a[] = {
                {tip.x + dx, tip.y + dy}, {bx - dy * h, by + dx * h}, {bx + dy * h, by - dx * h}};
            dc.FillPolygon(a, color);
            break;
        }
        default:
            break;
    }
}

}  // namespace

// --------------------------------------------------------------------- hr

AttrResult CBkLine::SetAttribute(std::string_view name, std::string_view value, bool loading) {
    // Attributes the base window knows take priority, so `size` and `style` are only looked at
    // when the base returns Unknown.
    const AttrResult base = CBkWindow::SetAttribute(name, value, loading);
    if (base != AttrResult::Unknown) {
        return base;
    }
    if (name == "size") {
        // The value is clamped to 0..1024, and 0 makes OnPaint draw nothing. The result is Layout
        // because CalcSize uses m_size as the element's height.
        m_size = std::clamp(ParseInt(value), 0, 1024);
        return AttrResult::Layout;
    }
    if (name == "style") {
        static constexpr std::pair<std::string_view, Dash> kStyles[] = {
            {"solid", Dash::Solid},
            {"dash", Dash::Dash},
            {"dot", Dash::Dot},
            {"dashdot", Dash::DashDot},
            {"dashdotdot", Dash::DashDotDot},
        };
        // An unknown style word leaves m_dash as it was and reports Unknown.
        for (auto [word, dash] : kStyles) {
            if (value == word) {
                m_dash = dash;
                return AttrResult::Repaint;
            }
        }
        return AttrResult::Unknown;
    }
    return AttrResult::Unknown;
}

Size CBkLine::CalcSize(std::optional<Size> box) {
    // A 4-value position with a known box decides the size. Otherwise the width is left at 0 and
    // the height is the line's own width.
    if (m_pos.count == 4 && box) {
        return PosSize(m_pos, box->cx, box->cy);
    }
    return {0, m_size};
}

Colorref CBkLine::LineColor() const {
    // An explicit colour on the element beats the style's colour; the result can still be
    // kNoColor, which OnPaint handles.
    return m_crText != kNoColor ? m_crText : Style().crText;
}

void CBkLine::OnPaint(platform::DeviceContext& dc) {
    if (m_size <= 0 || m_rect.IsEmpty()) {
        return;
    }
    Colorref color = LineColor();
    if (color == kNoColor) {
        color = dc.TextColor();  // what the container selected
    }
    platform::Pen pen{platform::ArgbFromColorref(color, m_alpha), static_cast<double>(m_size)};
    pen.dash = m_dash;
    // An even width centres on a pixel boundary, an odd one on a pixel.
    if (m_rect.Width() >= m_rect.Height()) {
        // An element that is exactly square draws horizontally, because of the >= test. For a
        // 10-pixel-high element, size 1 gives y = top + (10 - 1) / 2 = top + 4, and size 2 gives
        // top + 10 / 2 = top + 5.
        const int y = m_rect.top + (m_rect.Height() - m_size % 2) / 2;
        dc.Line({m_rect.left, y}, {m_rect.right, y}, pen);
    } else {
        const int x = m_rect.left + (m_rect.Width() - m_size % 2) / 2;
        dc.Line({x, m_rect.top}, {x, m_rect.bottom}, pen);
    }
}

Colorref CBkLineEx::LineColor() const {
    // The colour comes from the element's state and its disabled-ness, so NeedsRedrawOnStateChange
    // repaints on every state change.
    return StateTextColor(m_crText, Style(), m_state, IsDisabledDeep());
}

// ------------------------------------------------------------- lineviewex

AttrResult CBkLineViewEx::SetAttribute(std::string_view name, std::string_view value,
                                       bool loading) {
    const AttrResult base = CBkWindow::SetAttribute(name, value, loading);
    if (base != AttrResult::Unknown) {
        return base;
    }
    if (name == "linecolor" || name == "hover_linecolor" || name == "push_linecolor") {
        // A value that doesn't parse leaves the colour unchanged and reports Unknown.
        const auto argb = ParseArgb(value);
        if (!argb) {
            return AttrResult::Unknown;
        }
        if (name == "linecolor") {
            m_color = *argb;
        } else {
            (name == "hover_linecolor" ? m_hoverColor : m_pushColor) = *argb;
        }
        return AttrResult::Repaint;
    }
    static constexpr IntMember<CBkLineViewEx> kInts[] = {
        {"dashstyle", &CBkLineViewEx::m_dashStyle},
        {"vertical", &CBkLineViewEx::m_vertical},
        {"startcap", &CBkLineViewEx::m_startCap},
        {"endcap", &CBkLineViewEx::m_endCap},
    };
    // The integers are stored without range checks; OnPaint clamps the dash style, and an unknown
    // cap number draws as flat.
    if (SetIntMember(*this, kInts, name, value)) {
        return AttrResult::Repaint;
    }
    return AttrResult::Unknown;
}

platform::Argb CBkLineViewEx::CurrentColor() const {
    // Pushed beats hover. A state with no colour of its own falls through to the next one and
    // finally to `linecolor`.
    if ((m_state & kStatePushed) != 0 && m_pushColor) {
        return *m_pushColor;
    }
    if ((m_state & kStateHover) != 0 && m_hoverColor) {
        return *m_hoverColor;
    }
    return m_color;
}

void CBkLineViewEx::OnPaint(platform::DeviceContext& dc) {
    if (m_rect.IsEmpty()) {
        return;
    }
    const platform::Argb base = CurrentColor();
    // The colour's own alpha is scaled by the element's opacity: alpha 0xFF with m_alpha 128 gives
    // 255 * 128 / 255 = 128, and that replaces the top byte.
    const auto alpha = ((base >> 24) & 0xFF) * m_alpha / 255;
    const platform::Argb color = (alpha << 24) | (base & 0xFFFFFF);
    platform::Pen pen{color, 1};
    static constexpr Dash kDashes[] = {Dash::Solid, Dash::Dash, Dash::Dot, Dash::DashDot,
                                       Dash::DashDotDot};
    // Out-of-range styles are clamped, so -5 draws solid and 9 draws dash-dot-dot.
    pen.dash = kDashes[std::clamp(m_dashStyle, 0, 4)];
    const bool vertical = m_vertical != 0;
    // Each end that has an anchor is pulled in by 3 + 1 = 4 pixels. For a horizontal element from
    // 0 to 100 with both anchors, the line runs from x 4 to x 95, and the end anchor box covers 92
    // to 98, so it stays inside.
    const int inset = CBkLineViewEx::kAnchorSize / 2 + 1;
    platform::Point from;
    platform::Point to;
    if (vertical) {
        const int x = m_rect.left + m_rect.Width() / 2;
        from = {x, m_rect.top + (IsAnchor(m_startCap) ? inset : 0)};
        // The bottom and right edges are exclusive, hence the - 1 that keeps the last pixel inside
        // the element.
        to = {x, m_rect.bottom - 1 - (IsAnchor(m_endCap) ? inset : 0)};
    } else {
        const int y = m_rect.top + m_rect.Height() / 2;
        from = {m_rect.left + (IsAnchor(m_startCap) ? inset : 0), y};
        to = {m_rect.right - 1 - (IsAnchor(m_endCap) ? inset : 0), y};
    }
    // The pen has one cap for both ends; at one pixel's width ends that
    // differ look alike anyway.
    if (PenCap(m_startCap) == PenCap(m_endCap)) {
        pen.cap = PenCap(m_startCap);
    }
    dc.Line(from, to, pen);
    // (dx, dy) is a unit step toward the end; the start anchor gets the negated step, so both
    // arrows point away from the line.
    const int dx = vertical ? 0 : 1;
    const int dy = vertical ? 1 : 0;
    DrawAnchor(dc, m_startCap, from, -dx, -dy, color);
    DrawAnchor(dc, m_endCap, to, dx, dy, color);
}

}  // namespace zeph::ui
