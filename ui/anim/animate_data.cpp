// Easing curves behind the track interface.
#include "ui/anim/animate_data.h"

#include <algorithm>

namespace zeph::ui {

void KEaseTweenSimpleAnimateData::SetParams(float duration, float start, float change) {
    m_duration = duration;
    m_start = start;
    m_change = change;
    m_time = 0;
}

void KEaseTweenSimpleAnimateData::Advance(float delta) {
    // Outside [0, d] some curves leave their range (Circ takes a square root
    // of a negative number).
    m_time = std::clamp(m_time + delta, 0.0f, std::max(m_duration, 0.0f));
}

float KEaseTweenSimpleAnimateData::CurrentValue() const {
    if (m_duration <= 0) {
        return m_start + m_change;
    }
    return m_curve(m_time, m_start, m_change, m_duration);
}

std::unique_ptr<IAnimateData> MakeAnimateData(int easingType) {
    return std::make_unique<KEaseTweenSimpleAnimateData>(ease_tween::CurveOf(easingType));
}

}  // namespace zeph::ui
