// Pictures and picture buttons.
#include "ui/controls/image_wnd.h"

#include <algorithm>

#include "base/strings.h"
#include "ui/bk_skin.h"
#include "ui/controls/element_groups.h"
#include "ui/notation.h"
#include "ui/skin_kinds.h"

namespace zeph::ui {

namespace {

// Splits at commas and parses each piece: "8,4" gives {8, 4}, and a trailing comma as in "8," ends
// the loop with just {8}; empty text gives an empty list.
std::vector<int> ParseIntList(std::string_view text) {
    std::vector<int> out;
    while (!text.empty()) {
        const std::size_t comma = text.find(',');
        out.push_back(ParseCoordinate(text.substr(0, comma)));
        if (comma == std::string_view::npos) {
            break;
        }
        text.remove_prefix(comma + 1);
    }
    return out;
}

// A missing parameter falls back to the given value, which lets later parameters default to
// earlier ones.
int ParamOr(const std::vector<int>& params, std::size_t i, int fallback) {
    return i < params.size() ? params[i] : fallback;
}

// Scales every pixel by the mask's coverage (premultiplied, so all four
// channels).
void ApplyMask(platform::Bitmap& picture, const platform::Bitmap& mask) {
    for (int y = 0; y < picture.Height(); ++y) {
        std::uint32_t* row = picture.Row(y);
        const std::uint32_t* m = mask.Row(y);
        for (int x = 0; x < picture.Width(); ++x) {
            // Coverage is the mask's top byte; each channel becomes c * cover / 255 rounded to
            // nearest, e.g. 200 under coverage 128 becomes 100.
            const std::uint32_t cover = m[x] >> 24;
            std::uint32_t p = row[x];
            std::uint32_t out = 0;
            for (int shift = 0; shift < 32; shift += 8) {
                const std::uint32_t c = (p >> shift) & 0xFF;
                out |= ((c * cover + 127) / 255) << shift;
            }
            row[x] = out;
        }
    }
    // Pixels were written directly through the rows, so the bitmap is marked changed.
    picture.MarkDirty();
}

}  // namespace

// The element leaves its group by its host and handle, so Members stops listing it at once rather
// than at the next prune.
CBkImageWnd::~CBkImageWnd() {
    if (!m_group.empty()) {
        BkElementGroups::Leave(GroupKind::Image, m_container, m_group, m_handle);
    }
}

AttrResult CBkImageWnd::SetAttribute(std::string_view name, std::string_view value, bool loading) {
    const AttrResult base = CBkSkinPicture::SetAttribute(name, value, loading);
    if (base != AttrResult::Unknown) {
        return base;
    }
    // Every integer attribute in this table only repaints; none changes the size.
    static constexpr IntMember<CBkImageWnd> kInts[] = {
        {"ico_top", &CBkImageWnd::m_icoTop},
        {"caption_top", &CBkImageWnd::m_captionTop},
        {"cliptype", &CBkImageWnd::m_clipType},
        {"alpha", &CBkImageWnd::m_alphaPercent},
    };
    if (SetIntMember(*this, kInts, name, value)) {
        return AttrResult::Repaint;
    }
    if (name == "ico") {
        m_ico = value;
        return AttrResult::Repaint;
    }
    if (name == "mask") {
        m_mask = value;
        return AttrResult::Repaint;
    }
    if (name == "caption") {
        m_caption = Utf8ToUtf16(value);
        return AttrResult::Repaint;
    }
    if (name == "clipparam") {
        m_clipParam = ParseIntList(value);
        return AttrResult::Repaint;
    }
    if (name == "group") {
        // While loading, group changes are not registered; OnAttributesLoaded joins once with the
        // final name. At run time the old group is left before the new one is joined.
        if (!loading && !m_group.empty()) {
            BkElementGroups::Leave(GroupKind::Image, m_container, m_group, m_handle);
        }
        m_group = value;
        if (!loading) {
            BkElementGroups::Join(GroupKind::Image, m_container, m_group, m_handle);
        }
        return AttrResult::Repaint;
    }
    return AttrResult::Unknown;
}

void CBkImageWnd::OnAttributesLoaded() {
    // Join ignores an empty name, so an ungrouped image registers nothing.
    BkElementGroups::Join(GroupKind::Image, m_container, m_group, m_handle);
}

bool CBkImageWnd::GroupHasChecked() const {
    if (m_group.empty()) {
        return false;
    }
    // The element itself is among the members, so its own checked state counts.
    const auto members = BkElementGroups::Members(GroupKind::Image, m_container, m_group);
    return std::any_of(members.begin(), members.end(),
                       [](const CBkWindow* e) { return (e->State() & kStateChecked) != 0; });
}

Size CBkImageWnd::CalcSize(std::optional<Size> box) {
    // Unlike CBkSkinPicture, a four-value position is not special here: each non-zero picture
    // dimension overrides the common size.
    return PictureSized(CBkWindow::CalcSize(box));
}

void CBkImageWnd::OnPaint(platform::DeviceContext& dc) {
    // A plain picture always shows the `sub` sub-image, whatever its state.
    DrawPicture(dc, m_sub);
}

void CBkImageWnd::DrawPicture(platform::DeviceContext& dc, int state) {
    // Any `cliptype` outside 1 to 3 draws the plain skin over the rectangle.
    switch (m_clipType) {
        case kClipRoundRect:
        case kClipEllipse:
            DrawClipped(dc, state);
            return;
        case kClipThreeParts:
            DrawThreeParts(dc, state);
            return;
        default:
            DrawSkin(dc, m_rect, state, Opacity());
            return;
    }
}

void CBkImageWnd::DrawClipped(platform::DeviceContext& dc, int state) {
    CBkSkinBase* skin = Skin();
    const int w = m_rect.Width();
    const int h = m_rect.Height();
    // Nothing is drawn without a skin or when the rectangle is empty, which also keeps the mask
    // bitmap from having a zero size.
    if (skin == nullptr || w <= 0 || h <= 0) {
        return;
    }
    // The picture is drawn off-screen, cut by an anti-aliased mask and then
    // blended with the element's opacity and the `alpha` percentage.
    platform::Bitmap picture = SkinBitmap(state);
    platform::Bitmap mask(w, h);
    {
        platform::DeviceContext mdc(mask);
        if (m_clipType == kClipRoundRect) {
            // `clipparam` "8" gives radii 8 and 8, "8,4" gives 8 and 4; negative radii become 0.
            const int rx = std::max(0, ParamOr(m_clipParam, 0, 0));
            const int ry = std::max(0, ParamOr(m_clipParam, 1, rx));
            mdc.RoundRect(Rect{0, 0, w, h}, rx, ry, std::nullopt, 0xFFFFFFFF);
        } else {
            // The inset is clamped to half the shorter side: a 100 by 60 element with inset 50
            // gets 30, which leaves a zero-height ellipse.
            const int inset = std::clamp(ParamOr(m_clipParam, 0, 0), 0, std::min(w, h) / 2);
            const Rect r = Rect{0, 0, w, h}.Deflate(inset, inset);
            mdc.RoundRect(r, r.Width() / 2.0, r.Height() / 2.0, std::nullopt, 0xFFFFFFFF);
        }
    }
    ApplyMask(picture, mask);
    const int percent = std::clamp(m_alphaPercent, 0, 100);
    // Element opacity and `alpha` percent multiply: opacity 255 at 50% gives 127.
    dc.AlphaBlend(picture, Rect{0, 0, w, h}, m_rect,
                  static_cast<std::uint8_t>(Opacity() * percent / 100));
}

void CBkImageWnd::DrawThreeParts(platform::DeviceContext& dc, int state) {
    CBkSkinBase* skin = Skin();
    const Size size = GetSkinSize(skin);
    if (skin == nullptr || size.cx <= 0 || size.cy <= 0) {
        return;
    }
    // Only PNG skins report a sub-image count; any other skin is treated as a single sub-image.
    const auto* png = dynamic_cast<const CBkPngSkin*>(skin);
    // x0 is the chosen sub-image's left edge in the skin strip: its index times the sub-image
    // width.
    const int x0 = SubImageIndex(state, png != nullptr ? png->SubCount() : 1) * size.cx;
    // Both ends keep their width; the middle stretches.
    const int left = std::clamp(ParamOr(m_clipParam, 0, 0), 0, size.cx);
    // The right width defaults to the left one and is clamped to what the left leaves: sub-image
    // width 30 with `clipparam` "10" gives ends of 10 and a 10-pixel middle.
    const int right = std::clamp(ParamOr(m_clipParam, 1, left), 0, size.cx - left);
    const int percent = std::clamp(m_alphaPercent, 0, 100);
    const auto opacity = static_cast<std::uint8_t>(Opacity() * percent / 100);
    const Rect& r = m_rect;
    // In a rectangle narrower than both ends the ends shrink: 15 pixels wide with ends of 10 gives
    // 10 and 5 and an empty middle.
    const int dl = std::min(left, r.Width());
    const int dr = std::min(right, r.Width() - dl);
    skin->DrawPart(dc, Rect::FromSize(x0, 0, left, size.cy),
                   Rect{r.left, r.top, r.left + dl, r.bottom}, opacity);
    skin->DrawPart(dc, Rect{x0 + left, 0, x0 + size.cx - right, size.cy},
                   Rect{r.left + dl, r.top, r.right - dr, r.bottom}, opacity);
    skin->DrawPart(dc, Rect{x0 + size.cx - right, 0, x0 + size.cx, size.cy},
                   Rect{r.right - dr, r.top, r.right, r.bottom}, opacity);
}

// ------------------------------------------------------------ image button

int CBkImageBtnWnd::ButtonState() const {
    // Once any member of the group is checked, the grouped mapping replaces the corrected state
    // for every member, the checked one included.
    if (GroupHasChecked()) {
        if (m_state & (kStateChecked | kStatePushed)) {
            return 2;
        }
        return (m_state & kStateHover) ? 1 : 0;
    }
    return CorrectedState();
}

bool CBkImageBtnWnd::NeedsRedrawOnStateChange(std::uint32_t oldState) const {
    // Every state change repaints, since the sub-image, mask and caption all depend on state bits.
    return oldState != m_state;
}

void CBkImageBtnWnd::OnPaint(platform::DeviceContext& dc) {
    // The saver undoes the text look set for this state once the button is drawn.
    platform::DcStateSaver saver(dc);
    SelectStateTextLook(dc);
    DrawPicture(dc, ButtonState());

    const std::uint8_t opacity = Opacity();
    if (CBkSkinBase* ico = m_ico.empty() ? nullptr : GetSkin(m_ico)) {
        const Size s = GetSkinSize(ico);
        const int x = m_rect.left + (m_rect.Width() - s.cx) / 2;
        // The icon is always centred horizontally; `ico_top` of 1 or more fixes its top, otherwise
        // it is centred vertically.
        const int y =
            m_icoTop >= 1 ? m_rect.top + m_icoTop : m_rect.top + (m_rect.Height() - s.cy) / 2;
        DrawNatural(ico, dc, Rect::FromSize(x, y, s.cx, s.cy), 0, opacity);
    }
    // The mask is stretched over everything drawn before, with sub-image 0, only while the button
    // is neither checked nor hovered.
    if ((m_state & (kStateChecked | kStateHover)) == 0 && !m_mask.empty()) {
        DrawStretched(GetSkin(m_mask), dc, m_rect, 0, IsDpiScaled(), opacity);
    }
    // A fully transparent button draws no caption.
    if (!m_caption.empty() && opacity != 0) {
        Rect measure{0, 0, 32767, 32767};
        // The caption is measured on one line in a box large enough that its size is not limited.
        dc.DrawText(m_caption, measure, platform::dt::kSingleLine | platform::dt::kCalcRect);
        Rect r{m_rect.left, m_rect.top + m_captionTop, m_rect.right,
               m_rect.top + m_captionTop + measure.Height()};
        if (measure.Width() > r.Width()) {
            // A caption wider than the button spills out equally on both sides.
            const int extra = measure.Width() - r.Width();
            r.left -= extra / 2;
            r.right += extra - extra / 2;
        }
        dc.DrawText(m_caption, r, platform::dt::kCenter | platform::dt::kSingleLine);
    }
}

platform::LResult CBkImageBtnWnd::ProcessMessage(std::uint32_t message, platform::WParam wParam,
                                                 platform::LParam lParam) {
    // The base handles the message first; the group toggle then runs on the state it leaves.
    const platform::LResult result = CBkImageWnd::ProcessMessage(message, wParam, lParam);
    // Only a left-button release on a grouped button toggles; ungrouped buttons keep the base
    // behaviour.
    if (message == platform::WM_LBUTTONUP && !m_group.empty()) {
        if (m_state & kStateChecked) {
            // Clicking the checked button unchecks it, leaving the group with none checked.
            ModifyState(0, kStateChecked);
            // Every member may change its mapping now that none is checked.
            for (CBkWindow* member :
                 BkElementGroups::Members(GroupKind::Image, m_container, m_group)) {
                member->NotifyInvalidate();
            }
        } else {
            // CheckOnly repaints only members whose state changed, so every member is repainted
            // afterwards for its new sub-image mapping.
            BkElementGroups::CheckOnly(GroupKind::Image, m_container, m_group, this);
            for (CBkWindow* member :
                 BkElementGroups::Members(GroupKind::Image, m_container, m_group)) {
                member->NotifyInvalidate();
            }
        }
        // The release is marked handled after the group toggle.
        m_messageHandled = true;
    }
    return result;
}

}  // namespace zeph::ui
