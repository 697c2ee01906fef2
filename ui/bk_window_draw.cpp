// Element painting: background, text with state fonts and colours, the
// YaHei text-rectangle correction, and text measuring for content sizes.
#include <cmath>
#include <cstdlib>
#include <optional>

#include "ui/bk_dialog.h"
#include "ui/bk_font.h"
#include "ui/bk_skin.h"
#include "ui/bk_style.h"
#include "ui/bk_transform.h"
#include "ui/bk_window.h"

namespace zeph::ui {

namespace {

// Text modes: the bits the engine looks at itself.
constexpr std::uint32_t kDtCenter = 0x01;
constexpr std::uint32_t kDtVCenter = 0x04;
constexpr std::uint32_t kDtBottom = 0x08;
constexpr std::uint32_t kDtWordBreak = 0x10;
constexpr std::uint32_t kDtPathEllipsis = 0x4000;
constexpr std::uint32_t kDtEndEllipsis = 0x8000;
constexpr std::uint32_t kDtWordEllipsis = 0x40000;

// Extended (anti-aliased text) mode bits.
constexpr std::uint32_t kExCenter = 0x01;
constexpr std::uint32_t kExFar = 0x02;
constexpr std::uint32_t kExLineCenter = 0x04;
constexpr std::uint32_t kExLineFar = 0x08;
constexpr std::uint32_t kExLineLimit = 0x20;

// A device context for measuring, one per thread.
platform::DeviceContext& MeasureDc() {
    // The thread_local 1x1 bitmap gives each thread its own measuring context, separate from any
    // painting context.
    thread_local platform::Bitmap bitmap(1, 1);
    thread_local platform::DeviceContext dc(bitmap);
    return dc;
}

platform::StringFormat MakeStringFormat(std::uint32_t textMode, std::uint32_t textModeEx,
                                        int hint) {
    using Align = platform::StringFormat::Align;
    using Trimming = platform::StringFormat::Trimming;
    platform::StringFormat f;
    // GDI-style bits are applied first and extended bits after, so the latter override. With both
    // kExFar and kExCenter set the result is Center; kExLineFar beats kExLineCenter.
    if (textMode & kDtCenter) {
        f.align = Align::Center;
    }
    if (textMode & kDtVCenter) {
        f.lineAlign = Align::Center;
    }
    if (textModeEx & kExLineLimit) {
        f.lineLimit = true;
    }
    if (textModeEx & kExFar) {
        f.align = Align::Far;
    }
    if (textModeEx & kExCenter) {
        f.align = Align::Center;
    }
    if (textModeEx & kExLineCenter) {
        f.lineAlign = Align::Center;
    }
    if (textModeEx & kExLineFar) {
        f.lineAlign = Align::Far;
    }
    // Later checks win: a path ellipsis beats a word ellipsis, which beats an end ellipsis.
    if (textMode & kDtEndEllipsis) {
        f.trimming = Trimming::EllipsisCharacter;
    }
    if (textMode & kDtWordEllipsis) {
        f.trimming = Trimming::EllipsisWord;
    }
    if (textMode & kDtPathEllipsis) {
        f.trimming = Trimming::EllipsisPath;
    }
    f.renderingHint = hint;
    return f;
}

}  // namespace

std::uint16_t CBkWindow::MeasureFontCode() const {
    std::uint16_t code = 0;
    // Takes the first nonzero own or class font walking up the tree. While hovered, the first
    // class hover font found up the tree replaces it, even over an own font.
    for (const CBkWindow* e = this; e != nullptr && code == 0; e = BkHandleMap::Find(e->m_parent)) {
        code = e->m_font != 0 ? e->m_font : e->Style().font;
    }
    if (m_state & kStateHover) {
        for (const CBkWindow* e = this; e != nullptr; e = BkHandleMap::Find(e->m_parent)) {
            if (const std::uint16_t hover = e->Style().hoverFont; hover != 0) {
                code = hover;
                break;
            }
        }
    }
    return code;
}

Size CBkWindow::ContentSize(std::optional<Size> box) {
    // Measuring starts at the current top-left. With a box the rectangle takes the box size;
    // without one it keeps the current size.
    Rect r = m_rect;
    if (box) {
        r.right = r.left + box->cx;
        r.bottom = r.top + box->cy;
    }
    const BkStyle& style = Style();
    const int xm = style.xMargin;
    const int ym = style.yMargin;
    if (m_text.empty()) {
        // Empty text measures as margins only, e.g. xMargin 4 and yMargin 2 give 8x4.
        return {2 * xm, 2 * ym};
    }
    r = r.Deflate(xm, ym);
    if (style.textMode & kDtWordBreak) {
        // Word-wrapped text gets an effectively unlimited height, so only the width limits
        // wrapping.
        r.bottom = 32767;
    }
    auto font = BkFontPool::Instance().GetFont(MeasureFontCode(), IsDpiScaled());
    platform::DeviceContext& dc = MeasureDc();
    int w = 0;
    int h = 0;
    // This path is taken only when the class asks for it and the font resolves. Its layout box is
    // the parent's rectangle, or the deflated rectangle for an element without a parent.
    if (style.gdiplusCalcText != 0 && font) {
        // Measured in a box as large as the parent, each fraction rounded up.
        const CBkDialog* parent = Parent();
        const Rect layout = parent != nullptr ? parent->GetRect() : r;
        const platform::SizeF s =
            dc.MeasureString(m_text, *font, layout.Width(), layout.Height(),
                             MakeStringFormat(style.textMode, style.textModeEx, 0));
        // Fractions round up: a width of 10.2 becomes 11.
        w = static_cast<int>(std::ceil(s.width));
        h = static_cast<int>(std::ceil(s.height));
    } else {
        platform::DcStateSaver saver(dc);
        if (font) {
            dc.SetFont(font);
        }
        Rect calc = r;
        // The low four bits of the class mode, including kDtCenter, kDtVCenter and kDtBottom, are
        // masked off. kCalcRect makes DrawText write the measured extent into `calc` instead of
        // drawing; the saver restores the font.
        dc.DrawText(m_text, calc, (style.textMode & ~0xFu) | platform::dt::kCalcRect);
        w = calc.Width();
        h = calc.Height();
    }
    // The margins are added back on both sides.
    return {w + 2 * xm, h + 2 * ym};
}

void CBkWindow::Paint(platform::DeviceContext& dc, const Region* invalid) {
    // About the element's top-left corner, on top of whatever transform its
    // containers set.
    const bool own = !m_transform.IsIdentity();
    // The element's transform, taken about its top-left corner, is composed with whatever the
    // containers already set.
    const platform::Transform world =
        own ? Compose(AboutPoint(m_transform, m_rect.TopLeft()), dc.WorldTransform())
            : dc.WorldTransform();
    // Painting is skipped when the transformed bounds miss the invalid region; nullptr always
    // paints.
    if (invalid != nullptr && !invalid->Intersects(MapBounds(world, m_rect))) {
        return;
    }
    // The context state is saved only when the element has its own transform, and it is restored
    // when the saver leaves scope.
    std::optional<platform::DcStateSaver> saver;
    if (own) {
        saver.emplace(dc);
        dc.SetWorldTransform(world);
    }
    DrawBackground(dc);
    // A Before answer of false skips both OnPaint and the After call. The background is drawn
    // either way.
    if (m_paintHook != nullptr) {
        if (m_paintHook->OnElementPaint(this, dc, m_rect, PaintStage::Before)) {
            OnPaint(dc);
            m_paintHook->OnElementPaint(this, dc, m_rect, PaintStage::After);
        }
    } else {
        OnPaint(dc);
    }
}

void CBkWindow::DrawBackground(platform::DeviceContext& dc) {
    const BkStyle& style = Style();
    if (m_border != 0) {
        dc.FrameRect(m_rect, platform::Pen{0xFF000000, 1});
    }
    const std::uint8_t opacity = Opacity();
    // A skin takes precedence over every colour; its sub-image comes from BackgroundSkinState.
    if (!style.skin.empty()) {
        DrawStretched(GetSkin(style.skin), dc, m_rect, BackgroundSkinState(), IsDpiScaled(),
                      opacity);
        return;
    }
    // The own crbg overrides the class colour, and the class hover colour overrides both while
    // hovered.
    Colorref bg = m_crBg != kNoColor ? m_crBg : style.crBg;
    if ((m_state & kStateHover) && style.crBgHover != kNoColor) {
        bg = style.crBgHover;
    }
    if (bg == kNoColor) {
        return;
    }
    if (style.bgGdiplus != 0) {
        // alphaBg is clamped to 0..255 and scaled by the opacity, e.g. opacity 128 with alphaBg
        // 255 gives 128.
        const int alpha = opacity * std::clamp(style.alphaBg, 0, 255) / 255;
        dc.FillRectArgb(m_rect, platform::ArgbFromColorref(bg, static_cast<unsigned>(alpha)));
    } else {
        // The plain fill ignores the opacity.
        dc.FillRect(m_rect, bg);
    }
}

void CBkWindow::OnPaint(platform::DeviceContext& dc) {
    if (!m_text.empty()) {
        DrawElementText(dc);
    }
}

Rect CBkWindow::TextRect() const {
    const BkStyle& style = Style();
    return m_rect.Deflate(style.xMargin, style.yMargin);
}

CBkWindow::TextLook CBkWindow::StateTextLook() const {
    const BkStyle& style = Style();
    TextLook look;
    // The element's own font and colour come first, with the class values as fallback.
    look.fontCode = m_font != 0 ? m_font : style.font;
    look.color = m_crText != kNoColor ? m_crText : style.crText;
    // When disabled, the colour becomes the class disabled colour, the own or class font stays,
    // and push and hover variants are ignored.
    if (IsDisabledDeep()) {
        look.color = style.crDisabled;
        return look;
    }
    // Push variants beat hover variants field by field. Pushed and hovered with a push font but no
    // push colour gives the push font and the hover colour.
    bool pushFont = false;
    bool pushColor = false;
    if (m_state & kStatePushed) {
        if (style.pushFont != 0) {
            look.fontCode = style.pushFont;
            pushFont = true;
        }
        if (style.crPush != kNoColor) {
            look.color = style.crPush;
            pushColor = true;
        }
    }
    if (m_state & kStateHover) {
        if (!pushFont && style.hoverFont != 0) {
            look.fontCode = style.hoverFont;
        }
        if (!pushColor && style.crHover != kNoColor) {
            look.color = style.crHover;
        }
    }
    return look;
}

void CBkWindow::SelectStateTextLook(platform::DeviceContext& dc) const {
    const TextLook look = StateTextLook();
    // A font that does not resolve leaves the context's font, and kNoColor leaves its colour.
    if (auto font = BkFontPool::Instance().GetFont(look.fontCode, IsDpiScaled())) {
        dc.SetFont(font);
    }
    if (look.color != kNoColor) {
        dc.SetTextColor(look.color);
    }
}

void CBkWindow::DrawElementText(platform::DeviceContext& dc) {
    const std::uint8_t opacity = Opacity();
    if (m_text.empty() || opacity == 0) {
        return;
    }
    const BkStyle& style = Style();
    // The text mode is cached after the first draw; with forceupdatestyle it is recomputed on
    // every draw, so class changes apply.
    if (!m_textModeTaken || m_forceUpdateStyle != 0) {
        m_textMode = EffectiveTextMode(style.textMode);
        m_textModeTaken = true;
    }

    BkFontPool& fonts = BkFontPool::Instance();
    const bool scaled = IsDpiScaled();
    platform::DcStateSaver saver(dc);
    SelectStateTextLook(dc);

    Rect text = TextRect();
    if (IsYaHeiFace(fonts.BaseFace()) && style.yhResizeDisable != 1) {
        // GDI places YaHei text lower than other faces; the layouts were
        // drawn with this correction.
        const int base = fonts.BaseHeight(scaled);
        // c is the base height less the current font's height. With base 14 and a current height
        // of 12, c = 2: bottom-aligned text moves up 6 and top-aligned text moves up 9. Vertically
        // centred text does not move.
        const int c = base - dc.CurrentFont()->Desc().height;
        const Rect before = text;
        if (m_textMode & kDtBottom) {
            text = text.Offset(0, -(2 * c + 2));
            // With autofixtextrect the rectangle grows downward to at least h + 3c + 4 tall, and
            // its bottom is kept at or below before.top + h + c + 3.
            if (m_autoFixTextRect != 0) {
                const int h = std::abs(base);
                if (text.Height() < h + 3 * c + 4) {
                    text.bottom = text.top + h + 3 * c + 4;
                }
                if (text.bottom - h - c - 3 < before.top) {
                    text.bottom = before.top + h + c + 3;
                }
            }
        } else if ((m_textMode & kDtVCenter) == 0) {
            text = text.Offset(0, -(3 * c + 3));
        }
    }

    // A partly transparent element draws its text on the anti-aliased path,
    // which carries the opacity.
    if (style.gdiplus != 0 || opacity < 255) {
        // An own alphatxt overrides the class value unless it is -1. The value is clamped, and 255
        // becomes 254.
        int alphaText = m_alphaText != -1 ? m_alphaText : style.alphaText;
        alphaText = std::clamp(alphaText, 0, 255);
        if (alphaText == 255) {
            alphaText = 254;
        }
        // For example, opacity 128 with alphaText 254 gives alpha 127.
        const auto alpha = static_cast<unsigned>(opacity * alphaText / 255);
        const platform::StringFormat format =
            MakeStringFormat(m_textMode, style.textModeEx, style.gdiTextRenderingHint);
        // The colour is the context's text colour, as SelectStateTextLook left it, combined with
        // the computed alpha.
        dc.DrawString(m_text, *dc.CurrentFont(), text.left, text.top, text.Width(), text.Height(),
                      format, platform::ArgbFromColorref(dc.TextColor(), alpha));
    } else if (style.shadow != 0) {
        // The shadow is drawn offset by 2,2, and only on the GDI path.
        dc.DrawShadowText(m_text, text, m_textMode, style.crShadow, 2, 2);
    } else {
        dc.DrawText(m_text, text, m_textMode);
    }
}

}  // namespace zeph::ui
