// Parses arbitrary animation texts for each animation kind, steps what
// parsed through its whole run and applies it to a rectangle.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "ui/anim/bk_animate.h"

namespace {

void Run(zeph::ui::CBKAnimateBase& animation, std::string_view text) {
    if (!animation.Parse(text)) {
        return;
    }
    // Uneven steps past the end, the way timer ticks arrive.
    const float end = animation.Delay() + animation.Duration();
    const float step = std::max(end / 7, 1.0f);
    for (int i = 0; i < 12; ++i) {
        animation.Step(step * static_cast<float>(i % 3 + 1) / 2);
    }
    animation.HasChanged();
    animation.Reset();
    animation.Step(end);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace zeph::ui;
    namespace platform = zeph::platform;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const platform::Rect rect{10, 20, 110, 80};

    CBKTransformAnimate transform;
    Run(transform, text);
    const platform::Rect moved = transform.Apply(rect);
    if (moved.Width() != rect.Width() || moved.Height() != rect.Height()) {
        std::abort();
    }

    CBKScaleAnimate scale;
    Run(scale, text);
    const platform::Rect scaled = scale.Apply(rect);
    if (scaled.Width() < 0 || scaled.Height() < 0) {
        std::abort();
    }

    CBKAlphaAnimate alpha;
    Run(alpha, text);
    (void)alpha.Opacity();
    return 0;
}
