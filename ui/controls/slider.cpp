// Sliders: values from the mouse and the wheel, and where their parts go.
#include "ui/controls/slider.h"

#include <algorithm>
#include <cmath>

#include "ui/bk_dpi.h"
#include "ui/bk_skin.h"
#include "ui/controls/control_notify.h"
#include "ui/notation.h"

namespace zeph::ui {

namespace {

// These sizes and colours are only used when the slider has no track or thumb skin.
constexpr int kTrackThickness = 4;
constexpr int kThumbDiameter = 14;
constexpr Colorref kTrackColor = platform::MakeColorref(0xC0, 0xC0, 0xC0);
constexpr Colorref kFillColor = platform::MakeColorref(0x1E, 0x88, 0xE5);

Point PointOf(platform::LParam lParam) {
    // Signed halves of the message parameter, so positions left of or above the origin come out
    // negative.
    return {platform::LoWordSigned(lParam), platform::HiWordSigned(lParam)};
}

// The value for x along the span, rounded to the nearest whole value.
int ValueAlong(const Rect& span, int x, int max) {
    // An empty span or a non-positive max gives 0. Otherwise, with the span's left at 10, width
    // 200 and max 100, x = 110 gives f = 0.5 and value 50. Points outside the span clamp to 0 or
    // max.
    if (span.Width() <= 0 || max <= 0) {
        return 0;
    }
    const double f = std::clamp(static_cast<double>(x - span.left) / span.Width(), 0.0, 1.0);
    return static_cast<int>(std::lround(f * max));
}

int PointAlong(const Rect& span, int value, int max) {
    if (max <= 0) {
        return span.left;
    }
    // The inverse of ValueAlong: value 50 of 100 on a span 200 wide at left 10 gives 110. The
    // value is clamped first, so the point stays within the span.
    return span.left + static_cast<int>(std::lround(static_cast<double>(span.Width()) *
                                                    std::clamp(value, 0, max) / max));
}

// Moves an element and everything inside it.
void OffsetTree(CBkWindow& e, int dx, int dy) {
    // The element and every descendant move by the same amount, so a container's children keep
    // their places inside it.
    e.SetRect(e.GetRect().Offset(dx, dy));
    if (e.IsContainer()) {
        for (const auto& child : static_cast<CBkDialog&>(e).Children()) {
            OffsetTree(*child, dx, dy);
        }
    }
}

}  // namespace

bool OfferSliderValue(CBkWindow& owner, int& value, int candidate, int lo, int hi) {
    const int old = value;
    // A candidate equal to the current value after clamping sends no notification at all.
    candidate = std::clamp(candidate, lo, hi);
    if (candidate == old) {
        return false;
    }
    SliderNotify changing;
    changing.code = kNotifySliderChanging;
    changing.itemId = static_cast<std::uint32_t>(owner.Id());
    changing.oldValue = old;
    changing.newValue = candidate;
    // The screen may rewrite newValue in the changing notification. Its answer is clamped again,
    // and an answer equal to the old value cancels the change.
    SendElementNotify(owner, changing);
    const int settled = std::clamp(changing.newValue, lo, hi);
    if (settled == old) {
        return false;
    }
    value = settled;
    // The value is stored and repainted before the changed notification, so handlers see the new
    // value.
    owner.NotifyInvalidate();
    SliderNotify changed;
    changed.code = kNotifySliderChanged;
    changed.itemId = static_cast<std::uint32_t>(owner.Id());
    changed.oldValue = old;
    changed.newValue = settled;
    SendElementNotify(owner, changed);
    return true;
}

// ----------------------------------------------------------------- slider

AttrResult BkSlider::SetAttribute(std::string_view name, std::string_view value, bool loading) {
    const AttrResult base = CBkWindow::SetAttribute(name, value, loading);
    if (base != AttrResult::Unknown) {
        return base;
    }
    if (name == "sliderpos") {
        // Values outside 0..100 are clamped, and no notification is sent.
        m_value = std::clamp(ParseInt(value), 0, 100);
        return AttrResult::Repaint;
    }
    if (name == "skinbg" || name == "skin") {
        (name == "skin" ? m_skin : m_skinBg) = value;
        return AttrResult::Repaint;
    }
    static constexpr IntMember<BkSlider> kMargins[] = {
        {"bgleftmargin", &BkSlider::m_marginLeft},
        {"bgrightmargin", &BkSlider::m_marginRight},
        {"bgtopmargin", &BkSlider::m_marginTop},
        {"bgbottommargin", &BkSlider::m_marginBottom},
    };
    // The four margins share one coordinate parser through the member table, and any of them only
    // needs a repaint.
    if (SetIntMember(*this, kMargins, name, value, &ParseCoordinate)) {
        return AttrResult::Repaint;
    }
    return AttrResult::Unknown;
}

Rect BkSlider::Track() const {
    // The track is the element inset by the four margins; values run along its width.
    return Rect{m_rect.left + m_marginLeft, m_rect.top + m_marginTop, m_rect.right - m_marginRight,
                m_rect.bottom - m_marginBottom};
}

int BkSlider::ValueAt(int x) const {
    return ValueAlong(Track(), x, 100);
}

Rect BkSlider::ThumbRect() const {
    Size size = GetSkinSize(GetSkin(m_skin));
    if (IsDpiScaled()) {
        size = {BkDpi::Scale(size.cx), BkDpi::Scale(size.cy)};
    }
    // Without a thumb skin size, a round thumb 14 pixels wide is used, shrunk to the element's
    // height when that is smaller.
    if (size.cx == 0 || size.cy == 0) {
        const int d = std::min(kThumbDiameter, m_rect.Height());
        size = {d, d};
    }
    const int x = PointAlong(Track(), m_value, 100);
    const int y = m_rect.top + (m_rect.Height() - size.cy) / 2;
    // The thumb is centred horizontally on the value's point and vertically in the element, so its
    // left is x - cx/2.
    return Rect::FromSize(x - size.cx / 2, y, size.cx, size.cy);
}

void BkSlider::OnPaint(platform::DeviceContext& dc) {
    const Rect track = Track();
    const Rect thumb = ThumbRect();
    const bool scaled = IsDpiScaled();
    const std::uint8_t opacity = Opacity();
    if (CBkSkinBase* bg = GetSkin(m_skinBg)) {
        DrawStretched(bg, dc, track, 0, scaled, opacity);
    } else {
        const int y = track.top + (track.Height() - kTrackThickness) / 2;
        const Rect line{track.left, y, track.right, y + kTrackThickness};
        dc.FillRectArgb(line, platform::ArgbFromColorref(kTrackColor, opacity));
        Rect filled = line;
        // The filled part ends at the thumb's centre, which equals the value's point because
        // thumb.left was computed as x - width/2.
        filled.right = thumb.left + thumb.Width() / 2;
        dc.FillRectArgb(filled, platform::ArgbFromColorref(kFillColor, opacity));
    }
    if (CBkSkinBase* skin = GetSkin(m_skin)) {
        // The thumb skin uses the corrected state, so hover and pressed pictures follow the
        // element's state.
        DrawStretched(skin, dc, thumb, CorrectedState(), scaled, opacity);
    } else {
        dc.RoundRect(thumb, thumb.Width() / 2.0, thumb.Height() / 2.0,
                     platform::Pen{platform::ArgbFromColorref(kTrackColor, opacity), 1},
                     platform::ArgbFromColorref(platform::MakeColorref(0xFF, 0xFF, 0xFF), opacity));
    }
    CBkWindow::OnPaint(dc);
}

platform::LResult BkSlider::ProcessMessage(std::uint32_t message, platform::WParam wParam,
                                           platform::LParam lParam) {
    // The base handles every message first. The mouse messages below then also move the value,
    // mark the message handled and return 0; any other message returns the base result.
    const platform::LResult result = CBkWindow::ProcessMessage(message, wParam, lParam);
    switch (message) {
        case platform::WM_LBUTTONDOWN:
            m_dragging = true;
            // A press jumps straight to the value under the pointer and starts the drag.
            OfferSliderValue(*this, m_value, ValueAt(PointOf(lParam).x), 0, 100);
            break;
        case platform::WM_MOUSEMOVE:
            // Moves only count while the drag is active and the left button is still held.
            if (m_dragging && (wParam & platform::MK_LBUTTON) != 0) {
                OfferSliderValue(*this, m_value, ValueAt(PointOf(lParam).x), 0, 100);
            }
            break;
        case platform::WM_LBUTTONUP:
        // Leaving the element ends the drag as a release does.
        case platform::WM_MOUSELEAVE:
            m_dragging = false;
            break;
        default:
            return result;
    }
    m_messageHandled = true;
    return 0;
}

// ----------------------------------------------------------- sliderviewex

AttrResult CBkSliderViewEx::SetAttribute(std::string_view name, std::string_view value,
                                         bool loading) {
    const AttrResult base = CBkDialog::SetAttribute(name, value, loading);
    if (base != AttrResult::Unknown) {
        return base;
    }
    if (name == "current_value") {
        // The three value attributes fall through to the clamp below, against the max as it stands
        // at that moment. A `current_value` read before a larger `max_value` is clamped to the
        // earlier max.
        m_value = ParseInt(value);
    } else if (name == "max_value") {
        m_max = std::max(0, ParseInt(value));
    } else if (name == "step_value") {
        // A step below 1 becomes 1, so the rounding in ValueAt never divides by zero.
        m_step = std::max(1, ParseInt(value));
    } else if (name == "enable_mousewhell") {
        // Any nonzero value enables the wheel. It changes no value, so nothing is re-placed.
        m_wheel = ParseInt(value);
        return AttrResult::Repaint;
    } else {
        return AttrResult::Unknown;
    }
    m_value = std::clamp(m_value, 0, m_max);
    // During loading the parts are placed later by OnPlacement.
    if (!loading) {
        PlaceParts();
    }
    return AttrResult::Repaint;
}

CBkWindow* CBkSliderViewEx::Child(std::size_t index) const {
    // A missing child gives null, so a slider with fewer than three children just lacks those
    // parts.
    return index < Children().size() ? Children()[index].get() : nullptr;
}

Rect CBkSliderViewEx::Track() const {
    const CBkWindow* track = Child(0);
    return track != nullptr ? track->GetRect() : InnerBox();
}

int CBkSliderViewEx::ValueAt(int x) const {
    const int v = ValueAlong(Track(), x, m_max);
    // Values between steps go to the nearest step.
    return std::clamp((v + m_step / 2) / m_step * m_step, 0, m_max);
}

void CBkSliderViewEx::OnPlacement(Point origin, int boxWidth, int boxHeight) {
    // The base places the children from their own positions first; PlaceParts then overrides the
    // fill's right edge and the thumb's horizontal place.
    CBkDialog::OnPlacement(origin, boxWidth, boxHeight);
    PlaceParts();
}

void CBkSliderViewEx::PlaceParts() {
    const Rect track = Track();
    const int x = PointAlong(track, m_value, m_max);
    if (CBkWindow* fill = Child(1)) {
        Rect r = fill->GetRect();
        // The fill keeps its left edge and never gets a negative width when the value's point lies
        // left of it.
        r.right = std::max(r.left, x);
        fill->SetRect(r);
        if (fill->IsContainer()) {
            // A fill that is a container re-places its own children for its new width.
            static_cast<CBkDialog*>(fill)->RepositionChildren();
        }
    }
    if (CBkWindow* thumb = Child(2)) {
        const Rect r = thumb->GetRect();
        // The whole thumb subtree moves horizontally so its centre lands on x; its vertical place
        // is kept.
        OffsetTree(*thumb, x - r.Width() / 2 - r.left, 0);
    }
    NotifyInvalidate();
}

ElementHandle CBkSliderViewEx::HitTest(Point point, bool onlyEnabled) {
    // Its parts are decoration: the slider takes the mouse itself.
    if (!m_rect.Contains(point) || (onlyEnabled && IsDisabledDeep())) {
        return 0;
    }
    // Inside the element, its own handle is returned instead of a child's, so every mouse message
    // reaches this slider.
    return m_handle;
}

void CBkSliderViewEx::Offer(int candidate) {
    // The parts only move when the offer actually changed the value.
    if (OfferSliderValue(*this, m_value, candidate, 0, m_max)) {
        PlaceParts();
    }
}

platform::LResult CBkSliderViewEx::ProcessMessage(std::uint32_t message, platform::WParam wParam,
                                                  platform::LParam lParam) {
    // As in BkSlider, the base sees each message first. Handled mouse messages return 0 and mark
    // the message handled; others return the base result.
    const platform::LResult result = CBkDialog::ProcessMessage(message, wParam, lParam);
    switch (message) {
        case platform::WM_LBUTTONDOWN:
            m_dragging = true;
            Offer(ValueAt(PointOf(lParam).x));
            break;
        case platform::WM_MOUSEMOVE:
            if (m_dragging && (wParam & platform::MK_LBUTTON) != 0) {
                Offer(ValueAt(PointOf(lParam).x));
            }
            break;
        case platform::WM_LBUTTONUP:
        case platform::WM_MOUSELEAVE:
            m_dragging = false;
            break;
        case platform::WM_MOUSEWHEEL: {
            if (m_wheel == 0) {
                return result;
            }
            // The wheel delta in the high word is divided into whole notches of 120. A delta of
            // 240 moves two steps, while 60 rounds to 0 and is ignored. Positive deltas raise the
            // value.
            const int notches = static_cast<std::int16_t>(platform::HiWord(wParam)) / 120;
            if (notches != 0) {
                Offer(m_value + notches * m_step);
            }
            break;
        }
        default:
            return result;
    }
    m_messageHandled = true;
    return 0;
}

}  // namespace zeph::ui
