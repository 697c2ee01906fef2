// Making the picture of a window effect.
#include "ui/anim/effect_picture.h"

#include "ui/anim/effect_frames.h"

namespace zeph::ui::effect {

// The source's rectangle placed at (kPictureMargin, kPictureMargin) and clipped to the picture's
// bounds. A source larger than the room left after the margin keeps only its visible part, and an
// empty result means none of it fits.
platform::Rect PictureArea(const platform::Bitmap& source, platform::Size size) {
    return platform::Rect::FromSize(kPictureMargin, kPictureMargin, source.Width(), source.Height())
        .Intersect({0, 0, size.cx, size.cy});
}

platform::Bitmap MakeEffectPicture(const platform::Bitmap& source, platform::Size size) {
    platform::Bitmap picture(size.cx, size.cy);
    const platform::Rect area = PictureArea(source, size);
    if (!area.IsEmpty()) {
        platform::DeviceContext dc(picture);
        // Copies the source's top-left part, of the clipped area's size, to the area's corner. A
        // clipped source therefore loses its right and bottom edges, never its left and top.
        dc.Blit(source, {0, 0, area.Width(), area.Height()}, area.TopLeft());
    }
    return picture;
}

void CutCornerStaircase(platform::Bitmap& picture, const platform::Rect& area) {
    // Clipping first keeps every row and column written below inside the bitmap.
    const platform::Rect r = area.Intersect({0, 0, picture.Width(), picture.Height()});
    if (r.IsEmpty()) {
        return;
    }
    // Row 0 clears 3 pixels at each end, row 1 two and row 2 one, on the top rows and mirrored on
    // the bottom rows. Small areas cap both counts: in a 2x2 area every step clears all four
    // pixels.
    for (int row = 0; row < 3 && row < r.Height(); ++row) {
        const int count = std::min(3 - row, r.Width());
        for (const int y : {r.top + row, r.bottom - 1 - row}) {
            std::uint32_t* line = picture.Row(y);
            for (int i = 0; i < count; ++i) {
                line[r.left + i] = 0;
                line[r.right - 1 - i] = 0;
            }
        }
    }
    // The rows were written directly, so the bitmap is marked as changed.
    picture.MarkDirty();
}

void DrawSkinFrame(CBkSkinBase* skin, platform::DeviceContext& dc, const platform::Rect& outer) {
    const platform::Size s = GetSkinSize(skin);
    // A 22-pixel-wide skin gives b = (22 - 2) / 2 = 10, which leaves a 2-pixel middle strip for
    // the edges to stretch.
    const int b = (s.cx - 2) / 2;
    // Nothing is drawn when the skin cannot give corners, for example a width of 3 gives b = 0, or
    // when its height cannot hold two corners.
    if (skin == nullptr || b <= 0 || s.cy < 2 * b || outer.IsEmpty()) {
        return;
    }
    const int midW = s.cx - 2 * b;
    const int midH = s.cy - 2 * b;
    const int l = outer.left;
    const int t = outer.top;
    const int r = outer.right;
    const int bt = outer.bottom;
    using platform::Rect;
    struct Piece {
        Rect source;
        Rect dest;
    };
    // The four corners come first at their own size. Then come the top and bottom edges stretched
    // across `outer`, then the left and right edges stretched down it.
    const Piece pieces[] = {
        {Rect::FromSize(0, 0, b, b), {l, t, l + b, t + b}},
        {Rect::FromSize(s.cx - b, 0, b, b), {r - b, t, r, t + b}},
        {Rect::FromSize(0, s.cy - b, b, b), {l, bt - b, l + b, bt}},
        {Rect::FromSize(s.cx - b, s.cy - b, b, b), {r - b, bt - b, r, bt}},
        {Rect::FromSize(b, 0, midW, b), {l + b, t, r - b, t + b}},
        {Rect::FromSize(b, s.cy - b, midW, b), {l + b, bt - b, r - b, bt}},
        {Rect::FromSize(0, b, b, midH), {l, t + b, l + b, bt - b}},
        {Rect::FromSize(s.cx - b, b, b, midH), {r - b, t + b, r, bt - b}},
    };
    for (const Piece& p : pieces) {
        // Skips pieces with nothing to copy or nowhere to go, such as the edges when `outer` is no
        // bigger than two corners.
        if (!p.source.IsEmpty() && !p.dest.IsEmpty()) {
            skin->DrawPart(dc, p.source, p.dest, 255);
        }
    }
}

}  // namespace zeph::ui::effect
