// Bitmap skins, colour skins, and the table of skin kinds by tag.
#include "ui/skin_kinds.h"

namespace zeph::ui {

namespace {

// One entry of the tag table: the markup tag and a function that makes a fresh skin of that kind.
struct Kind {
    std::string_view tag;
    std::unique_ptr<CBkSkinBase> (*make)();
};

// Lets every table entry share one function-pointer type while each one constructs its own
// concrete class.
template <typename T>
std::unique_ptr<CBkSkinBase> Make() {
    return std::make_unique<T>();
}

// Tried in this order.
constexpr Kind kKinds[] = {
    {"imglst", &Make<CBkImageSkin>},
    {"imgframe", &Make<CBkSkinImgFrame>},
    {"button", &Make<CBkSkinButton>},
    {"imghorzex", &Make<CBkSkinImgHorzExtend>},
    {"gradation", &Make<CBkSkinGradation>},
    {"png", &Make<CBkPngSkin>},
    {"jpg", &Make<CBkJpgSkin>},
    {"skinpng", &Make<CBkNormalPngSkin>},
    {"skinjpg", &Make<CBkNormalJPGSkin>},
};

// Draws one piece with nearest-neighbour sampling. An empty source or destination is skipped, so a
// piece that collapses to zero width or height, such as a frame edge of 0, draws nothing.
void Blend(platform::DeviceContext& dc, const platform::Bitmap& bmp, const Rect& src,
           const Rect& dst, std::uint8_t opacity) {
    if (!src.IsEmpty() && !dst.IsEmpty()) {
        dc.AlphaBlend(bmp, src, dst, opacity, platform::Interpolation::Nearest);
    }
}

// Makes a premultiplied ARGB pixel fully opaque by dividing each channel by alpha; alpha 0 or 255
// keeps the channels as they are. E.g. 0x80402010 (a=128) gives 0x40*255/128=127, 0x20*255/128=63
// and 0x10*255/128=31, so 0xFF7F3F1F. The min keeps a channel larger than alpha from passing 255.
std::uint32_t Unpremultiplied(std::uint32_t p) {
    const unsigned a = p >> 24;
    if (a == 0 || a == 255) {
        return p | 0xFF000000u;
    }
    auto ch = [&](int shift) { return std::min(255u, ((p >> shift) & 0xFF) * 255 / a) << shift; };
    return 0xFF000000u | ch(16) | ch(8) | ch(0);
}

}  // namespace

// Searches kKinds for an exact match of the tag and returns nullptr for a tag that is not in the
// table.
std::unique_ptr<CBkSkinBase> CreateSkin(std::string_view tag) {
    for (const Kind& k : kKinds) {
        if (k.tag == tag) {
            return k.make();
        }
    }
    return nullptr;
}

// ------------------------------------------------------------------ imglst

AttrResult CBkImageSkin::SetAttribute(std::string_view name, std::string_view value, bool) {
    // Every recognised attribute returns Layout. An unknown name, or a mode word other than none,
    // mask or alpha, returns Unknown and changes nothing.
    if (name == "src") {
        m_src = ParseInt(value);
    } else if (name == "mode") {
        if (value == "none") {
            m_mode = 0;
        } else if (value == "mask") {
            m_mode = 1;
        } else if (value == "alpha") {
            m_mode = 2;
        } else {
            return AttrResult::Unknown;
        }
    } else if (name == "maskcolor") {
        m_maskColor = ParseColor(value);
    } else if (name == "subwidth") {
        // Only subwidth is clamped as a coordinate; src and the stretch flags are read as plain
        // integers.
        m_subWidth = ParseCoordinate(value);
    } else if (name == "stretch-x") {
        m_stretchX = ParseInt(value);
    } else if (name == "stretch-y") {
        m_stretchY = ParseInt(value);
    } else {
        return AttrResult::Unknown;
    }
    return AttrResult::Layout;
}

// Works on a clone of the pooled bitmap, so other skins keep sharing the untouched decoded copy.
// Mode none makes every pixel opaque. Mask does the same, then sets each pixel whose opaque colour
// equals maskcolor to 0, which is fully transparent. Alpha keeps the pixels as decoded.
bool CBkImageSkin::LoadImage() {
    auto source = BkBmpPool::Instance().Get(m_src);
    if (!source) {
        return false;
    }
    platform::Bitmap bmp = source->Clone();
    for (int y = 0; y < bmp.Height(); ++y) {
        std::uint32_t* row = bmp.Row(y);
        for (int x = 0; x < bmp.Width(); ++x) {
            switch (m_mode) {
                case 0:  // the bitmap's alpha is ignored
                    row[x] = Unpremultiplied(row[x]);
                    break;
                case 1: {
                    const std::uint32_t opaque = Unpremultiplied(row[x]);
                    const Colorref c = platform::MakeColorref((opaque >> 16) & 0xFF,
                                                              (opaque >> 8) & 0xFF, opaque & 0xFF);
                    // Without a mask colour no pixel is cleared, so mask mode then draws like
                    // none.
                    row[x] = (m_maskColor != kNoColor && c == m_maskColor) ? 0u : opaque;
                    break;
                }
                default:
                    break;
            }
        }
    }
    bmp.MarkDirty();
    m_bitmap = std::move(bmp);
    return true;
}

// Draws the state's sub-image at the rectangle's top-left. A direction with a nonzero stretch flag
// fills the rectangle's extent; a zero flag keeps the source's own extent, cut to the rectangle.
// E.g. a 40x20 sub-image with stretch-x 1 and stretch-y 0, drawn into 100x10, is stretched to 100
// wide, and only its top 10 rows are drawn, unscaled.
void CBkImageSkin::DrawStretched(platform::DeviceContext& dc, const Rect& rect, int state, bool,
                                 std::uint8_t opacity) {
    if (!m_bitmap) {
        return;
    }
    Rect src = SubImage(state);
    // A direction that does not stretch shows the picture at its own size,
    // cut by the rectangle.
    const int w = m_stretchX != 0 ? rect.Width() : std::min(src.Width(), rect.Width());
    const int h = m_stretchY != 0 ? rect.Height() : std::min(src.Height(), rect.Height());
    if (m_stretchX == 0) {
        // Trimming the source to the drawn extent keeps the scale 1:1 in a direction that does not
        // stretch.
        src.right = src.left + w;
    }
    if (m_stretchY == 0) {
        src.bottom = src.top + h;
    }
    Blend(dc, *m_bitmap, src, Rect::FromSize(rect.left, rect.top, w, h), opacity);
}

// ---------------------------------------------------------------- imgframe

AttrResult CBkSkinImgFrame::SetAttribute(std::string_view name, std::string_view value,
                                         bool loading) {
    // Handles its own colour, edges and part, and passes every other name to the bitmap skin, so
    // src, mode and subwidth work here too. An unknown part word returns Unknown and leaves the
    // part as it was.
    if (name == "crbg") {
        m_crBg = ParseColor(value);
    } else if (name == "left") {
        m_edgeX = ParseCoordinate(value);
    } else if (name == "top") {
        m_edgeY = ParseCoordinate(value);
    } else if (name == "part") {
        static constexpr std::pair<std::string_view, Part> kParts[] = {
            {"all", Part::All},       {"top", Part::Top},   {"middle", Part::Middle},
            {"bottom", Part::Bottom}, {"left", Part::Left}, {"center", Part::Center},
            {"right", Part::Right},
        };
        for (auto [word, part] : kParts) {
            if (value == word) {
                m_part = part;
                return AttrResult::Layout;
            }
        }
        return AttrResult::Unknown;
    } else {
        return CBkImageSkin::SetAttribute(name, value, loading);
    }
    return AttrResult::Layout;
}

// Splits source and destination into a 3x3 grid with edges ex and ey. Corners are drawn 1:1, edge
// strips are stretched along one axis and the centre along both. Edges are capped at half the
// sub-image so that the source columns never cross. E.g. left 30 on a 40-wide sub-image gives ex
// 20, which leaves a zero-width middle column that Blend skips.
void CBkSkinImgFrame::DrawStretched(platform::DeviceContext& dc, const Rect& rect, int state, bool,
                                    std::uint8_t opacity) {
    if (!m_bitmap) {
        return;
    }
    const Rect s = SubImage(state);
    const int ex = std::min(m_edgeX, s.Width() / 2);
    const int ey = std::min(m_edgeY, s.Height() / 2);
    // Column and row edges of source and destination.
    const int sx[] = {s.left, s.left + ex, s.right - ex, s.right};
    const int sy[] = {s.top, s.top + ey, s.bottom - ey, s.bottom};
    const int dx[] = {rect.left, rect.left + ex, rect.right - ex, rect.right};
    const int dy[] = {rect.top, rect.top + ey, rect.bottom - ey, rect.bottom};
    for (int row = 0; row < 3; ++row) {
        for (int col = 0; col < 3; ++col) {
            // Top, middle and bottom select one row of the grid; left, center and right select one
            // column; all draws the nine cells.
            const bool wanted =
                m_part == Part::All || (m_part == Part::Top && row == 0) ||
                (m_part == Part::Middle && row == 1) || (m_part == Part::Bottom && row == 2) ||
                (m_part == Part::Left && col == 0) || (m_part == Part::Center && col == 1) ||
                (m_part == Part::Right && col == 2);
            if (!wanted) {
                continue;
            }
            const Rect dst{dx[col], dy[row], dx[col + 1], dy[row + 1]};
            // With crbg set, the centre cell is filled with that colour at the given opacity
            // instead of stretching the bitmap's middle.
            if (row == 1 && col == 1 && m_crBg != kNoColor) {
                dc.FillRectArgb(dst, platform::ArgbFromColorref(m_crBg, opacity));
                continue;
            }
            Blend(dc, *m_bitmap, Rect{sx[col], sy[row], sx[col + 1], sy[row + 1]}, dst, opacity);
        }
    }
}

// --------------------------------------------------------------- imghorzex

AttrResult CBkSkinImgHorzExtend::SetAttribute(std::string_view name, std::string_view value,
                                              bool loading) {
    // Only left belongs to this kind; every other name goes to the bitmap skin.
    if (name == "left") {
        m_fixed = ParseCoordinate(value);
        return AttrResult::Layout;
    }
    return CBkImageSkin::SetAttribute(name, value, loading);
}

// Draws three pieces: the left and right ends, and the middle stretched between them. fixed is
// capped at half the sub-image, and ends is capped further at half the destination, so in a narrow
// rectangle the ends meet. E.g. left 10, a 30-wide sub-image and a 16-wide rectangle give fixed 10
// and ends 8. Each end then takes 8 source columns, and the middle gets zero width.
void CBkSkinImgHorzExtend::DrawStretched(platform::DeviceContext& dc, const Rect& rect, int state,
                                         bool, std::uint8_t opacity) {
    if (!m_bitmap) {
        return;
    }
    const Rect s = SubImage(state);
    const int fixed = std::clamp(m_fixed, 0, s.Width() / 2);
    const int ends = std::min(fixed, rect.Width() / 2);
    Blend(dc, *m_bitmap, Rect{s.left, s.top, s.left + ends, s.bottom},
          Rect{rect.left, rect.top, rect.left + ends, rect.bottom}, opacity);
    Blend(dc, *m_bitmap, Rect{s.left + fixed, s.top, s.right - fixed, s.bottom},
          Rect{rect.left + ends, rect.top, rect.right - ends, rect.bottom}, opacity);
    Blend(dc, *m_bitmap, Rect{s.right - ends, s.top, s.right, s.bottom},
          Rect{rect.right - ends, rect.top, rect.right, rect.bottom}, opacity);
}

// ------------------------------------------------------------------ button

AttrResult CBkSkinButton::SetAttribute(std::string_view name, std::string_view value, bool) {
    // Maps each colour attribute's name to its member. Like useborder, each of these only needs a
    // repaint.
    struct Field {
        std::string_view name;
        Colorref CBkSkinButton::*field;
    };
    static constexpr Field kFields[] = {
        {"bg", &CBkSkinButton::m_bg},
        {"border", &CBkSkinButton::m_border},
        {"bgup", &CBkSkinButton::m_up},
        {"bguphover", &CBkSkinButton::m_upHover},
        {"bguppush", &CBkSkinButton::m_upPush},
        {"bgdown", &CBkSkinButton::m_down},
        {"bgdownhover", &CBkSkinButton::m_downHover},
        {"bgdownpush", &CBkSkinButton::m_downPush},
    };
    for (const auto& f : kFields) {
        if (name == f.name) {
            this->*f.field = ParseColor(value);
            return AttrResult::Repaint;
        }
    }
    if (name == "useborder") {
        m_useBorder = ParseInt(value);
        return AttrResult::Repaint;
    }
    return AttrResult::Unknown;
}

// Chooses the down or up side, then pushed, hover or plain, with pushed taking precedence over
// hover. State -1 reads as plain up. A missing variant falls back to the plain colour of its side
// and then to bg; if none is set, nothing is filled. E.g. state 5 (checked and hovered) uses
// bgdownhover, else bgdown, else bg.
void CBkSkinButton::DrawStretched(platform::DeviceContext& dc, const Rect& rect, int state, bool,
                                  std::uint8_t opacity) {
    // State bits: 1 hover, 2 pushed, 4 checked (the "down" look).
    const bool down = state != -1 && (state & 4) != 0;
    const bool pushed = state != -1 && (state & 2) != 0;
    const bool hover = state != -1 && (state & 1) != 0;
    Colorref c = down ? (pushed  ? m_downPush
                         : hover ? m_downHover
                                 : m_down)
                      : (pushed  ? m_upPush
                         : hover ? m_upHover
                                 : m_up);
    if (c == kNoColor) {
        c = down ? m_down : m_up;
    }
    if (c == kNoColor) {
        c = m_bg;
    }
    if (c != kNoColor) {
        dc.FillRectArgb(rect, platform::ArgbFromColorref(c, opacity));
    }
    // The border is drawn as a 1-pixel frame over the fill, and only when useborder is nonzero and
    // a border colour is set.
    if (m_useBorder != 0 && m_border != kNoColor) {
        dc.FrameRect(rect, platform::Pen{platform::ArgbFromColorref(m_border, opacity), 1});
    }
}

// --------------------------------------------------------------- gradation

AttrResult CBkSkinGradation::SetAttribute(std::string_view name, std::string_view value, bool) {
    // An unknown direction word returns Unknown and keeps the current direction. Every recognised
    // attribute asks only for a repaint.
    if (name == "from") {
        m_from = ParseColor(value);
    } else if (name == "to") {
        m_to = ParseColor(value);
    } else if (name == "size") {
        m_size = ParseCoordinate(value);
    } else if (name == "direction") {
        if (value == "horz") {
            m_vertical = false;
        } else if (value == "vert") {
            m_vertical = true;
        } else {
            return AttrResult::Unknown;
        }
    } else {
        return AttrResult::Unknown;
    }
    return AttrResult::Repaint;
}

// Draws nothing unless both colours are set. The gradient starts at the rectangle's top-left and
// runs span pixels along the chosen direction. E.g. size 10 gives a span of 10 whatever the
// rectangle; size 0 on a 50x20 vertical rectangle gives the full height, 20.
void CBkSkinGradation::DrawStretched(platform::DeviceContext& dc, const Rect& rect, int, bool,
                                     std::uint8_t opacity) {
    if (m_from == kNoColor || m_to == kNoColor) {
        return;
    }
    // Past `size` pixels the end colour continues.
    const int span = m_size > 0 ? m_size : (m_vertical ? rect.Height() : rect.Width());
    const platform::Point from{rect.left, rect.top};
    const platform::Point to = m_vertical ? platform::Point{rect.left, rect.top + span}
                                          : platform::Point{rect.left + span, rect.top};
    dc.FillLinearGradient(rect, from, platform::ArgbFromColorref(m_from, opacity), to,
                          platform::ArgbFromColorref(m_to, opacity));
}

}  // namespace zeph::ui
