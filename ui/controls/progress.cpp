// Drawing the progress bar, step by step.
#include "ui/controls/progress.h"

#include <algorithm>

#include "base/format.h"
#include "base/strings.h"
#include "ui/bk_dpi.h"
#include "ui/bk_skin.h"
#include "ui/bk_style.h"
#include "ui/notation.h"

namespace zeph::ui {

namespace {

// The block of indeterminate mode: its smallest width and its step.
constexpr int kBlockMinWidth = 30;
// Pixels the indeterminate block moves per paint. kRadius is the corner radius of the track and
// the fills.
constexpr int kBlockStep = 10;
constexpr double kRadius = 2;

// The one-pixel track outline, with kTrackPen converted from COLORREF to ARGB.
platform::Pen TrackPen() {
    return platform::Pen{platform::ArgbFromColorref(CBkProgress::kTrackPen), 1};
}

}  // namespace

// Int attributes only repaint. The two skin names ask for layout, because CalcSize takes the
// element's height from the track skin.
AttrResult CBkProgress::SetAttribute(std::string_view name, std::string_view value, bool loading) {
    const AttrResult base = CBkWindow::SetAttribute(name, value, loading);
    if (base != AttrResult::Unknown) {
        return base;
    }
    static constexpr IntMember<CBkProgress> kInts[] = {
        {"min", &CBkProgress::m_min},
        {"max", &CBkProgress::m_max},
        {"value", &CBkProgress::m_value},
        {"skinposx", &CBkProgress::m_skinPosX},
        {"showpercent", &CBkProgress::m_showPercent},
        {"progressbar", &CBkProgress::m_indeterminate},
    };
    if (SetIntMember(*this, kInts, name, value)) {
        return AttrResult::Repaint;
    }
    if (name == "bgskin") {
        m_bgSkin = value;
        return AttrResult::Layout;
    }
    if (name == "posskin") {
        m_posSkin = value;
        return AttrResult::Layout;
    }
    return AttrResult::Unknown;
}

Size CBkProgress::CalcSize(std::optional<Size> box) {
    Size size = CBkWindow::CalcSize(box);
    if (!m_bgSkin.empty()) {
        // Only a track picture with a non-zero height replaces the base height, and it is scaled
        // when the element is DPI-scaled.
        if (const int h = GetSkinSize(GetSkin(m_bgSkin)).cy; h != 0) {
            size.cy = IsDpiScaled() ? BkDpi::Scale(h) : h;
        }
    }
    return size;
}

double CBkProgress::Fraction() {
    // Equal min and max give 0 instead of a division by zero.
    if (m_max == m_min) {
        return 0;
    }
    // Min and max may come in either order, and the stored value is clamped into the range, so
    // this call changes m_value. Example: min 10, max 60 and value 35 give 25/50 = 0.5; a value of
    // 80 becomes 60 and gives 1.0.
    const int lo = std::min(m_min, m_max);
    const int hi = std::max(m_min, m_max);
    m_value = std::clamp(m_value, lo, hi);
    return static_cast<double>(m_value - lo) / (static_cast<double>(hi) - lo);
}

std::u16string CBkProgress::PercentText(int percent) const {
    return Utf8ToUtf16(Format("%d%%", percent));
}

void CBkProgress::OnPaint(platform::DeviceContext& dc) {
    platform::DcStateSaver saver(dc);
    SelectStateTextLook(dc);
    const std::uint8_t opacity = Opacity();

    if (!m_bgSkin.empty()) {
        DrawNatural(GetSkin(m_bgSkin), dc, m_rect, 0, opacity);
    } else {
        dc.RoundRect(m_rect, kRadius, kRadius, TrackPen(), std::nullopt);
    }

    const double f = Fraction();
    // f*100 is truncated, so 0.999 shows as 99%.
    const std::u16string percent = PercentText(static_cast<int>(f * 100));
    // The first pass draws the percentage in the normal text colour across the whole bar; the
    // second pass below redraws it clipped to the fill.
    if (m_showPercent != 0) {
        DrawPercent(dc, percent, std::nullopt);
    }

    Rect filled;
    if (m_indeterminate != 0) {
        // The block moves one step per paint, so it advances only as often as the element is
        // repainted.
        StepBlock();
        filled = m_block;
        if (!filled.IsEmpty()) {
            dc.RoundRect(filled, kRadius, kRadius, TrackPen(), platform::ArgbFromColorref(kFill));
        }
    } else {
        filled = DrawFill(dc, f);
    }

    if (m_showPercent != 0 && !filled.IsEmpty()) {
        // Over the bar the text takes the background colour, so it stays
        // readable where the fill has passed.
        platform::DcStateSaver clip(dc);
        dc.IntersectClip(filled);
        // The element's background colour comes first, then the style's, then white when neither
        // is set.
        Colorref over = m_crBg != kNoColor ? m_crBg : Style().crBg;
        DrawPercent(dc, percent, over != kNoColor ? over : platform::MakeColorref(255, 255, 255));
    }
}

// Capped at half the width, so a large skinposx cannot push the start of the fill past the middle.
int CBkProgress::PosSkinLeft() const {
    return std::min(m_skinPosX, m_rect.Width() / 2);
}

Rect CBkProgress::DrawFill(platform::DeviceContext& dc, double fraction) {
    if (!m_posSkin.empty()) {
        CBkSkinBase* pos = GetSkin(m_posSkin);
        // The same cap applies on the right. The box spans from PosSkinLeft to the width minus
        // inset and is centred vertically at the pos picture's height. Example: width 100 and
        // skinposx 2 give a box from 2 to 98, so a fraction of 0.5 fills 48 pixels.
        const int inset = std::min(m_skinPosX, m_rect.Width() / 2);
        const int h = GetSkinSize(pos).cy;
        Rect box{m_rect.left + PosSkinLeft(), m_rect.top + (m_rect.Height() - h) / 2,
                 m_rect.right - inset, 0};
        box.bottom = box.top + h;
        box.right = box.left + static_cast<int>(box.Width() * fraction);
        if (!box.IsEmpty()) {
            DrawNatural(pos, dc, box, 0, Opacity());
        }
        return box;
    }
    // Without posskin the fill sits 2 pixels inside the track. A fraction of 0 leaves it empty, so
    // nothing is drawn, and the empty box also skips the second text pass.
    Rect box = m_rect.Deflate(2, 2);
    box.right = box.left + static_cast<int>(box.Width() * fraction);
    if (!box.IsEmpty()) {
        dc.RoundRect(box, kRadius, kRadius, TrackPen(), platform::ArgbFromColorref(kFill));
    }
    return box;
}

void CBkProgress::DrawPercent(platform::DeviceContext& dc, const std::u16string& text,
                              std::optional<Colorref> color) {
    // A fully transparent element draws no text.
    if (Opacity() == 0) {
        return;
    }
    if (color) {
        dc.SetTextColor(*color);
    }
    Rect r = m_rect;
    dc.DrawText(text, r,
                platform::dt::kCenter | platform::dt::kVCenter | platform::dt::kSingleLine);
}

void CBkProgress::StepBlock() {
    const Rect inner = m_rect.Deflate(2, 2);
    // The first call only places an empty block at the inner left edge; movement starts with the
    // next paint.
    if (!m_blockStarted) {
        m_blockStarted = true;
        m_blockStart = inner.left;
        m_block = Rect{inner.left, inner.top, inner.left, inner.bottom};
        return;
    }
    // Top and bottom follow the current rectangle, so a height change between paints is picked up.
    m_block.top = inner.top;
    m_block.bottom = inner.bottom;
    const int edge = inner.right;
    // The block grows from the start until it is kBlockMinWidth wide, then slides, then shrinks
    // from the left at the right edge and starts over. Example: inner 2..102 gives rights of 12,
    // 22 and 32, then both edges move by 10 until the right reaches 102, then the left moves up to
    // 102 and the block resets to 2.
    if (m_block.right >= edge) {
        // Running out at the right edge, then starting over empty.
        m_block.right = edge;
        m_block.left += kBlockStep;
        if (m_block.left >= edge) {
            m_block.left = m_block.right = m_blockStart;
        }
    } else if (m_block.right - m_blockStart < kBlockMinWidth) {
        m_block.right = std::min(edge, m_block.right + kBlockStep);
    } else {
        m_block.left += kBlockStep;
        m_block.right = std::min(edge, m_block.right + kBlockStep);
    }
}

}  // namespace zeph::ui
