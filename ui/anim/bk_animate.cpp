// Element animations: parsing, stepping and applying.
#include "ui/anim/bk_animate.h"

#include <algorithm>
#include <cmath>

#include "ui/anim/animation_text.h"
#include "ui/notation.h"

namespace zeph::ui {

namespace {

// One frame lasts 1000 / 60 ms; Parse uses this to turn a duration into a frame count, from which
// each track's per-frame change follows.
constexpr float kFramesPerSecond = 60;

// Values become pixels only inside the range markup coordinates keep to, so
// that no conversion overflows.
// A value that overflowed to no number at all (a change too large for single
// precision) counts as 0.
int ToPixels(float value) {
    const float limit = static_cast<float>(kMaxCoordinate);
    if (std::isnan(value)) {
        return 0;
    }
    // The clamp comes before std::lround, so the long it returns already lies in the coordinate
    // range and the cast to int cannot overflow; halves round away from zero, 2.5 to 3 and -2.5 to
    // -3.
    return static_cast<int>(std::lround(std::clamp(value, -limit, limit)));
}

}  // namespace

CBKAnimateBase::~CBKAnimateBase() = default;

bool CBKAnimateBase::Parse(std::string_view text) {
    // State is cleared before parsing, so a failed parse also drops the tracks and time of the
    // previous text.
    m_parsed = false;
    m_tracks.clear();
    m_elapsed = 0;
    const auto parsed = ParseAnimationText(text, m_keyList);
    if (!parsed) {
        return false;
    }
    m_delay = parsed->delay;
    m_duration = parsed->duration;
    m_easing = parsed->easing;
    for (const AnimationTrackText& t : parsed->tracks) {
        AnimationTrack track;
        track.from = t.from;
        track.to = t.to;
        track.current = track.previous = t.from;
        // A zero duration leaves maxStep at 0, so any difference at all lets Step take a new
        // value.
        if (m_duration != 0) {
            // For 0 to 100 over 500 ms: 500 * 60 / 1000 = 30 frames, so maxStep = 100 / 30, about
            // 3.33.
            track.maxStep = std::fabs(t.to - t.from) / (m_duration * kFramesPerSecond / 1000);
        }
        // The curve runs over the fraction of the duration, 0 to 1.
        track.easing = MakeAnimateData(m_easing);
        track.easing->SetParams(1, t.from, t.to - t.from);
        // A key given twice in the text keeps only its later track.
        m_tracks.insert_or_assign(t.key, std::move(track));
    }
    m_parsed = true;
    return true;
}

void CBKAnimateBase::Step(float ms) {
    if (!m_parsed) {
        return;
    }
    m_elapsed += ms;
    float f = 0;
    // f stays 0 until the delay has passed. With delay 100, duration 400 and elapsed 300, f = 200
    // / 400 = 0.5.
    if (m_elapsed > m_delay) {
        f = m_duration > 0 ? std::min((m_elapsed - m_delay) / m_duration, 1.0f) : 1.0f;
    }
    for (auto& [key, track] : m_tracks) {
        track.previous = track.current;
        const float linear = track.from + (track.to - track.from) * f;
        // The last step always lands on the curve's end, even when the
        // value is within one frame's change of it.
        if (std::fabs(linear - track.current) > track.maxStep || f >= 1) {
            // The curve moves by the gap between f and its own time, so steps skipped as too small
            // are caught up in one advance.
            track.easing->Advance(f - track.easing->CurrentTime());
            track.current = track.easing->CurrentValue();
        }
    }
}

void CBKAnimateBase::Reset() {
    m_elapsed = 0;
    for (auto& [key, track] : m_tracks) {
        track.current = track.previous = track.from;
        // Moving back by the curve's own time returns it to time 0; m_parsed is kept, so the
        // animation can run again.
        track.easing->Advance(-track.easing->CurrentTime());
    }
}

bool CBKAnimateBase::IsRunning() const {
    // A zero-duration animation never counts as running, though Step takes it straight to its end.
    return m_parsed && m_duration != 0 && m_delay <= m_elapsed;
}

bool CBKAnimateBase::IsFinished() const {
    // Delay 100 and duration 400 finish once elapsed reaches 500; with no delay or duration it is
    // finished at once.
    return m_parsed && m_delay + m_duration <= m_elapsed;
}

bool CBKAnimateBase::HasChanged() const {
    return std::any_of(m_tracks.begin(), m_tracks.end(),
                       [](const auto& kv) { return kv.second.current != kv.second.previous; });
}

const AnimationTrack* CBKAnimateBase::Track(std::string_view key) const {
    const auto it = m_tracks.find(key);
    return it == m_tracks.end() ? nullptr : &it->second;
}

float CBKAnimateBase::Value(std::string_view key, float fallback) const {
    const AnimationTrack* track = Track(key);
    return track != nullptr ? track->current : fallback;
}

platform::Point CBKTransformAnimate::Offset() const {
    return {ToPixels(Value("x", 0)), ToPixels(Value("y", 0))};
}

platform::Rect CBKTransformAnimate::Apply(const platform::Rect& rect) const {
    const platform::Point d = Offset();
    return rect.Offset(d.x, d.y);
}

float CBKScaleAnimate::Scale() const {
    const float value = Value("scale", 1);
    return std::isnan(value) ? 1.0f : std::max(value, 0.0f);
}

// Scale 0.5 on width 100 gives w = 50, and left moves in by (100 - 50) / 2 = 25; scale 1.5 gives w
// = 150 and left moves out by 25.
platform::Rect CBKScaleAnimate::Apply(const platform::Rect& rect) const {
    const float s = Scale();
    const int w = ToPixels(static_cast<float>(rect.Width()) * s);
    const int h = ToPixels(static_cast<float>(rect.Height()) * s);
    const int left = rect.left + (rect.Width() - w) / 2;
    const int top = rect.top + (rect.Height() - h) / 2;
    return platform::Rect::FromSize(left, top, w, h);
}

std::uint8_t CBKAlphaAnimate::Opacity() const {
    const float value = Value("alpha", 255);
    if (std::isnan(value)) {
        return 255;
    }
    // Without an alpha track the element stays fully opaque.
    return static_cast<std::uint8_t>(std::lround(std::clamp(value, 0.0f, 255.0f)));
}

}  // namespace zeph::ui
