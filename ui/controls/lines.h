// Lines: `hr` in the text colour, `hrex` in the text colour of its state,
// and `lineviewex`, an anti-aliased line with dash style, state colours and
// end caps. A line runs along the element's longer side (`lineviewex`: as
// `vertical` says) through the middle of the other. UI thread only.
#pragma once

#include "ui/bk_window.h"

namespace zeph::ui {

// `hr`: `size` pixels wide (default 1), `style` "solid", "dash", "dot",
// "dashdot" or "dashdotdot". Without a 4-value position it is `size` high
// and takes its width from `width` (e.g. "full").
class CBkLine : public CBkWindow {
  public:
    CBkLine() : CBkWindow("hr") {}
    AttrResult SetAttribute(std::string_view name, std::string_view value, bool loading) override;
    Size CalcSize(std::optional<Size> box) override;
    void OnPaint(platform::DeviceContext& dc) override;

  protected:
    explicit CBkLine(const char* tag) : CBkWindow(tag) {}
    virtual Colorref LineColor() const;

  private:
    int m_size = 1;
    platform::Pen::Dash m_dash = platform::Pen::Dash::Solid;
};

// `hrex`: an `hr` whose colour follows the state like text (hover, push and
// disabled colours of its class).
class CBkLineEx : public CBkLine {
  public:
    CBkLineEx() : CBkLine("hrex") {}
    bool NeedsRedrawOnStateChange(std::uint32_t oldState) const override {
        return oldState != m_state;
    }

  protected:
    Colorref LineColor() const override;
};

// `lineviewex`: a one-pixel line. `dashstyle` 0 solid, 1 dash, 2 dot, 3
// dash-dot, 4 dash-dot-dot; `linecolor`, `hover_linecolor`,
// `push_linecolor` as RRGGBB or AARRGGBB; `vertical` non-zero: top to
// bottom; `startcap`, `endcap` 0 flat, 1 square, 2 round, 0x11 square
// anchor, 0x12 round anchor, 0x13 diamond anchor, 0x14 arrow anchor
// (decimal 17 to 20); anchors keep inside the element.
class CBkLineViewEx : public CBkWindow {
  public:
    CBkLineViewEx() : CBkWindow("lineviewex") {}
    AttrResult SetAttribute(std::string_view name, std::string_view value, bool loading) override;
    void OnPaint(platform::DeviceContext& dc) override;
    bool NeedsRedrawOnStateChange(std::uint32_t oldState) const override {
        return oldState != m_state;
    }
    platform::Argb CurrentColor() const;

    static constexpr int kAnchorSize = 7;

  private:
    platform::Argb m_color = 0xFF000000;
    std::optional<platform::Argb> m_hoverColor;
    std::optional<platform::Argb> m_pushColor;
    int m_dashStyle = 0;
    int m_vertical = 0;
    int m_startCap = 0;
    int m_endCap = 0;
};

}  // namespace zeph::ui
