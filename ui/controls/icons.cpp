// Run-time pictures, icon handles, program and system icons.
#include "ui/controls/icons.h"

#include <algorithm>
#include <span>

#include "platform/drawing/font.h"
#include "platform/drawing/image.h"
#include "ui/bk_dpi.h"
#include "ui/bk_font.h"
#include "ui/notation.h"
#include "ui/resource_locator.h"

namespace zeph::ui {

// ---------------------------------------------------------------- pictures

Size CBkPictureWnd::CalcSize(std::optional<Size> box) {
    // A four-value position gives the size from the container box; otherwise the picture's pixel
    // size, and without a picture the common size.
    if (m_pos.count == 4 && box) {
        return PosSize(m_pos, box->cx, box->cy);
    }
    if (auto picture = Picture()) {
        return {picture->Width(), picture->Height()};
    }
    return CBkWindow::CalcSize(box);
}

void CBkPictureWnd::OnPaint(platform::DeviceContext& dc) {
    if (auto picture = Picture()) {
        // The whole picture is scaled into the element's rectangle with the element's alpha before
        // the base paint.
        dc.AlphaBlend(*picture, {0, 0, picture->Width(), picture->Height()}, m_rect, m_alpha);
    }
    CBkWindow::OnPaint(dc);
}

AttrResult CBkMemoryImage::SetAttribute(std::string_view name, std::string_view value,
                                        bool loading) {
    const AttrResult base = CBkWindow::SetAttribute(name, value, loading);
    if (base != AttrResult::Unknown) {
        return base;
    }
    if (name == "mempointer") {
        // The value is parsed as an integer handle; Layout because the element's size follows the
        // picture.
        m_handle = static_cast<BkMemoryPictures::Handle>(ParseInt(value));
        return AttrResult::Layout;
    }
    return AttrResult::Unknown;
}

std::shared_ptr<const platform::Bitmap> CBkMemoryImage::Picture() const {
    // The picture is looked up on every call, so one registered or released later shows at the
    // next size or paint.
    return BkMemoryPictures::Instance().Find(m_handle);
}

CBkHIcon::~CBkHIcon() {
    ReleaseOwned();
}

void CBkHIcon::ReleaseOwned() {
    // Ownership is read at release time, so `autodel` applies to whatever handle is held then,
    // whichever of the two attributes came first; handle 0 is never released.
    if (m_autoDel != 0 && m_handle != 0) {
        BkMemoryPictures::Instance().Release(m_handle);
    }
}

AttrResult CBkHIcon::SetAttribute(std::string_view name, std::string_view value, bool loading) {
    const AttrResult base = CBkWindow::SetAttribute(name, value, loading);
    if (base != AttrResult::Unknown) {
        return base;
    }
    if (name == "handle") {
        const auto handle = static_cast<BkMemoryPictures::Handle>(ParseInt(value));
        // Setting the same handle again changes nothing; a different one first releases the
        // previous handle if it is owned.
        if (handle != m_handle) {
            ReleaseOwned();
            m_handle = handle;
        }
        return AttrResult::Layout;
    }
    if (name == "autodel") {
        m_autoDel = ParseInt(value);
        return AttrResult::Repaint;
    }
    return AttrResult::Unknown;
}

std::shared_ptr<const platform::Bitmap> CBkHIcon::Picture() const {
    return BkMemoryPictures::Instance().Find(m_handle);
}

// ------------------------------------------------------------------- icon

AttrResult CBkIconWnd::SetAttribute(std::string_view name, std::string_view value, bool loading) {
    const AttrResult base = CBkWindow::SetAttribute(name, value, loading);
    if (base != AttrResult::Unknown) {
        return base;
    }
    if (name == "src") {
        m_src = ParseInt(value);
        // A new number drops the cached picture and clears the tried flag, allowing one fresh
        // lookup at the next paint.
        m_picture.reset();
        m_pictureTried = false;
        return AttrResult::Repaint;
    }
    if (name == "oem") {
        m_oem = ParseInt(value);
        return AttrResult::Repaint;
    }
    if (name == "size") {
        // Out-of-range sizes are clamped, e.g. 5000 becomes 1024 and -3 becomes 0.
        m_size = std::clamp(ParseInt(value), 0, 1024);
        return AttrResult::Layout;
    }
    return AttrResult::Unknown;
}

int CBkIconWnd::IconSize() const {
    // With DPI scaling on, the stored size is scaled on each call, so sizing and painting agree.
    return IsDpiScaled() ? BkDpi::Scale(m_size) : m_size;
}

Size CBkIconWnd::CalcSize(std::optional<Size> box) {
    if (m_pos.count == 4 && box) {
        return PosSize(m_pos, box->cx, box->cy);
    }
    // Without a four-value position the element is a square of the icon size.
    return {IconSize(), IconSize()};
}

Rect CBkIconWnd::IconRect() const {
    const int s = IconSize();
    // The icon is centred: a 100 by 50 rectangle with a 32-pixel icon puts it 34 in from the left
    // and 9 down; a smaller rectangle gives negative offsets, so the icon overhangs equally on
    // both sides.
    return Rect::FromSize(m_rect.left + (m_rect.Width() - s) / 2,
                          m_rect.top + (m_rect.Height() - s) / 2, s, s);
}

void CBkIconWnd::OnPaint(platform::DeviceContext& dc) {
    const Rect square = IconRect();
    // A non-zero `oem` wins over `src`, and system icons are drawn from shapes with no resource
    // lookup.
    if (m_oem != 0) {
        DrawSystemIcon(dc, static_cast<SystemIcon>(m_oem), square);
        return;
    }
    // The lookup and decode run at most once per `src`; a missing or undecodable resource stays
    // empty until `src` is set again, so a failure costs one search, not one per paint.
    if (!m_pictureTried) {
        m_pictureTried = true;
        ResourceLocator& locator = ResourceLocator::Instance();
        auto bytes = locator.FindOne("ico", m_src);
        if (!bytes) {
            // An "ico" resource is preferred; "png" is tried only when none with that number
            // exists.
            bytes = locator.FindOne("png", m_src);
        }
        if (bytes) {
            if (auto decoded = platform::DecodeImage(std::span(
                    reinterpret_cast<const std::uint8_t*>(bytes->data()), bytes->size()))) {
                m_picture = std::make_shared<const platform::Bitmap>(std::move(*decoded));
            }
        }
    }
    if (m_picture) {
        // The picture is stretched into the centred square with the element's alpha.
        dc.AlphaBlend(*m_picture, {0, 0, m_picture->Width(), m_picture->Height()}, square, m_alpha);
    }
}

// ------------------------------------------------------------ system icons

namespace {

constexpr platform::Argb kWhiteArgb = 0xFFFFFFFF;

void Glyph(platform::DeviceContext& dc, std::u16string_view glyph, const Rect& r, Colorref color) {
    platform::FontDesc desc = BkFontPool::Instance().BaseDesc();
    // The glyph's height is two thirds of the box, at least 1: a 30-pixel box gives 20.
    desc.height = -std::max(1, r.Height() * 2 / 3);
    desc.weight = 700;
    auto font = platform::Font::Create(desc);
    // If the font cannot be made, the glyph is skipped and only the shape is drawn.
    if (!font) {
        return;
    }
    // The saver restores the font and text colour set below once the glyph is drawn.
    const platform::DcStateSaver saved(dc);
    dc.SetFont(font);
    dc.SetTextColor(color);
    Rect box = r;
    dc.DrawText(glyph, box,
                platform::dt::kCenter | platform::dt::kVCenter | platform::dt::kSingleLine |
                    platform::dt::kNoPrefix);
}

}  // namespace

void DrawSystemIcon(platform::DeviceContext& dc, SystemIcon icon, const Rect& r) {
    // Every shape is sized by the shorter side; an empty or inverted rectangle draws nothing.
    const int s = std::min(r.Width(), r.Height());
    if (s <= 0) {
        return;
    }
    // A corner radius of half the side makes the round rectangle a circle when the rectangle is
    // square.
    const double radius = s / 2.0;
    switch (icon) {
        case SystemIcon::Error: {
            dc.RoundRect(r, radius, radius, std::nullopt, 0xFFD32F2F);
            // The stroke is an eighth of the side, at least 1: a 32-pixel icon gets a 4-pixel
            // stroke.
            platform::Pen pen{kWhiteArgb, std::max(1.0, s / 8.0)};
            pen.cap = platform::Pen::Cap::Round;
            // Each arm of the cross starts 30% in from the edges: for 32 pixels, 9.
            const int m = s * 3 / 10;
            dc.Line({r.left + m, r.top + m}, {r.right - m, r.bottom - m}, pen);
            dc.Line({r.right - m, r.top + m}, {r.left + m, r.bottom - m}, pen);
            return;
        }
        case SystemIcon::Question:
            dc.RoundRect(r, radius, radius, std::nullopt, 0xFF1E88E5);
            Glyph(dc, u"?", r, platform::MakeColorref(0xFF, 0xFF, 0xFF));
            return;
        case SystemIcon::Information:
            dc.RoundRect(r, radius, radius, std::nullopt, 0xFF1E88E5);
            Glyph(dc, u"i", r, platform::MakeColorref(0xFF, 0xFF, 0xFF));
            return;
        case SystemIcon::Warning: {
            // The triangle spans s in both directions from the top-left corner, so in a wider
            // rectangle it fills only the left square.
            const platform::Point triangle[] = {
                {r.left + s / 2, r.top}, {r.left + s, r.top + s}, {r.left, r.top + s}};
            dc.FillPolygon(triangle, 0xFFFBC02D);
            // The glyph's box is lowered by a fifth of the side so the mark sits in the triangle's
            // wider lower part.
            Glyph(dc, u"!", Rect{r.left, r.top + s / 5, r.right, r.bottom},
                  platform::MakeColorref(0, 0, 0));
            return;
        }
        // These ids leave the switch and draw the window below; since there is no default, any
        // other id does the same.
        case SystemIcon::Application:
        case SystemIcon::Logo:
        case SystemIcon::Shield:
            break;
    }
    // A window: a frame with a title bar.
    dc.FillRect(r, platform::MakeColorref(0xFF, 0xFF, 0xFF));
    // The title bar is a quarter of the side tall, at least 1 pixel.
    dc.FillRect(Rect{r.left, r.top, r.right, r.top + std::max(1, s / 4)},
                platform::MakeColorref(0x1E, 0x88, 0xE5));
    // The frame width is a sixteenth of the side, at least 1.
    dc.FrameRect(r, platform::Pen{0xFF455A64, std::max(1.0, s / 16.0)});
}

}  // namespace zeph::ui
