// The strip of sub-images that picture and bitmap skins share, and the
// picture skins over PNG and JPEG images: sub-image choice, nine-grid
// stretching, natural-size drawing, DPI-scaled copies.
#include <cmath>

#include "base/ini.h"
#include "base/strings.h"
#include "ui/bk_dpi.h"
#include "ui/skin_kinds.h"
#include "ui/system_access.h"

namespace zeph::ui {

namespace {

// Multiplies two opacities on a 0-255 scale, rounding down. 255 keeps the other value unchanged,
// and 128 with 128 gives 64.
std::uint8_t Combine(std::uint8_t a, std::uint8_t b) {
    return static_cast<std::uint8_t>(a * b / 255);
}

// One alpha-blended piece; empty sources or destinations draw nothing.
void Piece(platform::DeviceContext& dc, const platform::Bitmap& bmp, int sx, int sy, int sw, int sh,
           int dx, int dy, int dw, int dh, std::uint8_t opacity) {
    // The callers' margin arithmetic yields negative sizes when margins exceed the rectangle or
    // the picture; such pieces also draw nothing.
    if (sw <= 0 || sh <= 0 || dw <= 0 || dh <= 0) {
        return;
    }
    dc.AlphaBlend(bmp, Rect::FromSize(sx, sy, sw, sh), Rect::FromSize(dx, dy, dw, dh), opacity,
                  platform::Interpolation::Nearest);
}

// A piece drawn at most 1:1: the source is limited to the destination's
// size, so a smaller destination cuts the picture and a larger one
// stretches it.
void LimitedPiece(platform::DeviceContext& dc, const platform::Bitmap& bmp, Rect src, Rect dst,
                  std::uint8_t opacity) {
    // E.g. a 30x10 source into a 20x40 destination uses the source's first 20 columns, drawn 1:1
    // across, and stretches its 10 rows to 40.
    src.right = src.left + std::min(src.Width(), dst.Width());
    src.bottom = src.top + std::min(src.Height(), dst.Height());
    Piece(dc, bmp, src.left, src.top, src.Width(), src.Height(), dst.left, dst.top, dst.Width(),
          dst.Height(), opacity);
}

}  // namespace

// Every integer attribute, src included, is read as a coordinate and returns Layout. A nonzero
// flip sets fliptype 4, while flip 0 leaves any earlier fliptype in place.
AttrResult CBkPngSkin::SetAttribute(std::string_view name, std::string_view value, bool) {
    struct Field {
        std::string_view name;
        int CBkPngSkin::*field;
    };
    static constexpr Field kFields[] = {
        {"src", &CBkPngSkin::m_src},
        {"subwidth", &CBkPngSkin::m_subWidth},
        {"left", &CBkPngSkin::m_left},
        {"top", &CBkPngSkin::m_top},
        {"margin_left", &CBkPngSkin::m_marginLeft},
        {"margin_right", &CBkPngSkin::m_marginRight},
        {"margin_top", &CBkPngSkin::m_marginTop},
        {"margin_bottom", &CBkPngSkin::m_marginBottom},
        {"fliptype", &CBkPngSkin::m_flipType},
        {"middle_tile", &CBkPngSkin::m_middleTile},
    };
    for (const auto& f : kFields) {
        if (name == f.name) {
            this->*f.field = ParseCoordinate(value);
            return AttrResult::Layout;
        }
    }
    if (name == "flip") {
        if (ParseInt(value) != 0) {
            m_flipType = 4;
        }
        return AttrResult::Layout;
    }
    return AttrResult::Unknown;
}

// Takes the picture from this kind's pool, so skins with the same src share one decoded bitmap.
// Returns false when the pool has none.
bool CBkPngSkin::LoadImage() {
    m_image = Pool().Get(m_src);
    return m_image != nullptr;
}

// Counts the whole sub-images that fit in the strip, and counts 1 for a strip narrower than one
// sub-image. E.g. a 100-wide strip with subwidth 30 gives 3, and the last 10 columns go unused.
int CBkStripSkin::SubCount() const {
    const platform::Bitmap* strip = Strip();
    if (m_subWidth <= 0 || strip == nullptr) {
        return 1;
    }
    return std::max(1, strip->Width() / m_subWidth);
}

// Returns one sub-image's width (or the whole strip's without subwidth) and the strip's height. An
// unloaded picture has size 0x0.
Size CBkStripSkin::GetSkinSize() const {
    const platform::Bitmap* strip = Strip();
    if (strip == nullptr) {
        return {};
    }
    return {m_subWidth > 0 ? m_subWidth : strip->Width(), strip->Height()};
}

// The low three bits of fliptype select the transform passed to RotatedFlipped, and 0 draws the
// pooled image itself. The transformed copy is made on first use and kept in m_flipped.
const platform::Bitmap* CBkPngSkin::Picture() {
    if (!m_image) {
        return nullptr;
    }
    const int type = m_flipType & 7;
    if (type == 0) {
        return m_image.get();
    }
    if (!m_flipped) {
        m_flipped = m_image->RotatedFlipped(type);
    }
    return &*m_flipped;
}

// Nine-grid stretch of the state's sub-image: corners are drawn at their margin sizes, edge strips
// are stretched along one axis and the middle along both. left and top shift the source within the
// sub-image. The left and middle columns add left, but the right column is measured back from the
// sub-image's right edge.
void CBkPngSkin::DrawStretched(platform::DeviceContext& dc, const Rect& rect, int state,
                               bool dpiScaled, std::uint8_t opacity) {
    const platform::Bitmap* bmp = Picture();
    if (bmp == nullptr) {
        return;
    }
    // Scales the caller's opacity by the kind's own. E.g. 200 with an own opacity of 128 gives
    // 100.
    opacity = Combine(opacity, OwnOpacity());
    const int n = SubCount();
    const int e = SubImageIndex(state, n);
    int left = m_left;
    int top = m_top;
    int l = m_marginLeft;
    int r = m_marginRight;
    int t = m_marginTop;
    int b = m_marginBottom;
    // With DPI scaling on and a factor other than 1, a copy scaled strip by strip is cached and
    // rebuilt only when the factor changes. Offsets and margins are scaled by the same factor and
    // truncated, so a margin of 5 at 1.5 becomes 7.
    if (dpiScaled && BkDpi::IsActive() && BkDpi::Factor() != 1.0) {
        const double f = BkDpi::Factor();
        if (!m_scaled || m_scaledFactor != f) {
            m_scaled = bmp->ScaledStrips(f, n);
            m_scaledFactor = f;
        }
        bmp = &*m_scaled;
        for (int* v : {&left, &top, &l, &r, &t, &b}) {
            *v = static_cast<int>(*v * f);
        }
    }
    // v is the sub-image width taken from the bitmap actually drawn, scaled or not, and x0 is the
    // left edge of the chosen sub-image.
    const int v = bmp->Width() / n;
    const int height = bmp->Height();
    const int x0 = e * v;
    const int a = rect.left;
    const int bt = rect.top;
    const int c = rect.right;
    const int d = rect.bottom;

    if (l > 0) {
        if (t > 0) {
            Piece(dc, *bmp, x0 + left, top, l, t, a, bt, l, t, opacity);
        }
        if (b > 0) {
            Piece(dc, *bmp, x0 + left, height - b, l, b, a, d - b, l, b, opacity);
        }
        // The left edge strip between the top and bottom margins, stretched vertically; its source
        // height also leaves out the top offset.
        Piece(dc, *bmp, x0 + left, t + top, l, height - top - b - t, a, bt + t, l, d - bt - b - t,
              opacity);
    }
    if (r > 0) {
        const int p = v * (e + 1) - r;
        if (t > 0) {
            Piece(dc, *bmp, p, top, r, t, c - r, bt, r, t, opacity);
        }
        if (b > 0) {
            Piece(dc, *bmp, p, height - b, r, b, c - r, d - b, r, b, opacity);
        }
        Piece(dc, *bmp, p, t + top, r, height - top - b - t, c - r, bt + t, r, d - bt - b - t,
              opacity);
    }
    // The middle widths of destination and source. E.g. a 100-wide rectangle with margins 10 and
    // 10 gives w 80, and a 40-wide sub-image with left 0 gives s 20, stretched to 80.
    const int w = c - a - r - l;
    const int s = v - left - r - l;
    if (t > 0) {
        Piece(dc, *bmp, x0 + left + l, top, s, t, a + l, bt, w, t, opacity);
    }
    if (b > 0) {
        Piece(dc, *bmp, x0 + left + l, height - b, s, b, a + l, d - b, w, b, opacity);
    }
    Piece(dc, *bmp, x0 + left + l, t + top, s, height - top - b - t, a + l, bt + t, w,
          d - bt - b - t, opacity);
}

// With subwidth, one sub-image is drawn the way the strip draws it. Otherwise the picture is
// pieced by its margins. Left and right margins give end pieces pinned to the rectangle's edges.
// Without them, a top or bottom margin gives a full-width strip there instead. The middle is cut
// or stretched through LimitedPiece, or tiled when middle_tile is set and there is no top or
// bottom margin.
void CBkPngSkin::DrawNatural(platform::DeviceContext& dc, const Rect& rect, int state,
                             std::uint8_t opacity) {
    const platform::Bitmap* bmp = Picture();
    if (bmp == nullptr) {
        return;
    }
    if (m_subWidth > 0) {
        CBkStripSkin::DrawNatural(dc, rect, state, opacity);
        return;
    }
    opacity = Combine(opacity, OwnOpacity());
    const int iw = bmp->Width();
    const int ih = bmp->Height();
    const int a = rect.left;
    const int b = rect.top;
    const int w = rect.Width();
    const int h = rect.Height();
    const int ml = m_marginLeft;
    const int mr = m_marginRight;
    const int mt = m_marginTop;
    const int mb = m_marginBottom;
    // Pieces without top or bottom margins are at most the picture's height, so a taller rectangle
    // stays unfilled below them.
    const int rowHeight = std::min(h, ih);

    if (ml > 0) {
        LimitedPiece(dc, *bmp, Rect::FromSize(0, 0, ml, rowHeight),
                     Rect::FromSize(a, b, ml, rowHeight), opacity);
    } else if (mt > 0) {
        LimitedPiece(dc, *bmp, Rect::FromSize(0, 0, iw, mt), Rect::FromSize(a, b, w, mt), opacity);
    }

    if (mt > 0 || mb > 0) {
        LimitedPiece(dc, *bmp, Rect::FromSize(ml, mt, iw - ml - mr, ih - mt - mb),
                     Rect::FromSize(a + ml, b + mt, w - ml - mr, h - mt - mb), opacity);
    } else if (m_middleTile != 0) {
        const int tile = iw - ml - mr;
        int end = a + w - mr;
        int x = a + ml;
        // The clip is consulted only under an identity world transform. x advances by whole tiles
        // so that copies stay aligned to the rectangle's left. E.g. tile 16, x 10 and clip.left 50
        // move x by 32 to 42.
        if (tile > 0 && dc.WorldTransform().IsIdentity()) {
            // Only the copies that can show: a narrow tile over a wide
            // rectangle would otherwise mean a great many draws.
            const Rect clip = dc.ClipBox();
            if (clip.left > x) {
                x += (clip.left - x) / tile * tile;
            }
            end = std::min(end, clip.right);
        }
        for (; tile > 0 && x < end; x += tile) {
            // The last copy is cut at the right margin's edge.
            const int part = std::min(tile, a + w - mr - x);
            Piece(dc, *bmp, ml, 0, part, rowHeight, x, b, part, rowHeight, opacity);
        }
    } else {
        LimitedPiece(dc, *bmp, Rect::FromSize(ml, 0, iw - ml - mr, rowHeight),
                     Rect::FromSize(a + ml, b, w - ml - mr, rowHeight), opacity);
    }

    if (mr > 0) {
        LimitedPiece(dc, *bmp, Rect::FromSize(iw - mr, 0, mr, rowHeight),
                     Rect::FromSize(rect.right - mr, b, mr, rowHeight), opacity);
    } else if (mb > 0) {
        LimitedPiece(dc, *bmp, Rect::FromSize(0, ih - mb, iw, mb),
                     Rect::FromSize(a, rect.bottom - mb, w, mb), opacity);
    }
}

// Returns the state's rectangle in the picture as drawn: the whole picture without subwidth,
// otherwise the column SubImageIndex picks out of SubCount. E.g. subwidth 30 and index 2 give x
// 60..90 at full height.
Rect CBkStripSkin::SubImage(int state) {
    const platform::Bitmap* bmp = Picture();
    if (bmp == nullptr) {
        return {};
    }
    if (m_subWidth <= 0) {
        return {0, 0, bmp->Width(), bmp->Height()};
    }
    const int e = SubImageIndex(state, SubCount());
    return Rect::FromSize(e * m_subWidth, 0, m_subWidth, bmp->Height());
}

// Draws the sub-image 1:1 at the rectangle's top-left, whatever the rectangle's size.
void CBkStripSkin::DrawNatural(platform::DeviceContext& dc, const Rect& rect, int state,
                               std::uint8_t opacity) {
    if (const platform::Bitmap* bmp = Picture()) {
        const Rect src = SubImage(state);
        Piece(dc, *bmp, src.left, src.top, src.Width(), src.Height(), rect.left, rect.top,
              src.Width(), src.Height(), Combine(opacity, OwnOpacity()));
    }
}

// Maps the given source rectangle of the picture as drawn onto dest, scaled to fit.
void CBkStripSkin::DrawPart(platform::DeviceContext& dc, const Rect& source, const Rect& dest,
                            std::uint8_t opacity) {
    if (const platform::Bitmap* bmp = Picture()) {
        Piece(dc, *bmp, source.left, source.top, source.Width(), source.Height(), dest.left,
              dest.top, dest.Width(), dest.Height(), Combine(opacity, OwnOpacity()));
    }
}

// Accepts only the placement and sub-image attributes. fliptype, flip and middle_tile return
// Unknown, so JPEG skins are never transformed or tiled.
AttrResult CBkJpgSkin::SetAttribute(std::string_view name, std::string_view value, bool loading) {
    static constexpr std::string_view kKnown[] = {"src",        "subwidth",     "left",
                                                  "top",        "margin_left",  "margin_right",
                                                  "margin_top", "margin_bottom"};
    for (auto known : kKnown) {
        if (name == known) {
            return CBkPngSkin::SetAttribute(name, value, loading);
        }
    }
    return AttrResult::Unknown;
}

// Adds file, alpha and extern_alpha_key. alpha is clamped, so 300 reads as 255. fliptype is
// refused, but flip still reaches the base class and can set fliptype 4.
AttrResult CBkNormalPngSkin::SetAttribute(std::string_view name, std::string_view value,
                                          bool loading) {
    if (name == "file") {
        m_file = value;
        return AttrResult::Layout;
    }
    if (name == "alpha") {
        m_alpha = std::clamp(ParseInt(value), 0, 255);
        return AttrResult::Repaint;
    }
    if (name == "extern_alpha_key") {
        m_externAlphaKey = value;
        return AttrResult::Repaint;
    }
    if (name == "fliptype") {
        return AttrResult::Unknown;
    }
    return CBkPngSkin::SetAttribute(name, value, loading);
}

// Opacity is settled here rather than in SetAttribute. It is alpha, or with an extern key that
// section's alpha from the settings file (255 when the file or the value is missing), clamped to
// 0..255. Without file the picture comes from the pool; with one it is read from disk into a
// bitmap of its own, outside any pool.
bool CBkNormalPngSkin::LoadImage() {
    m_opacity = static_cast<std::uint8_t>(m_alpha);
    if (!m_externAlphaKey.empty()) {
        // The suite's skin settings may dim a picture without new markup.
        const std::u16string path = ProgramFolder() + u"data\\skin\\skincfg.ini";
        int alpha = 255;
        if (auto bytes = ReadFileBytes(path)) {
            const IniDocument ini = IniDocument::ParseBytes(*bytes, kCodePageGbk);
            alpha = ini.GetInt(Utf8ToUtf16(m_externAlphaKey), u"alpha", 255);
        }
        m_opacity = static_cast<std::uint8_t>(std::clamp(alpha, 0, 255));
    }
    if (m_file.empty()) {
        return CBkPngSkin::LoadImage();
    }
    std::u16string path = Utf8ToUtf16(m_file);
    // A path counts as absolute when a colon is its second character or when it starts with a
    // backslash; any other path, such as skin\a.png, is joined to the program folder.
    const bool absolute = (path.size() >= 2 && path[1] == u':') || path.starts_with(u"\\");
    if (!absolute) {
        path = ProgramFolder() + path;
    }
    auto bitmap = ReadPictureFile(path);
    if (!bitmap) {
        return false;
    }
    m_image = std::make_shared<const platform::Bitmap>(std::move(*bitmap));
    return true;
}

}  // namespace zeph::ui
