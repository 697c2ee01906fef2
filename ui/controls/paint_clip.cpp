// Clipping under a world transform.
#include "ui/controls/paint_clip.h"

#include <algorithm>
#include <cmath>

namespace zeph::ui {

// Maps the four corners and takes their minimum and maximum; floor and ceil round outward, so the
// box covers every pixel the transformed rectangle touches. Example: a scale of 1.5 maps {0,0,3,3}
// to {0,0,4.5,4.5}, which is returned as {0,0,5,5}.
platform::Rect TransformedBounds(const platform::Transform& t, const platform::Rect& r) {
    if (t.IsIdentity()) {
        return r;
    }
    // `first` seeds the bounds from the first corner, so these zero start values never enter the
    // result.
    double minX = 0, minY = 0, maxX = 0, maxY = 0;
    bool first = true;
    for (const platform::Point p :
         {platform::Point{r.left, r.top}, platform::Point{r.right, r.top},
          platform::Point{r.left, r.bottom}, platform::Point{r.right, r.bottom}}) {
        const double x = t.m11 * p.x + t.m21 * p.y + t.dx;
        const double y = t.m12 * p.x + t.m22 * p.y + t.dy;
        minX = first ? x : std::min(minX, x);
        maxX = first ? x : std::max(maxX, x);
        minY = first ? y : std::min(minY, y);
        maxY = first ? y : std::max(maxY, y);
        first = false;
    }
    return {static_cast<int>(std::floor(minX)), static_cast<int>(std::floor(minY)),
            static_cast<int>(std::ceil(maxX)), static_cast<int>(std::ceil(maxY))};
}

// The clip can only shrink. Under a rotation the box is axis-aligned and covers more than the
// turned rectangle.
void ClipToRect(platform::DeviceContext& dc, const platform::Rect& rect) {
    dc.IntersectClip(TransformedBounds(dc.WorldTransform(), rect));
}

}  // namespace zeph::ui
