// The value source of one animation track: an easing curve with its start,
// change and duration, and a current time. UI thread (or any one thread).
#pragma once

#include <memory>

#include "ui/anim/ease_tween.h"

namespace zeph::ui {

class IAnimateData {
  public:
    virtual ~IAnimateData() = default;
    // Sets the curve over [0, duration] from `start` to `start + change` and
    // goes back to time 0.
    virtual void SetParams(float duration, float start, float change) = 0;
    // Moves the time by `delta`, kept inside [0, duration].
    virtual void Advance(float delta) = 0;
    virtual float CurrentTime() const = 0;
    virtual float CurrentValue() const = 0;
};

// An IAnimateData over one easing curve.
class KEaseTweenSimpleAnimateData : public IAnimateData {
  public:
    explicit KEaseTweenSimpleAnimateData(ease_tween::Curve curve) : m_curve(curve) {}

    void SetParams(float duration, float start, float change) override;
    void Advance(float delta) override;
    float CurrentTime() const override { return m_time; }
    float CurrentValue() const override;

  private:
    ease_tween::Curve m_curve;
    float m_duration = 1;
    float m_start = 0;
    float m_change = 0;
    float m_time = 0;
};

// The data for an easing type number (Linear for numbers outside 1-40).
std::unique_ptr<IAnimateData> MakeAnimateData(int easingType);

}  // namespace zeph::ui
