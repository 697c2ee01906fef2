// Elements drawn from the skin their `skin` attribute names: buttons and
// pictures. The skin's size and its sub-image for a state are read here
// once for all of them. UI thread only.
#pragma once

#include <string>

#include "ui/bk_skin.h"
#include "ui/bk_window.h"

namespace zeph::ui {

class CBkSkinnedWnd : public CBkWindow {
  public:
    using CBkWindow::CBkWindow;
    // `skin`; a new skin may size the element anew.
    AttrResult SetAttribute(std::string_view name, std::string_view value, bool loading) override;

    const std::string& SkinName() const { return m_skin; }

  protected:
    CBkSkinBase* Skin() const { return GetSkin(m_skin); }
    // The size of the skin's (sub-)image, DPI-scaled when the element is;
    // (0, 0) without one.
    Size SkinSize() const;
    // The skin's sub-image for `state` stretched over `rect`.
    void DrawSkin(platform::DeviceContext& dc, const Rect& rect, int state,
                  std::uint8_t opacity) const;
    // The same over a bitmap of the element's size, opaque as the skin is,
    // for effects that work on its pixels.
    platform::Bitmap SkinBitmap(int state) const;

    std::string m_skin;
};

}  // namespace zeph::ui
