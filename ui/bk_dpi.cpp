// The DPI provider.
#include "ui/bk_dpi.h"

#include <cmath>

#include "platform/windows/window.h"

namespace zeph::ui {

namespace {

struct State {
    bool decided = false;
    std::optional<double> factor;
};

// A function-local static, made on first use.
State& TheState() {
    static State state;
    return state;
}

// The scale is read once. A scale within 0.01 of 1, e.g. 1.005, counts as no scaling. A SetFactor
// call made before the first use replaces the platform value.
const std::optional<double>& Current() {
    State& s = TheState();
    if (!s.decided) {
        s.decided = true;
        // A scale of 1 is no scaling at all.
        auto scale = platform::GetDisplayScale();
        if (scale && std::abs(*scale - 1.0) > 0.01) {
            s.factor = scale;
        }
    }
    return s.factor;
}

}  // namespace

void BkDpi::SetFactor(std::optional<double> factor) {
    TheState().decided = true;
    TheState().factor = factor;
}

bool BkDpi::IsActive() {
    return Current().has_value();
}

double BkDpi::Factor() {
    return Current().value_or(1.0);
}

// Rounds half away from zero: factor 1.5 and value 7 give 10.5, which becomes 11.
int BkDpi::Scale(int value) {
    if (!IsActive()) {
        return value;
    }
    return static_cast<int>(std::lround(value * Factor()));
}

}  // namespace zeph::ui
