// Exact regions for window shapes: a rounded rectangle, and the pixels of a
// picture that are opaque enough to be shown where no per-pixel alpha is.
#pragma once

#include <cstdint>

#include "platform/drawing/draw.h"
#include "platform/drawing/draw_geometry.h"

namespace zeph::platform {

// The rectangle with its corners rounded by quarter ellipses of
// ellipseWidth × ellipseHeight (the CreateRoundRectRgn shape, rounded to whole
// pixels; a corner pixel always goes once the ellipse is 2 × 2 or larger).
Region RoundRectRegion(const Rect& rect, int ellipseWidth, int ellipseHeight);

// The pixels whose alpha is at least minAlpha, in picture coordinates. Rows
// with the same spans share one rectangle.
Region OpaqueRegion(const Bitmap& picture, std::uint8_t minAlpha = 0x80);

// Makes every pixel outside the region (bitmap coordinates) transparent.
void ClearOutside(Bitmap& bitmap, const Region& region);

}  // namespace zeph::platform
