// Check boxes and radio buttons.
#include "ui/controls/check_box.h"

#include <algorithm>

#include "ui/bk_dpi.h"
#include "ui/bk_skin.h"
#include "ui/bk_style.h"
#include "ui/controls/element_groups.h"

namespace zeph::ui {

namespace {

// Text-mode flags this file adjusts; EffectiveTextMode clears the first and sets the others on top
// of the class's mode.
constexpr std::uint32_t kDtBottom = 0x08;
constexpr std::uint32_t kDtVCenter = 0x04;
constexpr std::uint32_t kDtCenter = 0x01;

// Colours of the plain box drawn when no skin is loaded.
constexpr Colorref kPlainFrame = platform::MakeColorref(0x70, 0x70, 0x70);
constexpr Colorref kPlainHover = platform::MakeColorref(0x12, 0x9C, 0xFF);
constexpr Colorref kPlainMark = platform::MakeColorref(0x33, 0x33, 0x33);

// Disabled takes priority over hover.
platform::Argb PlainFrameColor(const CBkWindow& e) {
    if (e.IsDisabledDeep()) {
        return platform::ArgbFromColorref(platform::MakeColorref(0xCC, 0xCC, 0xCC));
    }
    return platform::ArgbFromColorref((e.State() & kStateHover) ? kPlainHover : kPlainFrame);
}

}  // namespace

// -------------------------------------------------------------- shared part

AttrResult CBkCheckBase::SetAttribute(std::string_view name, std::string_view value, bool loading) {
    const AttrResult base = CBkWindow::SetAttribute(name, value, loading);
    if (base != AttrResult::Unknown) {
        return base;
    }
    if (name == "check") {
        // Any non-zero `check` sets the checked bit and 0 clears it, so "2" also checks.
        ModifyState(ParseInt(value) != 0 ? kStateChecked : 0,
                    ParseInt(value) != 0 ? 0 : kStateChecked);
        return AttrResult::Repaint;
    }
    if (name == "skin") {
        m_skin = value;
        return AttrResult::Repaint;
    }
    if (name == "skin_check") {
        m_skinCheck = value;
        return AttrResult::Repaint;
    }
    if (name == "text_spacing") {
        // Layout rather than Repaint, because the spacing changes the element's width.
        m_textSpacing = ParseCoordinate(value);
        return AttrResult::Layout;
    }
    return AttrResult::Unknown;
}

Size CBkCheckBase::BoxSize() const {
    // A height of 0 makes the box square: width 13 and height 0 give 13x13, then both sides are
    // scaled when the element is DPI-scaled.
    Size s{m_boxWidth, m_boxHeight > 0 ? m_boxHeight : m_boxWidth};
    if (IsDpiScaled()) {
        s = {BkDpi::Scale(s.cx), BkDpi::Scale(s.cy)};
    }
    return s;
}

Rect CBkCheckBase::BoxRect() const {
    const Size s = BoxSize();
    // Example: an element 20 high with a 13-high box puts the box top 3 pixels down, since
    // (20-13)/2 rounds down.
    return Rect::FromSize(m_rect.left, m_rect.top + (m_rect.Height() - s.cy) / 2, s.cx, s.cy);
}

Rect CBkCheckBase::TextRect() const {
    const BkStyle& style = Style();
    Rect r = m_rect.Deflate(style.xMargin, style.yMargin);
    // The text starts at least `text_spacing` past the box, or further if the class's margin
    // already reaches beyond that.
    r.left = std::max(r.left, BoxRect().right + m_textSpacing);
    return r;
}

std::uint32_t CBkCheckBase::EffectiveTextMode(std::uint32_t classMode) const {
    // The bottom flag is dropped because it conflicts with vertical centring.
    return (classMode & ~kDtBottom) | kDtVCenter;
}

Size CBkCheckBase::CalcSize(std::optional<Size> box) {
    if (m_pos.count == 4 && box) {
        return CBkWindow::CalcSize(box);
    }
    const Size text = ContentSize(box);
    const Size b = BoxSize();
    // Example: box 13, spacing 4, text 50 wide gives 67; with no text the width is just the box's
    // 13, with no spacing added.
    const int width = b.cx + (m_text.empty() ? 0 : m_textSpacing + text.cx);
    return {width, std::max(b.cy, text.cy)};
}

void CBkCheckBase::DrawBox(platform::DeviceContext& dc, const Rect& box) {
    // The skin follows the checked bit; if it is missing or not loaded, the subclass draws its
    // plain box instead.
    CBkSkinBase* skin = GetSkin(IsChecked() ? m_skinCheck : m_skin);
    if (skin != nullptr && skin->IsLoaded()) {
        DrawStretched(skin, dc, box, CorrectedState(), IsDpiScaled(), Opacity());
    } else {
        DrawPlainBox(dc, box);
    }
}

void CBkCheckBase::OnPaint(platform::DeviceContext& dc) {
    DrawBox(dc, BoxRect());
    DrawElementText(dc);
}

bool CBkCheckBase::NeedsRedrawOnStateChange(std::uint32_t oldState) const {
    return oldState != m_state;
}

platform::LResult CBkCheckBase::ProcessMessage(std::uint32_t message, platform::WParam wParam,
                                               platform::LParam lParam) {
    // The base handles the message first; a left release then counts as a click only inside the
    // element, so releasing after dragging off it does nothing, and signed words keep coordinates
    // left of or above the origin negative.
    const platform::LResult result = CBkWindow::ProcessMessage(message, wParam, lParam);
    if (message == platform::WM_LBUTTONUP &&
        m_rect.Contains({platform::LoWordSigned(lParam), platform::HiWordSigned(lParam)})) {
        OnClicked();
        m_messageHandled = true;
    }
    return result;
}

// --------------------------------------------------------------- check box

AttrResult CBkCheckBox::SetAttribute(std::string_view name, std::string_view value, bool loading) {
    const AttrResult base = CBkCheckBase::SetAttribute(name, value, loading);
    if (base != AttrResult::Unknown) {
        return base;
    }
    if (name == "checkbox_size") {
        m_boxWidth = ParseCoordinate(value);
        return AttrResult::Layout;
    }
    if (name == "checkbox_sizeH") {
        m_boxHeight = ParseCoordinate(value);
        return AttrResult::Layout;
    }
    if (name == "unique_id") {
        m_uniqueId = ParseInt(value);
        return AttrResult::Repaint;
    }
    return AttrResult::Unknown;
}

void CBkCheckBox::OnClicked() {
    // Toggles the checked bit by adding it when clear and removing it when set, then repaints.
    ModifyState(IsChecked() ? 0 : kStateChecked, IsChecked() ? kStateChecked : 0);
    NotifyInvalidate();
}

void CBkCheckBox::DrawPlainBox(platform::DeviceContext& dc, const Rect& box) {
    dc.FillRect(box, platform::MakeColorref(255, 255, 255));
    dc.FrameRect(box, platform::Pen{PlainFrameColor(*this), 1});
    if (IsChecked()) {
        const int w = box.Width();
        const int h = box.Height();
        // Example: in a 13x13 box the mark runs from (3,6) to (5,8) to (right-3, 3), relative to
        // the box's left and top.
        const Point mark[] = {{box.left + w / 4, box.top + h / 2},
                              {box.left + w * 2 / 5, box.top + h * 3 / 4 - 1},
                              {box.right - w / 4, box.top + h / 4}};
        dc.Polyline(mark, platform::Pen{platform::ArgbFromColorref(kPlainMark), 2});
    }
}

// ------------------------------------------------------------ radio button

CBkRadioBox::~CBkRadioBox() {
    // Leaves the radio group this element joined in OnAttributesLoaded or on a later `group`
    // change.
    BkElementGroups::Leave(GroupKind::Radio, m_container, m_group, m_handle);
}

AttrResult CBkRadioBox::SetAttribute(std::string_view name, std::string_view value, bool loading) {
    const AttrResult base = CBkCheckBase::SetAttribute(name, value, loading);
    if (base != AttrResult::Unknown) {
        return base;
    }
    if (name == "radiobox_size") {
        m_boxWidth = ParseCoordinate(value);
        return AttrResult::Layout;
    }
    if (name == "group") {
        // While loading, the group is only recorded and joined in OnAttributesLoaded; afterwards
        // the old group is left before the new one is joined, so the element is in one group at a
        // time.
        if (!loading) {
            BkElementGroups::Leave(GroupKind::Radio, m_container, m_group, m_handle);
        }
        m_group = value;
        if (!loading) {
            BkElementGroups::Join(GroupKind::Radio, m_container, m_group, m_handle);
        }
        return AttrResult::Repaint;
    }
    return AttrResult::Unknown;
}

void CBkRadioBox::OnAttributesLoaded() {
    BkElementGroups::Join(GroupKind::Radio, m_container, m_group, m_handle);
}

void CBkRadioBox::OnClicked() {
    // Without a group a click only checks this element; clicking one that is already checked
    // changes nothing and never unchecks it.
    if (m_group.empty()) {
        if (!IsChecked()) {
            ModifyState(kStateChecked, 0);
            NotifyInvalidate();
        }
        return;
    }
    // With a group, this element is handed to CheckOnly for its container and group.
    BkElementGroups::CheckOnly(GroupKind::Radio, m_container, m_group, this);
}

void CBkRadioBox::DrawPlainBox(platform::DeviceContext& dc, const Rect& box) {
    const double rx = box.Width() / 2.0;
    const double ry = box.Height() / 2.0;
    // Radii of half the width and height make the outline an ellipse.
    dc.RoundRect(box, rx, ry, platform::Pen{PlainFrameColor(*this), 1}, 0xFFFFFFFF);
    if (IsChecked()) {
        // Example: a 13x13 box is inset by 4 on each axis for the dot.
        const Rect dot = box.Deflate(box.Width() / 4 + 1, box.Height() / 4 + 1);
        dc.RoundRect(dot, dot.Width() / 2.0, dot.Height() / 2.0, std::nullopt,
                     platform::ArgbFromColorref(kPlainMark));
    }
}

// ----------------------------------------------------- self-defined radio

Size CBkSelfDefineRadioBox::CalcSize(std::optional<Size> box) {
    // Skips the box-plus-text sizing of CBkCheckBase, because the picture fills the element.
    return CBkWindow::CalcSize(box);
}

Rect CBkSelfDefineRadioBox::TextRect() const {
    // The text uses the whole element instead of starting after a box.
    return CBkWindow::TextRect();
}

std::uint32_t CBkSelfDefineRadioBox::EffectiveTextMode(std::uint32_t classMode) const {
    // Also centred horizontally, on top of the base's vertical centring.
    return (classMode & ~kDtBottom) | kDtVCenter | kDtCenter;
}

void CBkSelfDefineRadioBox::OnPaint(platform::DeviceContext& dc) {
    // The box is the entire element.
    DrawBox(dc, m_rect);
    DrawElementText(dc);
}

}  // namespace zeph::ui
