// Clickable elements drawn from their class or a skin: the plain text
// button (`button`), a button drawn by a skin (`skinbtn`) and one whose
// picture is made of two ends and a stretched middle (`imgbtnsized`).
// Their command notification is the host's, like any element's. UI thread
// only.
#pragma once

#include "ui/controls/skinned.h"

namespace zeph::ui {

// `button`: text whose look is its class's; repaints on every state change.
class CBkButton : public CBkWindow {
  public:
    CBkButton() : CBkWindow("button") {}
    bool NeedsRedrawOnStateChange(std::uint32_t oldState) const override {
        return oldState != m_state;
    }
};

// `skinbtn`: `skin` stretched over the element with the corrected state
// (3 disabled, 2 pushed, 1 hovered, 0), then the text. Sized by the skin's
// sub-image unless a 4-value position gives the size.
class CBkSkinBtnWnd : public CBkSkinnedWnd {
  public:
    CBkSkinBtnWnd() : CBkSkinnedWnd("skinbtn") {}
    Size CalcSize(std::optional<Size> box) override;
    void OnPaint(platform::DeviceContext& dc) override;
    bool NeedsRedrawOnStateChange(std::uint32_t oldState) const override;
};

// `imgbtnsized`: a button of any width. Its left end is the first `left`
// pixels of `skin`'s sub-image for the corrected state (half of it when
// `left` is 0) and its right end the rest of that sub-image; `skinmid`'s
// sub-image for the state is stretched between them. The text is drawn
// over it. Without a 4-value position the element is as high as the skin
// and as wide as the skin or its text with margins, whichever is wider.
class CBkImgbtnsized : public CBkSkinnedWnd {
  public:
    CBkImgbtnsized() : CBkSkinnedWnd("imgbtnsized") {}
    AttrResult SetAttribute(std::string_view name, std::string_view value, bool loading) override;
    Size CalcSize(std::optional<Size> box) override;
    void OnPaint(platform::DeviceContext& dc) override;
    bool NeedsRedrawOnStateChange(std::uint32_t oldState) const override {
        return oldState != m_state;
    }

    // The parts as drawn: left end, middle, right end.
    struct Parts {
        Rect left;
        Rect middle;
        Rect right;
    };
    Parts PartsFor(const Rect& rect) const;

  private:
    std::string m_skinMid;
    int m_left = 0;
};

}  // namespace zeph::ui
