// Element animations: a timing (delay, duration, easing) and one track per
// animated value, stepped by the milliseconds that passed. The kinds move a
// rectangle (x, y), scale it about its centre (scale) or give an opacity
// (alpha). UI thread.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "platform/drawing/draw_geometry.h"
#include "ui/anim/animate_data.h"

namespace zeph::ui {

struct AnimationTrack {
    float from = 0;
    float to = 0;
    float current = 0;
    float previous = 0;
    // The change of one frame at 60 frames per second; smaller changes are
    // not worth a new value (and a repaint).
    float maxStep = 0;
    std::unique_ptr<IAnimateData> easing;
};

class CBKAnimateBase {
  public:
    virtual ~CBKAnimateBase();
    CBKAnimateBase(const CBKAnimateBase&) = delete;
    CBKAnimateBase& operator=(const CBKAnimateBase&) = delete;

    // Takes an animation text (animation_text.h). A text that does not parse
    // leaves the animation unparsed: it never runs and keeps no tracks.
    bool Parse(std::string_view text);
    // Advances by the milliseconds since the last step.
    void Step(float ms);
    // Back to the start: elapsed 0, every track at its start value.
    void Reset();

    bool IsParsed() const { return m_parsed; }
    // Past its delay (and not empty); stays true after the end.
    bool IsRunning() const;
    bool IsFinished() const;
    // Some track's value moved in the last step.
    bool HasChanged() const;

    float Duration() const { return m_duration; }
    float Delay() const { return m_delay; }
    float Elapsed() const { return m_elapsed; }
    int EasingType() const { return m_easing; }
    // The key's track, nullptr when the text gave it no value.
    const AnimationTrack* Track(std::string_view key) const;
    // The key's current value, or `fallback` without a track.
    float Value(std::string_view key, float fallback) const;

  protected:
    // `keyList`: the kind's keys separated by ":"; a literal.
    explicit CBKAnimateBase(std::string_view keyList) : m_keyList(keyList) {}

  private:
    std::string_view m_keyList;
    bool m_parsed = false;
    float m_duration = 0;
    float m_delay = 0;
    float m_elapsed = 0;
    std::map<std::string, AnimationTrack, std::less<>> m_tracks;
    int m_easing = 0;
};

// Keys "x" and "y": moves the rectangle.
class CBKTransformAnimate : public CBKAnimateBase {
  public:
    CBKTransformAnimate() : CBKAnimateBase("x:y") {}
    platform::Point Offset() const;
    platform::Rect Apply(const platform::Rect& rect) const;
};

// Key "scale": scales the rectangle about its centre (1 = unchanged).
class CBKScaleAnimate : public CBKAnimateBase {
  public:
    CBKScaleAnimate() : CBKAnimateBase("scale") {}
    float Scale() const;
    platform::Rect Apply(const platform::Rect& rect) const;
};

// Key "alpha": an opacity 0-255.
class CBKAlphaAnimate : public CBKAnimateBase {
  public:
    CBKAlphaAnimate() : CBKAnimateBase("alpha") {}
    std::uint8_t Opacity() const;
};

}  // namespace zeph::ui
