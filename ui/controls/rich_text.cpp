// Layout, painting and link handling of rich text.
#include "ui/controls/rich_text.h"

#include <tinyxml2.h>

#include <algorithm>
#include <utility>

#include "base/strings.h"
#include "ui/bk_dpi.h"
#include "ui/bk_font.h"
#include "ui/controls/control_notify.h"
#include "ui/controls/paint_clip.h"
#include "ui/controls/rich_flow.h"
#include "ui/system_access.h"

namespace zeph::ui {

namespace {

// Font code bits the inline tags set.
constexpr std::uint16_t kFontItalic = 0x0001;
constexpr std::uint16_t kFontUnderline = 0x0002;
constexpr std::uint16_t kFontBold = 0x0004;

// Each piece is drawn as one unclipped line without prefix processing; the element's clip
// rectangle set in OnPaint bounds it instead.
constexpr std::uint32_t kPieceFormat =
    platform::dt::kSingleLine | platform::dt::kNoPrefix | platform::dt::kNoClip;

// Content that is measured without a box gets this much room per line.
constexpr int kUnboundedWidth = 1 << 20;

// Coordinates are read as signed words, so positions left of or above the origin stay negative.
Point PointOf(platform::LParam lParam) {
    return {platform::LoWordSigned(lParam), platform::HiWordSigned(lParam)};
}

// kNoColor when the attribute is absent; otherwise whatever ParseColor makes of the value.
Colorref AttributeColor(const RichNode& node, const char* name) {
    const char* v = node.Attribute(name);
    return v != nullptr ? ParseColor(v) : kNoColor;
}

}  // namespace

bool CBkRichText::Load(const tinyxml2::XMLElement* xml) {
    // The markup first: loading measures the content of an unplaced element.
    m_markup = CopyRichMarkup(xml);
    return CBkWindow::Load(xml);
}

// On a parse failure or a missing root element, false is returned and the current markup stays.
bool CBkRichText::SetMarkupText(std::string_view utf8) {
    tinyxml2::XMLDocument doc;
    if (doc.Parse(utf8.data(), utf8.size()) != tinyxml2::XML_SUCCESS ||
        doc.RootElement() == nullptr) {
        return false;
    }
    NotifyInvalidate();
    m_markup = CopyRichMarkup(doc.RootElement());
    // Link indices refer to the old m_links, so hover and press state are reset before the
    // relayout.
    m_hotLink = m_pressedLink = -1;
    Layout(m_rect);
    NotifyInvalidate();
    return true;
}

AttrResult CBkRichText::SetAttribute(std::string_view name, std::string_view value, bool loading) {
    // Names the base window knows are handled there; only unknown names reach the rich-text
    // attributes below.
    const AttrResult base = CBkWindow::SetAttribute(name, value, loading);
    if (base != AttrResult::Unknown) {
        return base;
    }
    if (name == "defaultfont") {
        // A hex font code, e.g. "4" gives 0x0004, the bold bit; the cast keeps the low 16 bits,
        // and BaseFontCode prefers this over the element's font.
        m_defaultFont = static_cast<std::uint16_t>(ParseHex(value));
        return AttrResult::Layout;
    }
    if (name == "linkclass") {
        m_linkStyle = BkStylePool::Instance().FindStyle(value);
        return AttrResult::Layout;
    }
    if (name == "forcecursor") {
        m_forceCursor = ParseInt(value);
        return AttrResult::Repaint;
    }
    if (name == "adjustpos") {
        // Non-zero makes Layout centre the laid-out lines vertically in the element.
        m_adjustPos = ParseInt(value);
        return AttrResult::Layout;
    }
    if (name == "autoadjustyahei") {
        m_autoAdjustYaHei = ParseInt(value);
        return AttrResult::Layout;
    }
    return AttrResult::Unknown;
}

// Precedence: the defaultfont attribute, then the element's own font code if non-zero, then the
// style's font.
std::uint16_t CBkRichText::BaseFontCode() const {
    if (m_defaultFont) {
        return *m_defaultFont;
    }
    return m_font != 0 ? m_font : Style().font;
}

// Top of an item within a line; e.g. line top 100, line height 20, item height 14: centre gives
// 103, bottom gives 106. An item taller than the line starts above the line top.
int CBkRichText::AlignedTop(int lineTop, int lineHeight, int height, VAlign valign) const {
    switch (valign) {
        case VAlign::Center:
            return lineTop + (lineHeight - height) / 2;
        case VAlign::Bottom:
            return lineTop + lineHeight - height;
        case VAlign::Top:
            break;
    }
    return lineTop;
}

// Rebuilds pieces and links from scratch on each call, flowing the markup from the area's
// top-left, and returns the used width and height.
Size CBkRichText::Layout(const Rect& area) {
    m_pieces.clear();
    m_links.clear();
    const BkStyle& style = Style();
    RichFlow flow(area, style.xMargin, style.spacing, style.lineSpacing);
    RunState state;
    state.font = BaseFontCode();
    Walk(m_markup, state, flow);

    // From the area top to the bottom of the last line holding something, or to the pen if no line
    // does.
    const int usedHeight = flow.UsedBottom() - area.top;
    if (m_adjustPos != 0 && usedHeight < area.Height()) {
        // The lines as a block in the middle of the element.
        const int dy = (area.Height() - usedHeight) / 2;
        for (Piece& p : m_pieces) {
            p.rect = p.rect.Offset(0, dy);
        }
        for (Link& l : m_links) {
            l.rect = l.rect.Offset(0, dy);
        }
    }
    // The hovered link may no longer exist after the relayout.
    if (m_hotLink >= static_cast<int>(m_links.size())) {
        m_hotLink = -1;
    }
    // UsedRight is absolute and starts at left plus margin, so adding the margin counts both
    // sides: left 0, margin 5, content ending at 85 gives 90.
    return {flow.UsedRight() - area.left + style.xMargin, usedHeight};
}

// Depth-first; each element passes a copy of the run state (font code, colour, vertical alignment)
// to its children, so formatting tags affect only their own content.
void CBkRichText::Walk(const std::vector<RichNode>& nodes, const RunState& state, RichFlow& flow) {
    BkFontPool& fonts = BkFontPool::Instance();
    const bool scaled = IsDpiScaled();
    for (const RichNode& node : nodes) {
        if (node.kind == RichNode::Kind::Text) {
            // The font comes from the pool per text node; a code the pool cannot supply drops that
            // text.
            auto font = fonts.GetFont(state.font, scaled);
            if (!font || node.text.empty()) {
                continue;
            }
            const int height = font->GetMetrics().height;
            int yahei = 0;
            if (m_autoAdjustYaHei != 0 && IsYaHeiFace(fonts.BaseFace())) {
                // As element text: taller fonts sit higher in the line.
                const int c = fonts.BaseHeight(scaled) - font->Desc().height;
                // E.g. base height 12 and font height 14 give c = -2 and yahei = -3, moving pieces
                // 3 pixels down; equal heights give yahei = 3, moving them 3 pixels up.
                yahei = 3 * c + 3;
            }
            // Each part that fits on a line becomes its own Piece, carrying the font code and
            // colour active at this node.
            flow.FlowText(
                node.text, *font, [&](std::u16string_view text, int x, int lineTop, int width) {
                    const int top =
                        AlignedTop(lineTop, flow.LineHeight(), height, state.valign) - yahei;
                    m_pieces.push_back({std::u16string(text), Rect::FromSize(x, top, width, height),
                                        state.font, state.color});
                });
            continue;
        }
        RunState inner = state;
        // br, o, a and img do not walk their children; a link shows only its children's text, as
        // one run.
        if (node.tag == "br") {
            flow.NewLine();
            continue;
        }
        if (node.tag == "o") {
            const char* offset = node.Attribute("offset");
            // The hex offset is capped at kMaxCoordinate before the cast, so Offset gets a
            // non-negative int.
            flow.Offset(static_cast<int>(std::min<std::uint32_t>(
                ParseHex(offset != nullptr ? offset : ""), kMaxCoordinate)));
            continue;
        }
        if (node.tag == "a") {
            PlaceLink(node, state, flow);
            continue;
        }
        if (node.tag == "img") {
            if (AllowsPictures()) {
                PlacePicture(node, state, flow);
            }
            continue;
        }
        if (node.tag == "b") {
            // The bits are set on the inherited code, so nested tags combine: b inside i gives
            // 0x0005.
            inner.font |= kFontBold;
        } else if (node.tag == "i") {
            inner.font |= kFontItalic;
        } else if (node.tag == "u") {
            inner.font |= kFontUnderline;
        } else if (node.tag == "s") {
            const char* size = node.Attribute("size");
            const std::uint32_t d = ParseHex(size != nullptr ? size : "");
            // The high byte takes the low byte of the hex size while the style bits stay: code
            // 0x0104 with size "2" becomes 0x0204.
            inner.font = static_cast<std::uint16_t>((inner.font & 0x00FF) | ((d & 0xFF) << 8));
        } else if (node.tag == "c") {
            // An absent or unparsable colour keeps the inherited one.
            if (const Colorref c = AttributeColor(node, "color"); c != kNoColor) {
                inner.color = c;
            }
        } else if (node.tag == "g") {
            const char* align = node.Attribute("align");
            const std::string_view a = align != nullptr ? align : "";
            // Only "c" and "b" are recognised; any other value, or none, means top.
            inner.valign = a == "c" ? VAlign::Center : a == "b" ? VAlign::Bottom : VAlign::Top;
        }
        // Unknown tags only group their content.
        Walk(node.children, inner, flow);
    }
}

// A link is one unbreakable box holding all its inner text, so it never wraps; a Piece for
// painting and a Link for hit testing share its rectangle.
void CBkRichText::PlaceLink(const RichNode& a, const RunState& state, RichFlow& flow) {
    std::uint16_t code = state.font;
    // A non-zero link style font replaces the inherited code, dropping the effect of surrounding
    // b, i, u and s tags.
    if (m_linkStyle && m_linkStyle->font != 0) {
        code = m_linkStyle->font;
    }
    auto font = BkFontPool::Instance().GetFont(code, IsDpiScaled());
    if (!font) {
        return;
    }
    Link link;
    link.text = a.InnerText();
    const char* id = a.Attribute("id");
    link.id = id != nullptr ? ParseInt(id) : 0;
    link.color = AttributeColor(a, "color");
    // Colours the element omits come from the link style if there is one; otherwise they stay
    // kNoColor and painting falls back to the piece colour.
    if (link.color == kNoColor && m_linkStyle) {
        link.color = m_linkStyle->crText;
    }
    link.hoverColor = AttributeColor(a, "hover_color");
    if (link.hoverColor == kNoColor && m_linkStyle) {
        link.hoverColor = m_linkStyle->crHover;
    }
    const int width = font->MeasureLine(link.text).cx;
    const int height = font->GetMetrics().height;
    const int x = flow.PlaceBox(width);
    // The top is computed after PlaceBox because the box may have started a new line.
    const int top = AlignedTop(flow.LineTop(), flow.LineHeight(), height, state.valign);
    link.rect = Rect::FromSize(x, top, width, height);
    Piece piece{link.text, link.rect, code, state.color};
    // The index of the Link pushed just below.
    piece.link = static_cast<int>(m_links.size());
    m_pieces.push_back(std::move(piece));
    m_links.push_back(std::move(link));
}

void CBkRichText::PlacePicture(const RichNode& img, const RunState& state, RichFlow& flow) {
    const char* src = img.Attribute("src");
    auto picture = src != nullptr ? Picture(src) : nullptr;
    if (!picture) {
        return;  // a picture that cannot be loaded is skipped
    }
    int w = picture->Width();
    int h = picture->Height();
    // Under DPI scaling only the drawn size is scaled; OnPaint stretches the whole bitmap into
    // that rectangle.
    if (IsDpiScaled()) {
        w = BkDpi::Scale(w);
        h = BkDpi::Scale(h);
    }
    const char* offset = img.Attribute("offset");
    const int dy = static_cast<int>(
        std::min<std::uint32_t>(ParseHex(offset != nullptr ? offset : ""), kMaxCoordinate));
    const int x = flow.PlaceBox(w);
    Piece piece;
    piece.rect = Rect::FromSize(x, flow.LineTop() + dy, w, h);
    piece.color = state.color;
    piece.picture = std::move(picture);
    // A color attribute fills the picture's rectangle behind it.
    piece.fill = AttributeColor(img, "color");
    m_pieces.push_back(std::move(piece));
}

// Cached by path for the element's lifetime, failed loads included as null, so an unreadable file
// is tried once rather than on every layout.
std::shared_ptr<const platform::Bitmap> CBkRichText::Picture(const std::string& path) {
    if (auto it = m_pictures.find(path); it != m_pictures.end()) {
        return it->second;
    }
    std::shared_ptr<const platform::Bitmap> picture;
    if (auto decoded = ReadPictureFile(Utf8ToUtf16(path))) {
        picture = std::make_shared<const platform::Bitmap>(std::move(*decoded));
    }
    m_pictures.emplace(path, picture);
    return picture;
}

void CBkRichText::OnPlacement(Point origin, int boxWidth, int boxHeight) {
    CBkWindow::OnPlacement(origin, boxWidth, boxHeight);
    // Layout follows each placement, against the new rectangle.
    Layout(m_rect);
}

Size CBkRichText::CalcSize(std::optional<Size> box) {
    // With all four position values and a box, the size comes from the position; otherwise it is
    // the content size.
    if (m_pos.count == 4 && box) {
        return PosSize(m_pos, box->cx, box->cy);
    }
    // Content size: the lines as they flow in the box's width.
    const int width = box ? box->cx : kUnboundedWidth;
    // Zero height from the element's current top-left; this also replaces the pieces, which the
    // next Layout against m_rect rebuilds.
    const Size used = Layout(Rect::FromSize(m_rect.left, m_rect.top, width, 0));
    // Capped at the box width: a part that does not fit even on an empty line still goes there and
    // can push UsedRight past it.
    return {std::min(used.cx, width), used.cy};
}

void CBkRichText::OnPaint(platform::DeviceContext& dc) {
    // Laid out again on every paint, so the pieces match the current rectangle and markup.
    Layout(m_rect);
    const BkStyle& style = Style();
    // Precedence: the element's colour, the style's colour, then the context's current colour.
    Colorref base = m_crText != kNoColor ? m_crText : style.crText;
    if (base == kNoColor) {
        base = dc.TextColor();  // what the container selected
    }
    const bool disabled = IsDisabledDeep();
    BkFontPool& fonts = BkFontPool::Instance();
    const bool scaled = IsDpiScaled();
    // Saved once around the clip and again per piece around font and colour, so nothing selected
    // here outlives the call.
    const platform::DcStateSaver saved(dc);
    ClipToRect(dc, m_rect);
    for (const Piece& piece : m_pieces) {
        if (piece.picture) {
            if (piece.fill != kNoColor) {
                dc.FillRect(piece.rect, piece.fill);
            }
            // The whole bitmap is stretched into the piece rectangle with the element's alpha.
            dc.AlphaBlend(*piece.picture, {0, 0, piece.picture->Width(), piece.picture->Height()},
                          piece.rect, m_alpha);
            continue;
        }
        // Lowest first: base, the c tag's colour, the link colour, the hover colour; a disabled
        // element overrides all with the style's disabled colour.
        Colorref color = piece.color != kNoColor ? piece.color : base;
        if (piece.link >= 0) {
            const Link& link = m_links[static_cast<std::size_t>(piece.link)];
            if (link.color != kNoColor) {
                color = link.color;
            }
            if (piece.link == m_hotLink && link.hoverColor != kNoColor) {
                color = link.hoverColor;
            }
        }
        if (disabled) {
            color = style.crDisabled;
        }
        auto font = fonts.GetFont(piece.font, scaled);
        const platform::DcStateSaver savedPiece(dc);
        // Without a font for the code, the context's current font is used.
        if (font) {
            dc.SetFont(font);
        }
        dc.SetTextColor(color);
        Rect r = piece.rect;
        dc.DrawText(piece.text, r, kPieceFormat);
    }
}

// The first link in layout order whose rectangle contains the point, or -1.
int CBkRichText::LinkAt(Point p) const {
    for (std::size_t i = 0; i < m_links.size(); ++i) {
        if (m_links[i].rect.Contains(p)) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

void CBkRichText::SetHotLink(int index) {
    if (index == m_hotLink) {
        return;
    }
    // Only the two links change colour.
    for (int i : {m_hotLink, index}) {
        // -1 and indices past the current links are skipped.
        if (i >= 0 && i < static_cast<int>(m_links.size())) {
            InvalidatePart(*this, m_links[static_cast<std::size_t>(i)].rect);
        }
    }
    m_hotLink = index;
}

platform::LResult CBkRichText::ProcessMessage(std::uint32_t message, platform::WParam wParam,
                                              platform::LParam lParam) {
    // The base class sees every message first; the mouse messages below then update hover and
    // press state, are marked handled and return 0.
    const platform::LResult result = CBkWindow::ProcessMessage(message, wParam, lParam);
    switch (message) {
        case platform::WM_MOUSEMOVE:
            SetHotLink(LinkAt(PointOf(lParam)));
            break;
        case platform::WM_LBUTTONDOWN:
            SetHotLink(LinkAt(PointOf(lParam)));
            // Remembered so that a command fires only when the button is released over the same
            // link.
            m_pressedLink = m_hotLink;
            break;
        case platform::WM_LBUTTONUP: {
            const int link = LinkAt(PointOf(lParam));
            // Press state is cleared on every release, whether or not a command is sent.
            const int pressed = std::exchange(m_pressedLink, -1);
            if (link >= 0 && link == pressed) {
                ElementNotify n;
                n.code = kNotifyCommand;
                // The link's id attribute, 0 when absent, is the item id of the command.
                n.itemId = static_cast<std::uint32_t>(m_links[static_cast<std::size_t>(link)].id);
                n.tagName = GetClassName();
                SendElementNotify(*this, n);
            }
            break;
        }
        case platform::WM_MOUSELEAVE:
            SetHotLink(-1);
            // Leaving the element cancels a press.
            m_pressedLink = -1;
            break;
        default:
            // Other messages keep the base result and are not marked handled.
            return result;
    }
    m_messageHandled = true;
    return 0;
}

void CBkRichText::SetCursorFromStyle() {
    // Over a link, forcecursor shows a hand, else the link style's cursor; off a link, or with
    // neither, the base cursor applies.
    if (m_hotLink >= 0) {
        if (m_forceCursor != 0) {
            platform::SetCursor(platform::CursorId::Hand);
            return;
        }
        if (m_linkStyle) {
            platform::SetCursor(m_linkStyle->cursor);
            return;
        }
    }
    CBkWindow::SetCursorFromStyle();
}

}  // namespace zeph::ui
