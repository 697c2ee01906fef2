// The picture a window effect shows: the screen's back buffer inside a
// transparent margin, optionally with cut corners and a shadow skin in the
// margin. UI thread (skins).
#pragma once

#include "platform/drawing/draw.h"
#include "ui/bk_skin.h"

namespace zeph::ui::effect {

// A transparent picture of `size` with `source` drawn at (margin, margin)
// at its own size.
platform::Bitmap MakeEffectPicture(const platform::Bitmap& source, platform::Size size);
// Where MakeEffectPicture puts the source.
platform::Rect PictureArea(const platform::Bitmap& source, platform::Size size);
// Makes the corners of `area` transparent: 3, 2 and 1 pixels on the three
// rows nearest each corner.
void CutCornerStaircase(platform::Bitmap& picture, const platform::Rect& area);

// Draws a frame skin cut in eight: the corners as b x b squares with
// b = (skin width - 2) / 2 at the corners of `outer`, the edges stretched
// between them. Nothing for a missing or empty skin.
void DrawSkinFrame(CBkSkinBase* skin, platform::DeviceContext& dc, const platform::Rect& outer);

}  // namespace zeph::ui::effect
