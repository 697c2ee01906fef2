// The progress bar: a track, a filled part for the fraction between `min`
// and `max` (or a moving block in indeterminate mode), and optionally the
// percentage as text that changes colour where the bar has passed. UI thread
// only.
#pragma once

#include <string>

#include "ui/bk_window.h"

namespace zeph::ui {

class CBkProgress : public CBkWindow {
  public:
    explicit CBkProgress(const char* tag = "progress") : CBkWindow(tag) {}

    AttrResult SetAttribute(std::string_view name, std::string_view value, bool loading) override;
    // The common size; with a track picture its height.
    Size CalcSize(std::optional<Size> box) override;
    void OnPaint(platform::DeviceContext& dc) override;

    int Min() const { return m_min; }
    int Max() const { return m_max; }
    int Value() const { return m_value; }
    // 0 when max = min; otherwise the (clamped) value's share of the range.
    double Fraction();
    // The moving block of indeterminate mode, as drawn last.
    const Rect& Block() const { return m_block; }

    // Colours (RRGGBB written as COLORREF values).
    static constexpr Colorref kTrackPen = 0x707070;
    static constexpr Colorref kFill = 0x906142;  // RGB 42 61 90

  protected:
    // The percentage text, "%d%%".
    virtual std::u16string PercentText(int percent) const;
    // The filled box for the fraction (posskin or the plain fill), drawn.
    Rect DrawFill(platform::DeviceContext& dc, double fraction);
    // Where the posskin's box starts, from the left edge.
    virtual int PosSkinLeft() const;
    void DrawPercent(platform::DeviceContext& dc, const std::u16string& text,
                     std::optional<Colorref> color);
    void StepBlock();

    int m_min = 0;
    int m_max = 0;
    int m_value = 0;
    std::string m_bgSkin;
    std::string m_posSkin;
    int m_skinPosX = 2;
    int m_showPercent = 0;
    int m_indeterminate = 0;
    Rect m_block;
    int m_blockStart = 0;
    bool m_blockStarted = false;
};

}  // namespace zeph::ui
