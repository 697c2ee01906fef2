// The two text back ends of rich text objects.
#include "ui/controls/rich_graphics.h"

namespace zeph::ui {

// The plain back end selects font and colour straight into the device context, so they stay in
// effect for later DrawText calls until the caller restores the context's state.
void CRichTextGdiGraphics::SetFont(std::shared_ptr<const platform::Font> font) {
    m_dc.SetFont(std::move(font));
}

void CRichTextGdiGraphics::SetTextColor(Colorref color) {
    m_dc.SetTextColor(color);
}

void CRichTextGdiGraphics::DrawText(std::u16string_view text, const platform::Rect& rect) {
    platform::Rect r = rect;
    m_dc.DrawText(text, r,
                  platform::dt::kSingleLine | platform::dt::kNoPrefix | platform::dt::kNoClip);
}

void CRichTextGdiPlusGraphics::DrawText(std::u16string_view text, const platform::Rect& rect) {
    // Without a font set through SetFont, the anti-aliased back end falls back to the font
    // currently selected in the device context.
    const platform::Font& font = m_font ? *m_font : *m_dc.CurrentFont();
    platform::StringFormat format;
    format.noWrap = true;
    format.noClip = true;
    // Only the rectangle's top-left corner is used; the colour and the opacity given at
    // construction form the ARGB colour.
    m_dc.DrawString(text, font, rect.left, rect.top, 0, 0, format,
                    platform::ArgbFromColorref(m_color, m_opacity));
}

}  // namespace zeph::ui
