// Picture elements over skins.
#include "ui/controls/images.h"

#include <algorithm>
#include <cmath>

#include "ui/controls/paint_clip.h"
#include "ui/notation.h"

namespace zeph::ui {

namespace {

// Tiling stops being worth it long before this many tiles; beyond it the
// picture is stretched instead, so a 1-pixel tile cannot stall painting.
constexpr long long kMaxTiles = 4096;

// Ties an attribute name to the integer it sets and the result reported when it is set.
struct IntField {
    std::string_view name;
    int* field;
    AttrResult result;
};

// Sets the named integer field; Unknown when no field has the name.
AttrResult SetInt(std::initializer_list<IntField> fields, std::string_view name,
                  std::string_view value) {
    // The first field with the name wins; the value is parsed as a coordinate.
    for (const IntField& f : fields) {
        if (name == f.name) {
            *f.field = ParseCoordinate(value);
            return f.result;
        }
    }
    return AttrResult::Unknown;
}

std::uint8_t Combine(int a, int b) {
    // Both alphas are clamped to 0 to 255 and multiplied: 128 and 255 give 128, 128 and 128 give
    // 64.
    return static_cast<std::uint8_t>(std::clamp(a, 0, 255) * std::clamp(b, 0, 255) / 255);
}

}  // namespace

// Reading points as x' = m11 x + m21 y + dx and y' = m12 x + m22 y + dy, the result applies r
// first and then w.
platform::Transform Compose(const platform::Transform& w, const platform::Transform& r) {
    platform::Transform m;
    m.m11 = w.m11 * r.m11 + w.m21 * r.m12;
    m.m12 = w.m12 * r.m11 + w.m22 * r.m12;
    m.m21 = w.m11 * r.m21 + w.m21 * r.m22;
    m.m22 = w.m12 * r.m21 + w.m22 * r.m22;
    m.dx = w.m11 * r.dx + w.m21 * r.dy + w.dx;
    m.dy = w.m12 * r.dx + w.m22 * r.dy + w.dy;
    return m;
}

platform::Transform Rotation(double degrees, Point centre) {
    const double a = degrees * M_PI / 180.0;
    const double c = std::cos(a);
    const double s = std::sin(a);
    platform::Transform t;
    t.m11 = c;
    t.m12 = s;
    t.m21 = -s;
    t.m22 = c;
    // The offsets keep the centre in place; at 90 degrees the point one to the right of the centre
    // goes to one below it.
    t.dx = centre.x - (c * centre.x - s * centre.y);
    t.dy = centre.y - (s * centre.x + c * centre.y);
    return t;
}

// ------------------------------------------------------------ skin picture

AttrResult CBkSkinPicture::SetAttribute(std::string_view name, std::string_view value,
                                        bool loading) {
    const AttrResult base = CBkSkinnedWnd::SetAttribute(name, value, loading);
    if (base != AttrResult::Unknown) {
        return base;
    }
    if (name == "sub") {
        // The sub-image index is stored as parsed.
        m_sub = ParseInt(value);
        return AttrResult::Repaint;
    }
    return AttrResult::Unknown;
}

Size CBkSkinPicture::PictureSized(Size size) const {
    const Size picture = PictureSize();
    // Only non-zero dimensions override, so a skin without a size keeps the given one.
    if (picture.cx != 0) {
        size.cx = picture.cx;
    }
    if (picture.cy != 0) {
        size.cy = picture.cy;
    }
    return size;
}

Size CBkSkinPicture::CalcSize(std::optional<Size> box) {
    // A four-value position wins over the picture's size.
    if (m_pos.count == 4 && box) {
        return PosSize(m_pos, box->cx, box->cy);
    }
    return PictureSized(CBkWindow::CalcSize(box));
}

// ------------------------------------------------------------------ imgbg

AttrResult CBkImageBg::SetAttribute(std::string_view name, std::string_view value, bool loading) {
    const AttrResult base = CBkSkinPicture::SetAttribute(name, value, loading);
    if (base != AttrResult::Unknown) {
        return base;
    }
    return SetInt({{"fill", &m_fill, AttrResult::Repaint},
                   {"cx", &m_cx, AttrResult::Layout},
                   {"cy", &m_cy, AttrResult::Layout}},
                  name, value);
}

Size CBkImageBg::PictureSize() const {
    const Size own = CBkSkinPicture::PictureSize();
    // `cx` and `cy` override the skin's size only when positive; zero or negative keep it.
    return {m_cx > 0 ? m_cx : own.cx, m_cy > 0 ? m_cy : own.cy};
}

void CBkImageBg::OnPaint(platform::DeviceContext& dc) {
    const Size tile = PictureSize();
    // Tiles are counted by ceiling division in long long: 100 by 50 with 10-pixel tiles is 50
    // tiles and is tiled, while a 1-pixel tile over 100 by 100 is 10,000 and is stretched.
    const bool tiled = m_fill != 0 && tile.cx > 0 && tile.cy > 0 &&
                       static_cast<long long>((m_rect.Width() + tile.cx - 1) / tile.cx) *
                               ((m_rect.Height() + tile.cy - 1) / tile.cy) <=
                           kMaxTiles;
    if (!tiled) {
        // Without `fill` or a usable tile, the sub-image is stretched over the whole rectangle.
        DrawSkin(dc, m_rect, m_sub, m_alpha);
    } else {
        const platform::DcStateSaver saved(dc);
        // The clip cuts the last row and column of tiles where they overhang the rectangle.
        ClipToRect(dc, m_rect);
        for (int y = m_rect.top; y < m_rect.bottom; y += tile.cy) {
            for (int x = m_rect.left; x < m_rect.right; x += tile.cx) {
                DrawSkin(dc, Rect::FromSize(x, y, tile.cx, tile.cy), m_sub, m_alpha);
            }
        }
    }
    CBkWindow::OnPaint(dc);
}

// -------------------------------------------------------------- scrollimg

AttrResult CBkImageScroll::SetAttribute(std::string_view name, std::string_view value,
                                        bool loading) {
    const AttrResult base = CBkSkinPicture::SetAttribute(name, value, loading);
    if (base != AttrResult::Unknown) {
        return base;
    }
    return SetInt({{"hscroll", &m_hScroll, AttrResult::Repaint},
                   {"vscroll", &m_vScroll, AttrResult::Repaint},
                   {"hpos", &m_hPos, AttrResult::Repaint},
                   {"vpos", &m_vPos, AttrResult::Repaint},
                   {"cx", &m_cx, AttrResult::Layout},
                   {"cy", &m_cy, AttrResult::Layout}},
                  name, value);
}

Size CBkImageScroll::PictureSize() const {
    const Size own = CBkSkinPicture::PictureSize();
    return {m_cx > 0 ? m_cx : own.cx, m_cy > 0 ? m_cy : own.cy};
}

Point CBkImageScroll::ScrollOffset() const {
    const Size picture = PictureSize();
    // The position is kept within the picture: 300 wide in a 100 view allows 0 to 200, so 250
    // becomes 200, and a picture narrower than the view gives 0.
    auto clamp = [](int pos, int extent, int view) {
        return std::clamp(pos, 0, std::max(0, extent - view));
    };
    return {m_hScroll != 0 ? clamp(m_hPos, picture.cx, m_rect.Width()) : 0,
            m_vScroll != 0 ? clamp(m_vPos, picture.cy, m_rect.Height()) : 0};
}

void CBkImageScroll::OnPaint(platform::DeviceContext& dc) {
    const Size picture = PictureSize();
    const Point offset = ScrollOffset();
    {
        const platform::DcStateSaver saved(dc);
        ClipToRect(dc, m_rect);
        // The picture is drawn at its own size, shifted back by the offset and clipped to the
        // element.
        DrawSkin(
            dc,
            Rect::FromSize(m_rect.left - offset.x, m_rect.top - offset.y, picture.cx, picture.cy),
            m_sub, m_alpha);
    }
    CBkWindow::OnPaint(dc);
}

// ---------------------------------------------------------------- imggray

AttrResult CBkImgGray::SetAttribute(std::string_view name, std::string_view value, bool loading) {
    const AttrResult base = CBkSkinPicture::SetAttribute(name, value, loading);
    if (base != AttrResult::Unknown) {
        return base;
    }
    return SetInt({{"gray", &m_gray, AttrResult::Repaint}}, name, value);
}

void CBkImgGray::OnPaint(platform::DeviceContext& dc) {
    // Without `gray`, or with an empty rectangle, the skin is drawn as is.
    if (m_gray == 0 || m_rect.IsEmpty()) {
        DrawSkin(dc, m_rect, m_sub, m_alpha);
        CBkWindow::OnPaint(dc);
        return;
    }
    platform::Bitmap picture = SkinBitmap(m_sub);
    // Luma of premultiplied pixels is premultiplied luma, so alpha stays.
    for (int y = 0; y < picture.Height(); ++y) {
        std::uint32_t* row = picture.Row(y);
        for (int x = 0; x < picture.Width(); ++x) {
            const std::uint32_t p = row[x];
            const std::uint32_t r = (p >> 16) & 0xFF;
            const std::uint32_t g = (p >> 8) & 0xFF;
            const std::uint32_t b = p & 0xFF;
            // Rec. 601 luma weights in thousandths, rounded: pure red 255 gives 76.
            const std::uint32_t l = (r * 299 + g * 587 + b * 114 + 500) / 1000;
            // The alpha byte is kept and the luma is written to all three colour channels.
            row[x] = (p & 0xFF000000u) | (l << 16) | (l << 8) | l;
        }
    }
    picture.MarkDirty();
    // The grey copy is blended with nearest-pixel sampling.
    dc.AlphaBlend(picture, {0, 0, picture.Width(), picture.Height()}, m_rect, m_alpha,
                  platform::Interpolation::Nearest);
    CBkWindow::OnPaint(dc);
}

// ------------------------------------------------------------ imgex, imgex2

AttrResult CBkImageEx::SetAttribute(std::string_view name, std::string_view value, bool loading) {
    const AttrResult base = CBkSkinPicture::SetAttribute(name, value, loading);
    if (base != AttrResult::Unknown) {
        return base;
    }
    return SetInt({{"alpha", &m_alphaOwn, AttrResult::Repaint}}, name, value);
}

std::uint8_t CBkImageEx::Opacity() const {
    // The element's own `alpha` and the common alpha multiply, as in Combine.
    return Combine(m_alphaOwn, m_alpha);
}

void CBkImageEx::OnPaint(platform::DeviceContext& dc) {
    DrawSkin(dc, m_rect, m_sub, Opacity());
    CBkWindow::OnPaint(dc);
}

AttrResult CBkImageEx2::SetAttribute(std::string_view name, std::string_view value, bool loading) {
    const AttrResult base = CBkImageEx::SetAttribute(name, value, loading);
    if (base != AttrResult::Unknown) {
        return base;
    }
    return SetInt({{"stretch", &m_stretch, AttrResult::Repaint},
                   {"topdraw", &m_topDraw, AttrResult::Repaint}},
                  name, value);
}

Rect CBkImageEx2::PictureRect() const {
    // With `stretch` the sub-image fills the rectangle; otherwise it keeps its size, centred
    // horizontally and at the top or centred vertically, e.g. 60 by 20 in 100 by 40 sits 20 in and
    // 10 down.
    if (m_stretch != 0) {
        return m_rect;
    }
    const Size s = PictureSize();
    const int x = m_rect.left + (m_rect.Width() - s.cx) / 2;
    const int y = m_topDraw != 0 ? m_rect.top : m_rect.top + (m_rect.Height() - s.cy) / 2;
    return Rect::FromSize(x, y, s.cx, s.cy);
}

void CBkImageEx2::OnPaint(platform::DeviceContext& dc) {
    {
        const platform::DcStateSaver saved(dc);
        // The clip stops a picture larger than the element from overhanging it.
        ClipToRect(dc, m_rect);
        DrawSkin(dc, PictureRect(), m_sub, Opacity());
    }
    CBkWindow::OnPaint(dc);
}

// -------------------------------------------------------------- imgrotale

AttrResult CBkImageRotale::SetAttribute(std::string_view name, std::string_view value,
                                        bool loading) {
    const AttrResult base = CBkSkinPicture::SetAttribute(name, value, loading);
    if (base != AttrResult::Unknown) {
        return base;
    }
    if (name == "angle") {
        // The remainder keeps the sign: 450 becomes 90, and -390 becomes -30.
        m_angle = ParseInt(value) % 360;
        return AttrResult::Repaint;
    }
    return AttrResult::Unknown;
}

void CBkImageRotale::OnPaint(platform::DeviceContext& dc) {
    {
        const platform::DcStateSaver saved(dc);
        // Turned corners stay inside the element, which is all a repaint of
        // the element redraws.
        ClipToRect(dc, m_rect);
        if (m_angle != 0) {
            // The rotation turns about the element's centre, in integer pixels.
            const Point centre{m_rect.left + m_rect.Width() / 2, m_rect.top + m_rect.Height() / 2};
            // The rotation is applied before the world transform already set, and the saver
            // restores the old transform afterwards.
            dc.SetWorldTransform(Compose(dc.WorldTransform(), Rotation(m_angle, centre)));
        }
        DrawSkin(dc, m_rect, m_sub, m_alpha);
    }
    CBkWindow::OnPaint(dc);
}

}  // namespace zeph::ui
