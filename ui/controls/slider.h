// Sliders: `slider`, drawn from a track picture and a thumb picture, and
// `sliderviewex`, built from its own child elements. Both follow the mouse
// while the left button is held on them; each change is offered to the
// screen first (code 12, which may adjust it) and reported when the value
// really changed (code 11). Screens set values with `SetElementAttribute`
// without notifications. UI thread only.
#pragma once

#include "ui/bk_dialog.h"

namespace zeph::ui {

// Offers `candidate` (clamped into [lo, hi]) as the new value of `owner`'s
// `value`: code 12 first, whose answer is clamped again, then, when the
// value differs from the old one, stores it and sends code 11. Returns
// whether it changed.
bool OfferSliderValue(CBkWindow& owner, int& value, int candidate, int lo, int hi);

// `slider`: the value `sliderpos` runs from 0 to 100 along the track, the
// element less `bgleftmargin`, `bgrightmargin`, `bgtopmargin` and
// `bgbottommargin`. `skinbg` is stretched over the track and `skin`, at
// its own size with the corrected state's picture, is centred on the
// value's point. Without pictures: a 4-pixel grey track, blue up to the
// value, and a round white thumb.
class BkSlider : public CBkWindow {
  public:
    BkSlider() : CBkWindow("slider") {}
    AttrResult SetAttribute(std::string_view name, std::string_view value, bool loading) override;
    void OnPaint(platform::DeviceContext& dc) override;
    platform::LResult ProcessMessage(std::uint32_t message, platform::WParam wParam,
                                     platform::LParam lParam) override;
    bool NeedsRedrawOnStateChange(std::uint32_t oldState) const override {
        return oldState != m_state;
    }

    int Value() const { return m_value; }
    Rect Track() const;
    // Where the thumb is drawn.
    Rect ThumbRect() const;
    // The value at a horizontal position.
    int ValueAt(int x) const;

  private:
    int m_value = 0;
    std::string m_skinBg;
    std::string m_skin;
    int m_marginLeft = 0;
    int m_marginRight = 0;
    int m_marginTop = 0;
    int m_marginBottom = 0;
    bool m_dragging = false;
};

// `sliderviewex`: a container whose first child is the track, the second
// the filled part and the third the thumb (other children are decoration).
// The value `current_value` runs from 0 to `max_value` (default 100) in
// steps of `step_value` (default 1) along the track; the thumb is centred
// on the value's point and the filled part ends there. The slider itself is
// always the element under the mouse; with `enable_mousewhell` each wheel
// notch moves it a step (away from the user: up).
class CBkSliderViewEx : public CBkDialog {
  public:
    CBkSliderViewEx() : CBkDialog("sliderviewex") {}
    AttrResult SetAttribute(std::string_view name, std::string_view value, bool loading) override;
    void OnPlacement(Point origin, int boxWidth, int boxHeight) override;
    ElementHandle HitTest(Point point, bool onlyEnabled) override;
    platform::LResult ProcessMessage(std::uint32_t message, platform::WParam wParam,
                                     platform::LParam lParam) override;

    int Value() const { return m_value; }
    int MaxValue() const { return m_max; }
    // The span the value runs along: the track child's, else the element's
    // inner box.
    Rect Track() const;
    int ValueAt(int x) const;

  private:
    CBkWindow* Child(std::size_t index) const;
    // Puts the thumb and the filled part where the value says.
    void PlaceParts();
    void Offer(int candidate);

    int m_value = 0;
    int m_max = 100;
    int m_step = 1;
    int m_wheel = 0;
    bool m_dragging = false;
};

}  // namespace zeph::ui
