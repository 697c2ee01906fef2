// Affine transforms of elements: one applied about a point, two composed,
// and the pixel bounds of a transformed rectangle (for repaint areas). Any
// thread: pure functions.
#pragma once

#include <algorithm>
#include <cmath>

#include "platform/drawing/draw.h"

namespace zeph::ui {

// `first`, then `then`.
inline platform::Transform Compose(const platform::Transform& first,
                                   const platform::Transform& then) {
    platform::Transform t;
    t.m11 = then.m11 * first.m11 + then.m21 * first.m12;
    t.m21 = then.m11 * first.m21 + then.m21 * first.m22;
    t.dx = then.m11 * first.dx + then.m21 * first.dy + then.dx;
    t.m12 = then.m12 * first.m11 + then.m22 * first.m12;
    t.m22 = then.m12 * first.m21 + then.m22 * first.m22;
    t.dy = then.m12 * first.dx + then.m22 * first.dy + then.dy;
    return t;
}

// The transform acting about `origin` instead of about (0, 0).
inline platform::Transform AboutPoint(const platform::Transform& t, platform::Point origin) {
    platform::Transform out = t;
    out.dx += origin.x - (t.m11 * origin.x + t.m21 * origin.y);
    out.dy += origin.y - (t.m12 * origin.x + t.m22 * origin.y);
    return out;
}

// The smallest whole-pixel rectangle holding the transformed rectangle.
inline platform::Rect MapBounds(const platform::Transform& t, const platform::Rect& r) {
    if (r.IsEmpty() || t.IsIdentity()) {
        return r;
    }
    const double xs[] = {double(r.left), double(r.right)};
    const double ys[] = {double(r.top), double(r.bottom)};
    double minX = HUGE_VAL, minY = HUGE_VAL, maxX = -HUGE_VAL, maxY = -HUGE_VAL;
    for (double x : xs) {
        for (double y : ys) {
            const double tx = t.m11 * x + t.m21 * y + t.dx;
            const double ty = t.m12 * x + t.m22 * y + t.dy;
            minX = std::min(minX, tx);
            maxX = std::max(maxX, tx);
            minY = std::min(minY, ty);
            maxY = std::max(maxY, ty);
        }
    }
    return {static_cast<int>(std::floor(minX)), static_cast<int>(std::floor(minY)),
            static_cast<int>(std::ceil(maxX)), static_cast<int>(std::ceil(maxY))};
}

}  // namespace zeph::ui
