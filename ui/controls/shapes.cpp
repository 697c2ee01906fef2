// Rounded rectangles, gradients and shadowed text.
#include "ui/controls/shapes.h"

#include <algorithm>
#include <cmath>

#include "ui/bk_font.h"
#include "ui/bk_style.h"
#include "ui/controls/control_look.h"
#include "ui/notation.h"

namespace zeph::ui {

namespace {

std::uint8_t Combine(int a, int b) {
    // Multiplies two opacities in 0..255, clamping each first: 255 and 128 give 128; 128 and 128
    // give 16384 / 255 = 64.
    return static_cast<std::uint8_t>(std::clamp(a, 0, 255) * std::clamp(b, 0, 255) / 255);
}

// Text mode bits the shadowed text honours.
constexpr std::uint32_t kDtCenter = 0x01;
constexpr std::uint32_t kDtRight = 0x02;
constexpr std::uint32_t kDtVCenter = 0x04;
constexpr std::uint32_t kDtBottom = 0x08;
constexpr std::uint32_t kDtSingleLine = 0x20;
constexpr std::uint32_t kDtEndEllipsis = 0x8000;

}  // namespace

// --------------------------------------------------------------- rundrect

AttrResult CBkRoundRect::SetAttribute(std::string_view name, std::string_view value, bool loading) {
    // Base attributes take precedence; the corner sizes are only read when the base does not know
    // the name.
    const AttrResult base = CBkWindow::SetAttribute(name, value, loading);
    if (base != AttrResult::Unknown) {
        return base;
    }
    if (name == "rndwidht") {
        // Corner sizes are ellipse diameters; RadiusX and RadiusY halve them, so `rndwidht` 10
        // rounds corners with a horizontal radius of 5.
        m_rndWidth = std::clamp(ParseInt(value), 0, kMaxCoordinate);
        return AttrResult::Repaint;
    }
    if (name == "rndheight") {
        m_rndHeight = std::clamp(ParseInt(value), 0, kMaxCoordinate);
        return AttrResult::Repaint;
    }
    return AttrResult::Unknown;
}

void CBkRoundRect::FillRounded(platform::DeviceContext& dc) {
    const BkStyle& style = Style();
    // The element's own background wins over its class's, but the class's hover background
    // replaces either while the hover state bit is set.
    Colorref bg = m_crBg != kNoColor ? m_crBg : style.crBg;
    if ((m_state & kStateHover) != 0 && style.crBgHover != kNoColor) {
        bg = style.crBgHover;
    }
    if (bg != kNoColor) {
        // The fill opacity combines the element's two alpha values through Combine, so either one
        // at 0 hides the fill.
        dc.RoundRect(m_rect, RadiusX(), RadiusY(), std::nullopt,
                     platform::ArgbFromColorref(bg, Combine(m_alpha, m_alpha2)));
    }
}

void CBkRoundRect::DrawBackground(platform::DeviceContext& dc) {
    // With a class skin, the base drawing is used and no rounded fill or outline is drawn.
    if (!Style().skin.empty()) {
        CBkWindow::DrawBackground(dc);
        return;
    }
    FillRounded(dc);
    if (m_border != 0) {
        // The outline is opaque black, one pixel wide, with no fill.
        dc.RoundRect(m_rect, RadiusX(), RadiusY(), platform::Pen{0xFF000000, 1}, std::nullopt);
    }
}

AttrResult CBkRoundRectPath::SetAttribute(std::string_view name, std::string_view value,
                                          bool loading) {
    const AttrResult base = CBkRoundRect::SetAttribute(name, value, loading);
    if (base != AttrResult::Unknown) {
        return base;
    }
    if (name == "bdrawbg") {
        // Any nonzero value turns the background fill on.
        m_drawBg = ParseInt(value);
        return AttrResult::Repaint;
    }
    if (name == "crline") {
        m_crLine = ParseColor(value);
        return AttrResult::Repaint;
    }
    if (name == "crlinealpha") {
        m_lineAlpha = std::clamp(ParseInt(value), 0, 255);
        return AttrResult::Repaint;
    }
    if (name == "linesize") {
        m_lineSize = std::clamp(ParseInt(value), 0, 1024);
        return AttrResult::Repaint;
    }
    return AttrResult::Unknown;
}

void CBkRoundRectPath::DrawBackground(platform::DeviceContext& dc) {
    // Unlike the base class, a class skin is not consulted here; the fill only depends on
    // `bdrawbg`.
    if (m_drawBg != 0) {
        FillRounded(dc);
    }
    // Without a line colour or with a zero line size, nothing beyond the optional fill is drawn.
    if (m_crLine != kNoColor && m_lineSize > 0) {
        dc.RoundRect(
            m_rect, RadiusX(), RadiusY(),
            platform::Pen{platform::ArgbFromColorref(m_crLine, Combine(m_lineAlpha, m_alpha)),
                          static_cast<double>(m_lineSize)},
            std::nullopt);
    }
}

// --------------------------------------------------------- lineargradient

AttrResult LinearGradientCtrl::SetAttribute(std::string_view name, std::string_view value,
                                            bool loading) {
    const AttrResult base = CBkWindow::SetAttribute(name, value, loading);
    if (base != AttrResult::Unknown) {
        return base;
    }
    if (name == "startcolor") {
        m_start = ParseColor(value);
        return AttrResult::Repaint;
    }
    if (name == "stopcolor") {
        m_stop = ParseColor(value);
        return AttrResult::Repaint;
    }
    if (name == "alpha") {
        m_alphaOwn = std::clamp(ParseInt(value), 0, 255);
        return AttrResult::Repaint;
    }
    if (name == "angle") {
        // The remainder keeps the sign, so -90 stays -90. Cosine and sine treat that the same as
        // 270.
        m_angle = ParseInt(value) % 360;
        return AttrResult::Repaint;
    }
    return AttrResult::Unknown;
}

void LinearGradientCtrl::OnPaint(platform::DeviceContext& dc) {
    // Both colours must be set and the rectangle non-empty, or only the base painting runs.
    if (m_start != kNoColor && m_stop != kNoColor && !m_rect.IsEmpty()) {
        const double a = m_angle * M_PI / 180.0;
        const double c = std::cos(a);
        const double s = std::sin(a);
        // Half the rectangle's extent along the gradient's direction, so the
        // two colours sit on its farthest corners.
        const double half = (m_rect.Width() * std::abs(c) + m_rect.Height() * std::abs(s)) / 2;
        const double cx = m_rect.left + m_rect.Width() / 2.0;
        const double cy = m_rect.top + m_rect.Height() / 2.0;
        // The end points are rounded to whole pixels; this also absorbs the tiny cosine left at 90
        // degrees.
        const platform::Point from{static_cast<int>(std::lround(cx - c * half)),
                                   static_cast<int>(std::lround(cy - s * half))};
        const platform::Point to{static_cast<int>(std::lround(cx + c * half)),
                                 static_cast<int>(std::lround(cy + s * half))};
        const std::uint8_t alpha = Combine(m_alphaOwn, m_alpha);
        dc.FillLinearGradient(m_rect, from, platform::ArgbFromColorref(m_start, alpha), to,
                              platform::ArgbFromColorref(m_stop, alpha));
    }
    // The base painting runs after the gradient, so it draws on top of it.
    CBkWindow::OnPaint(dc);
}

// ------------------------------------------------------------- shadowtext

AttrResult CBKShadowText::SetAttribute(std::string_view name, std::string_view value,
                                       bool loading) {
    const AttrResult base = CBkWindow::SetAttribute(name, value, loading);
    if (base != AttrResult::Unknown) {
        return base;
    }
    if (name == "normalshadow") {
        // Offsets are limited to -64..64 pixels; a negative offset moves the shadow up and left.
        m_normalShadow = std::clamp(ParseInt(value), -64, 64);
        return AttrResult::Repaint;
    }
    if (name == "hovershadow") {
        m_hoverShadow = std::clamp(ParseInt(value), -64, 64);
        return AttrResult::Repaint;
    }
    if (name == "crshadowalpha") {
        m_shadowAlpha = std::clamp(ParseInt(value), 0, 255);
        return AttrResult::Repaint;
    }
    if (name == "crshaow") {
        m_crShadow = ParseColor(value);
        return AttrResult::Repaint;
    }
    return AttrResult::Unknown;
}

int CBKShadowText::ShadowOffset() const {
    // A negative hover offset, the default -1, means unset, so the normal offset is used while
    // hovered too.
    if ((m_state & kStateHover) != 0 && m_hoverShadow >= 0) {
        return m_hoverShadow;
    }
    return m_normalShadow;
}

bool CBKShadowText::NeedsRedrawOnStateChange(std::uint32_t oldState) const {
    // A change in hover forces a redraw only when a hover offset is set, because otherwise the
    // shadow does not move.
    return CBkWindow::NeedsRedrawOnStateChange(oldState) ||
           (((oldState ^ m_state) & kStateHover) != 0 && m_hoverShadow >= 0);
}

void CBKShadowText::OnPaint(platform::DeviceContext& dc) {
    if (m_text.empty()) {
        return;
    }
    const BkStyle& style = Style();
    auto font =
        BkFontPool::Instance().GetFont(StateFontCode(m_font, style, m_state), IsDpiScaled());
    if (!font) {
        return;
    }
    Colorref color = StateTextColor(m_crText, style, m_state, IsDisabledDeep());
    if (color == kNoColor) {
        // When no text colour resolves for the state, the device context's current text colour is
        // used.
        color = dc.TextColor();
    }
    using Align = platform::StringFormat::Align;
    platform::StringFormat f;
    const std::uint32_t mode = style.textMode;
    // Centre takes precedence over right, and vertical centre over bottom; with neither bit set,
    // text aligns near.
    f.align = (mode & kDtCenter) ? Align::Center : (mode & kDtRight) ? Align::Far : Align::Near;
    f.lineAlign = (mode & kDtVCenter)  ? Align::Center
                  : (mode & kDtBottom) ? Align::Far
                                       : Align::Near;
    f.noWrap = (mode & kDtSingleLine) != 0;
    if (mode & kDtEndEllipsis) {
        f.trimming = platform::StringFormat::Trimming::EllipsisCharacter;
    }
    // The class margins shrink the text box on each side before the text and its shadow are
    // placed.
    const Rect r = m_rect.Deflate(style.xMargin, style.yMargin);
    const int d = ShadowOffset();
    // The shadow is skipped when its colour is unset or the offset is 0, since it would sit
    // exactly under the text.
    if (m_crShadow != kNoColor && d != 0) {
        dc.DrawString(m_text, *font, r.left + d, r.top + d, r.Width(), r.Height(), f,
                      platform::ArgbFromColorref(m_crShadow, Combine(m_shadowAlpha, m_alpha)));
    }
    // The text is drawn last so it covers its shadow, using the element's alpha alone.
    dc.DrawString(m_text, *font, r.left, r.top, r.Width(), r.Height(), f,
                  platform::ArgbFromColorref(color, m_alpha));
}

}  // namespace zeph::ui
