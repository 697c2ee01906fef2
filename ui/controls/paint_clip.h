// Clipping to an element's rectangle that follows the device context's
// world transform, so an element that an animation moves, scales or turns
// keeps its content with it. UI thread only.
#pragma once

#include "platform/drawing/draw.h"

namespace zeph::ui {

// The bounding box of the rectangle after the transform.
platform::Rect TransformedBounds(const platform::Transform& t, const platform::Rect& r);

// Intersects the clip with the rectangle as the current transform places
// it (its bounding box when the transform turns it).
void ClipToRect(platform::DeviceContext& dc, const platform::Rect& rect);

}  // namespace zeph::ui
