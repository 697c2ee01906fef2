// Picture files and nine-grid pictures.
#include "ui/controls/picture_file.h"

#include <algorithm>

#include "base/strings.h"
#include "ui/bk_skin.h"
#include "ui/notation.h"
#include "ui/system_access.h"

namespace zeph::ui {

AttrResult CBkStorageImage::SetAttribute(std::string_view name, std::string_view value,
                                         bool loading) {
    // The common attributes are tried first; only names the base does not know are handled here.
    const AttrResult base = CBkWindow::SetAttribute(name, value, loading);
    if (base != AttrResult::Unknown) {
        return base;
    }
    if (name == "filepath") {
        m_path = Utf8ToUtf16(value);
        return AttrResult::Repaint;
    }
    // The width of one sub-image; 0 or less draws the whole picture.
    if (name == "subwidth") {
        m_subWidth = ParseCoordinate(value);
        return AttrResult::Repaint;
    }
    if (name == "sub") {
        m_sub = ParseInt(value);
        return AttrResult::Repaint;
    }
    return AttrResult::Unknown;
}

void CBkStorageImage::OnPaint(platform::DeviceContext& dc) {
    if (m_path.empty()) {
        return;
    }
    // The file is read on every paint; a failed read draws nothing.
    const auto picture = ReadPictureFile(m_path);
    if (!picture) {
        return;
    }
    Rect source{0, 0, picture->Width(), picture->Height()};
    // Example: a picture 120 wide with subwidth 40 holds 3 sub-images, and SubImageIndex picks
    // one, e.g. index 2 gives the column x 80..120. A subwidth wider than the picture gives a
    // count of 1 and the whole picture.
    if (m_subWidth > 0) {
        const int count = std::max(1, picture->Width() / m_subWidth);
        if (count > 1) {
            source = Rect::FromSize(SubImageIndex(m_sub, count) * m_subWidth, 0, m_subWidth,
                                    picture->Height());
        }
    }
    // The chosen source is stretched over the element's whole rectangle.
    dc.AlphaBlend(*picture, source, m_rect, PictureOpacity());
}

AttrResult CBkExpendImg::SetAttribute(std::string_view name, std::string_view value, bool loading) {
    const AttrResult base = CBkWindow::SetAttribute(name, value, loading);
    if (base != AttrResult::Unknown) {
        return base;
    }
    // Maps attribute names to the int members they set; a name found in the table sets its member
    // and asks for a repaint.
    static constexpr IntMember<CBkExpendImg> kInts[] = {
        {"skinalpha", &CBkExpendImg::m_skinAlpha},
        {"margin_left", &CBkExpendImg::m_marginLeft},
        {"margin_right", &CBkExpendImg::m_marginRight},
        {"margin_top", &CBkExpendImg::m_marginTop},
        {"margin_bottom", &CBkExpendImg::m_marginBottom},
        {"stretch", &CBkExpendImg::m_stretch},
    };
    if (SetIntMember(*this, kInts, name, value)) {
        return AttrResult::Repaint;
    }
    if (name == "skin") {
        m_skin = value;
        return AttrResult::Repaint;
    }
    return AttrResult::Unknown;
}

namespace {

// One part of the grid: stretched, or repeated at the source's size (the
// last copy cut) along both directions.
void DrawGridPart(CBkSkinBase* skin, platform::DeviceContext& dc, const Rect& source,
                  const Rect& dest, bool stretch, std::uint8_t opacity) {
    // Parts are empty when a margin is 0 or when the margins take the whole picture or element;
    // nothing is drawn for them.
    if (source.IsEmpty() || dest.IsEmpty()) {
        return;
    }
    if (stretch) {
        skin->DrawPart(dc, source, dest, opacity);
        return;
    }
    // For tiling, the saved and restored clip cuts the last copy in each direction at the part's
    // edge. Example: a source 10 wide and a dest 25 wide give copies at 0, 10 and 20, with 5
    // pixels of the last one shown.
    platform::DcStateSaver saver(dc);
    dc.IntersectClip(dest);
    for (int y = dest.top; y < dest.bottom; y += source.Height()) {
        for (int x = dest.left; x < dest.right; x += source.Width()) {
            skin->DrawPart(dc, source, Rect::FromSize(x, y, source.Width(), source.Height()),
                           opacity);
        }
    }
}

}  // namespace

void CBkExpendImg::OnPaint(platform::DeviceContext& dc) {
    // Nothing is drawn without a skin or when the skin's size is empty.
    CBkSkinBase* skin = GetSkin(m_skin);
    const Size size = GetSkinSize(skin);
    if (skin == nullptr || size.cx <= 0 || size.cy <= 0) {
        return;
    }
    // The element's opacity is scaled by skinalpha clamped to 0..255. Example: opacity 200 and
    // skinalpha 128 give 200*128/255 = 100.
    const auto opacity =
        static_cast<std::uint8_t>(Opacity() * std::clamp(m_skinAlpha, 0, 255) / 255);
    const int iw = size.cx;
    const int ih = size.cy;
    // Source margins are clamped so that left plus right never exceed the width, and top plus
    // bottom the height. Example: a picture 20 wide with margins 15 and 15 gives l 15 and r 5.
    const int l = std::clamp(m_marginLeft, 0, iw);
    const int r = std::clamp(m_marginRight, 0, iw - l);
    const int t = std::clamp(m_marginTop, 0, ih);
    const int b = std::clamp(m_marginBottom, 0, ih - t);
    const Rect& d = m_rect;
    // Margins larger than the element shrink to fit it.
    const int dl = std::min(l, d.Width());
    const int dr = std::min(r, d.Width() - dl);
    const int dt = std::min(t, d.Height());
    const int db = std::min(b, d.Height() - dt);
    // Four cut lines per axis, in the picture and in the element, split each into three bands;
    // each row and col pair picks one of the nine parts.
    const int sx[] = {0, l, iw - r, iw};
    const int sy[] = {0, t, ih - b, ih};
    const int dx[] = {d.left, d.left + dl, d.right - dr, d.right};
    const int dy[] = {d.top, d.top + dt, d.bottom - db, d.bottom};
    for (int row = 0; row < 3; ++row) {
        for (int col = 0; col < 3; ++col) {
            // Corners are always stretched from source to dest size, and the two sizes are equal
            // unless the element is smaller than its margins; only edges and centre tile when
            // stretch is 0.
            const bool corner = row != 1 && col != 1;
            DrawGridPart(skin, dc, Rect{sx[col], sy[row], sx[col + 1], sy[row + 1]},
                         Rect{dx[col], dy[row], dx[col + 1], dy[row + 1]}, corner || m_stretch != 0,
                         opacity);
        }
    }
}

}  // namespace zeph::ui
