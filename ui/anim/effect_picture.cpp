// Making the picture of a window effect.
#include "ui/anim/effect_picture.h"

#include "ui/anim/effect_frames.h"

namespace zeph::ui::effect {

platform::Rect PictureArea(const platform::Bitmap& source, platform::Size size) {
    return platform::Rect::FromSize(kPictureMargin, kPictureMargin, source.Width(), source.Height())
        .Intersect({0, 0, size.cx, size.cy});
}

platform::Bitmap MakeEffectPicture(const platform::Bitmap& source, platform::Size size) {
    platform::Bitmap picture(size.cx, size.cy);
    const platform::Rect area = PictureArea(source, size);
    if (!area.IsEmpty()) {
        platform::DeviceContext dc(picture);
        dc.Blit(source, {0, 0, area.Width(), area.Height()}, area.TopLeft());
    }
    return picture;
}

void CutCornerStaircase(platform::Bitmap& picture, const platform::Rect& area) {
    const platform::Rect r = area.Intersect({0, 0, picture.Width(), picture.Height()});
    if (r.IsEmpty()) {
        return;
    }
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
    picture.MarkDirty();
}

}  // namespace zeph::ui::effect
