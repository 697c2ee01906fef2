// Skin-drawn elements.
#include "ui/controls/skinned.h"

#include "ui/bk_dpi.h"

namespace zeph::ui {

AttrResult CBkSkinnedWnd::SetAttribute(std::string_view name, std::string_view value,
                                       bool loading) {
    const AttrResult base = CBkWindow::SetAttribute(name, value, loading);
    if (base != AttrResult::Unknown) {
        return base;
    }
    if (name == "skin") {
        // The skin name is stored and returned as a layout change because the skin's size may size
        // the element.
        m_skin = value;
        return AttrResult::Layout;
    }
    return AttrResult::Unknown;
}

Size CBkSkinnedWnd::SkinSize() const {
    const Size s = GetSkinSize(Skin());
    // The skin size is scaled per axis when the element is DPI-scaled; otherwise the skin's own
    // size is returned.
    return IsDpiScaled() ? Size{BkDpi::Scale(s.cx), BkDpi::Scale(s.cy)} : s;
}

void CBkSkinnedWnd::DrawSkin(platform::DeviceContext& dc, const Rect& rect, int state,
                             std::uint8_t opacity) const {
    DrawStretched(Skin(), dc, rect, state, IsDpiScaled(), opacity);
}

platform::Bitmap CBkSkinnedWnd::SkinBitmap(int state) const {
    // The bitmap has the element's size, and the skin is drawn fully opaque at its origin,
    // independent of where the element sits.
    platform::Bitmap picture(m_rect.Width(), m_rect.Height());
    {
        // The drawing context is scoped so it is released before the bitmap is returned.
        platform::DeviceContext dc(picture);
        DrawSkin(dc, Rect{0, 0, m_rect.Width(), m_rect.Height()}, state, 255);
    }
    return picture;
}

}  // namespace zeph::ui
