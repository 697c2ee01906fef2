// Skin-drawn buttons.
#include "ui/controls/buttons.h"

#include <algorithm>

#include "ui/bk_dpi.h"
#include "ui/bk_skin.h"
#include "ui/controls/paint_clip.h"
#include "ui/notation.h"

namespace zeph::ui {

// ---------------------------------------------------------------- skinbtn

Size CBkSkinBtnWnd::CalcSize(std::optional<Size> box) {
    // With a four-value position and a known box, the size comes from the position measured
    // against the box; without a box, a four-value position is ignored and the skin size is tried
    // next.
    if (m_pos.count == 4 && box) {
        return PosSize(m_pos, box->cx, box->cy);
    }
    const Size skin = SkinSize();
    // A skin size with either side 0 is not used, so the base window's sizing applies instead.
    if (skin.cx != 0 && skin.cy != 0) {
        return skin;
    }
    return CBkWindow::CalcSize(box);
}

bool CBkSkinBtnWnd::NeedsRedrawOnStateChange(std::uint32_t oldState) const {
    // A redraw needs an actual state change, and then either the skin draws differently per state
    // or the base class asks for one anyway; a hover change on a skin that ignores state repaints
    // only if the base says so.
    return oldState != m_state &&
           (!IgnoresState(Skin()) || CBkWindow::NeedsRedrawOnStateChange(oldState));
}

void CBkSkinBtnWnd::OnPaint(platform::DeviceContext& dc) {
    // The skin goes down first so the base painting (the text) lands on top of it.
    DrawSkin(dc, m_rect, CorrectedState(), m_alpha);
    CBkWindow::OnPaint(dc);
}

// ------------------------------------------------------------ imgbtnsized

AttrResult CBkImgbtnsized::SetAttribute(std::string_view name, std::string_view value,
                                        bool loading) {
    // Base attributes are tried first; only names the skinned base reports as Unknown reach the
    // checks below, so a base name cannot be redefined here.
    const AttrResult base = CBkSkinnedWnd::SetAttribute(name, value, loading);
    if (base != AttrResult::Unknown) {
        return base;
    }
    if (name == "skinmid") {
        m_skinMid = value;
        return AttrResult::Repaint;
    }
    if (name == "left") {
        // Kept unscaled; PartsFor applies DPI scaling when it splits the rect.
        m_left = ParseCoordinate(value);
        return AttrResult::Repaint;
    }
    return AttrResult::Unknown;
}

Size CBkImgbtnsized::CalcSize(std::optional<Size> box) {
    if (m_pos.count == 4 && box) {
        return PosSize(m_pos, box->cx, box->cy);
    }
    const Size text = CBkWindow::CalcSize(box);
    const Size skin = SkinSize();
    // Example: text 80x18 and skin 40x24 give 80x24; a skin height of 0 uses the text's 18.
    return {std::max(text.cx, skin.cx), skin.cy != 0 ? skin.cy : text.cy};
}

CBkImgbtnsized::Parts CBkImgbtnsized::PartsFor(const Rect& r) const {
    const int sub = SkinSize().cx;
    // Example: `left` unset and sub 30 give 15 per end; a set `left` is DPI-scaled first, and the
    // clamp keeps `right` from going negative.
    int left = m_left > 0 ? (IsDpiScaled() ? BkDpi::Scale(m_left) : m_left) : sub / 2;
    left = std::clamp(left, 0, sub);
    int right = sub - left;
    // A button narrower than its ends shows each end's outer part.
    if (left + right > r.Width()) {
        // Example: sub 30 split 15/15 on a 20-pixel button gives left 10, right 10 and an empty
        // middle; a negative width counts as 0.
        const int w = std::max(r.Width(), 0);
        left = std::min(left, w / 2);
        right = std::min(right, w - left);
    }
    Parts p;
    p.left = Rect{r.left, r.top, r.left + left, r.bottom};
    p.right = Rect{r.right - right, r.top, r.right, r.bottom};
    // The middle spans exactly the gap between the ends and is empty when they meet.
    p.middle = Rect{p.left.right, r.top, p.right.left, r.bottom};
    return p;
}

void CBkImgbtnsized::OnPaint(platform::DeviceContext& dc) {
    // Computed once so both ends and the middle use the same state's sub-image.
    const int state = CorrectedState();
    const int sub = SkinSize().cx;
    const Parts parts = PartsFor(m_rect);
    // Each end shows its edge of the whole sub-image: draw the sub-image at
    // its own width against that edge, cut to the end's part.
    auto drawEnd = [&](const Rect& part, int left) {
        // Restores the clip after each end; without it the right end would still be cut to the
        // left end's part.
        const platform::DcStateSaver saved(dc);
        ClipToRect(dc, part);
        DrawSkin(dc, Rect{left, m_rect.top, left + sub, m_rect.bottom}, state, m_alpha);
    };
    drawEnd(parts.left, m_rect.left);
    // Anchored so the sub-image's right edge meets the element's right edge, showing its last
    // `right` pixels.
    drawEnd(parts.right, m_rect.right - sub);
    if (!parts.middle.IsEmpty()) {
        DrawStretched(GetSkin(m_skinMid), dc, parts.middle, state, IsDpiScaled(), m_alpha);
    }
    // Base painting last, so the text sits over the picture.
    CBkWindow::OnPaint(dc);
}

}  // namespace zeph::ui
