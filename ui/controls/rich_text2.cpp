// The object tree of `richtext2`: loading, layout, drawing and clicks.
#include "ui/controls/rich_text2.h"

#include <tinyxml2.h>

#include <utility>

#include "base/strings.h"
#include "ui/bk_font.h"
#include "ui/bk_notify.h"
#include "ui/bk_string.h"
#include "ui/controls/control_notify.h"
#include "ui/controls/paint_clip.h"
#include "ui/controls/rich_flow.h"
#include "ui/controls/rich_markup.h"
#include "ui/notation.h"

namespace zeph::ui {

namespace {

constexpr int kUnboundedWidth = 1 << 20;

// Mouse messages pack x in the low word and y in the high word of lParam. Reading them signed
// keeps points left of or above the origin negative.
Point PointOf(platform::LParam lParam) {
    return {platform::LoWordSigned(lParam), platform::HiWordSigned(lParam)};
}

// A missing attribute reads as 0. For `id` and `notifymsg` that leaves the object not clickable.
int IntAttribute(const tinyxml2::XMLElement& xml, const char* name) {
    const char* v = xml.Attribute(name);
    return v != nullptr ? ParseInt(v) : 0;
}

// The text node's UTF-8 value is converted to UTF-16, then string references are replaced from the
// shared string table. A null value counts as empty text.
std::u16string TextOf(const tinyxml2::XMLText& text) {
    return ReplaceStringReferences(Utf8ToUtf16(text.Value() != nullptr ? text.Value() : ""),
                                   BkString::Instance());
}

// The colour of text in a class for a state: disabled, pushed, hovered or
// normal; kNoColor when the class has none for it.
Colorref StateColor(const BkStyle& style, std::uint32_t state, bool disabled) {
    // Disabled wins even when the class has no disabled colour; Draw then falls back to the
    // element's colour. Pushed is checked before hover, so an object that is both pressed and
    // hovered shows the pushed colour.
    if (disabled) {
        return style.crDisabled;
    }
    if ((state & kStatePushed) != 0 && style.crPush != kNoColor) {
        return style.crPush;
    }
    if ((state & kStateHover) != 0 && style.crHover != kNoColor) {
        return style.crHover;
    }
    return style.crText;
}

// Only these three tags become objects. Any other tag yields null and Load skips it, so a
// top-level `char` is dropped; `char` is built only inside a `text`.
std::unique_ptr<CBkRichtextObjBase> MakeObject(std::string_view tag, CBkRichtextObjBase* parent) {
    if (tag == "text") {
        return std::make_unique<CBkRichtextObj>(parent);
    }
    if (tag == "break") {
        return std::make_unique<CBkRichBreakObj>(parent);
    }
    if (tag == "offset") {
        return std::make_unique<CBkRichOffsetObj>(parent);
    }
    return nullptr;
}

}  // namespace

// ------------------------------------------------------------------ objects

void CBkRichtextObjBase::Load(const tinyxml2::XMLElement& xml, int depth) {
    // `id` and `notifymsg` are read for every object kind before its own content, so `break` and
    // `offset` can also carry them.
    m_id = IntAttribute(xml, "id");
    m_notifyMsg = static_cast<std::uint32_t>(IntAttribute(xml, "notifymsg"));
    LoadContent(xml, depth);
}

// Checks only this object's own pieces. Objects without pieces, such as `break` and `offset`, are
// never hit.
CBkRichtextObjBase* CBkRichtextObjBase::HitTest(Point p) {
    for (const Piece& piece : m_pieces) {
        if (piece.rect.Contains(p)) {
            return this;
        }
    }
    return nullptr;
}

// Starts from a default Rect and unions in each piece's rectangle.
Rect CBkRichtextObjBase::Bounds() const {
    Rect r;
    for (const Piece& piece : m_pieces) {
        r = r.Union(piece.rect);
    }
    return r;
}

const BkStyle& CBkRichtextObjBase::StyleClass() const {
    return BkStylePool::Instance().FindStyle("");
}

void CBkRichtextObj::LoadContent(const tinyxml2::XMLElement& xml, int depth) {
    if (const char* c = xml.Attribute("class")) {
        m_class = c;
    }
    // Stored clamped and added to the top of every piece in Layout, moving this object's text down
    // by that many pixels.
    m_adjust = ClampCoordinate(IntAttribute(xml, "adjust"));
    // Children are kept in document order. Text nodes become plain segments and `char` elements
    // become sub-objects, so text before, inside and after a `char` flows on the same lines.
    for (const tinyxml2::XMLNode* n = xml.FirstChild(); n != nullptr; n = n->NextSibling()) {
        if (const tinyxml2::XMLText* text = n->ToText()) {
            m_segments.push_back({TextOf(*text), nullptr});
        } else if (const tinyxml2::XMLElement* e = n->ToElement()) {
            // Elements other than `char` are ignored. A `char` that would reach kMaxRichDepth is
            // dropped together with everything inside it.
            if (std::string_view(e->Name()) != "char" || depth + 1 >= kMaxRichDepth) {
                continue;
            }
            auto sub = std::make_unique<CBkRichTextSubTextObj>(this);
            sub->Load(*e, depth + 1);
            m_segments.push_back({{}, std::move(sub)});
        }
    }
}

// A `char` without a class climbs its parents until one has a class. At the top, the object looks
// up its own class name in the style pool.
const BkStyle& CBkRichtextObj::StyleClass() const {
    // A piece without a class of its own looks like the text around it.
    if (m_class.empty() && Parent() != nullptr) {
        return Parent()->StyleClass();
    }
    return BkStylePool::Instance().FindStyle(m_class);
}

void CBkRichtextObj::Layout(RichFlow& flow, const Rich2Context& ctx) {
    // Pieces are rebuilt on every layout; without clearing they would pile up on each paint.
    m_pieces.clear();
    const BkStyle& style = StyleClass();
    // The class's font code wins; otherwise the element's font is used, which is its own `font`
    // when set, else its style's.
    const std::uint16_t code = style.font != 0 ? style.font : ctx.elementFont;
    auto font = BkFontPool::Instance().GetFont(code, ctx.dpiScaled);
    for (Segment& segment : m_segments) {
        if (segment.sub) {
            segment.sub->Layout(flow, ctx);
            continue;
        }
        // Sub-objects are handled before this check, so a missing font skips only this object's
        // own text. That text then takes no room in the flow.
        if (!font || segment.text.empty()) {
            continue;
        }
        const int height = font->GetMetrics().height;
        // FlowText wraps the text and calls back once for each line it lands on. Each callback
        // becomes a piece as tall as the font, shifted down by `adjust`.
        flow.FlowText(
            segment.text, *font, [&](std::u16string_view text, int x, int lineTop, int width) {
                m_pieces.push_back(
                    {std::u16string(text), Rect::FromSize(x, lineTop + m_adjust, width, height)});
            });
    }
}

void CBkRichtextObj::Draw(IRichTextGraphics& g, const Rich2Context& ctx) const {
    const BkStyle& style = StyleClass();
    if (!m_pieces.empty()) {
        // The element's broadcast hover and pushed bits are ORed into each object's own state, so
        // hovering the element can recolour every object.
        Colorref color = StateColor(style, m_state | ctx.broadcastState, ctx.disabled);
        if (color == kNoColor) {
            color = ctx.elementColor;
        }
        const std::uint16_t code = style.font != 0 ? style.font : ctx.elementFont;
        g.SetFont(BkFontPool::Instance().GetFont(code, ctx.dpiScaled));
        // When neither the class nor the element gives a colour, the device context keeps whatever
        // text colour it already has.
        if (color != kNoColor) {
            g.SetTextColor(color);
        }
        for (const Piece& piece : m_pieces) {
            g.DrawText(piece.text, piece.rect);
        }
    }
    // Sub-objects draw after this object's pieces, each setting its own font and colour.
    for (const Segment& segment : m_segments) {
        if (segment.sub) {
            segment.sub->Draw(g, ctx);
        }
    }
}

// Sub-objects are asked first, so the innermost `char` under the point wins over the `text` that
// holds it.
CBkRichtextObjBase* CBkRichtextObj::HitTest(Point p) {
    for (Segment& segment : m_segments) {
        if (segment.sub) {
            if (CBkRichtextObjBase* hit = segment.sub->HitTest(p)) {
                return hit;
            }
        }
    }
    return CBkRichtextObjBase::HitTest(p);
}

Rect CBkRichtextObj::Bounds() const {
    Rect r = CBkRichtextObjBase::Bounds();
    for (const Segment& segment : m_segments) {
        if (segment.sub) {
            r = r.Union(segment.sub->Bounds());
        }
    }
    return r;
}

void CBkRichBreakObj::Layout(RichFlow& flow, const Rich2Context&) {
    flow.NewLine();
}

void CBkRichOffsetObj::LoadContent(const tinyxml2::XMLElement& xml, int) {
    m_length = ClampCoordinate(IntAttribute(xml, "length"));
}

void CBkRichOffsetObj::Layout(RichFlow& flow, const Rich2Context&) {
    flow.Offset(m_length);
}

// ------------------------------------------------------------------ element

bool CBkRichText2Wnd::Load(const tinyxml2::XMLElement* xml) {
    // m_hot and m_pressed point into the old tree. Clearing them together with the objects keeps
    // them from outliving it.
    m_objects.clear();
    m_hot = m_pressed = nullptr;
    if (xml != nullptr) {
        for (const auto* e = xml->FirstChildElement(); e != nullptr; e = e->NextSiblingElement()) {
            if (auto object = MakeObject(e->Name(), nullptr)) {
                object->Load(*e, 0);
                m_objects.push_back(std::move(object));
            }
        }
    }
    // The element's own attributes are read by the base after the object tree is built.
    return CBkWindow::Load(xml);
}

AttrResult CBkRichText2Wnd::SetAttribute(std::string_view name, std::string_view value,
                                         bool loading) {
    // Base attributes are tried first; only names the base does not know reach this element's
    // list.
    const AttrResult base = CBkWindow::SetAttribute(name, value, loading);
    if (base != AttrResult::Unknown) {
        return base;
    }
    static constexpr IntMember<CBkRichText2Wnd> kInts[] = {
        {"checkdcwinorg", &CBkRichText2Wnd::m_checkDcWinOrg},
        {"checkdcvieworg", &CBkRichText2Wnd::m_checkDcViewOrg},
        {"broadcaststate", &CBkRichText2Wnd::m_broadcastState},
    };
    // Each of these three integer attributes asks for a repaint when set.
    if (SetIntMember(*this, kInts, name, value)) {
        return AttrResult::Repaint;
    }
    return AttrResult::Unknown;
}

Rich2Context CBkRichText2Wnd::Context() const {
    Rich2Context ctx;
    const BkStyle& style = Style();
    // The element's own font and colour take precedence over its style class's.
    ctx.elementFont = m_font != 0 ? m_font : style.font;
    ctx.elementColor = m_crText != kNoColor ? m_crText : style.crText;
    ctx.dpiScaled = IsDpiScaled();
    ctx.disabled = IsDisabledDeep();
    if (m_broadcastState != 0) {
        // Only the hover and pushed bits are shared, and only when `broadcaststate` is non-zero.
        ctx.broadcastState = m_state & (kStateHover | kStatePushed);
    }
    return ctx;
}

Size CBkRichText2Wnd::Layout(const Rect& area) {
    const BkStyle& style = Style();
    RichFlow flow(area, style.xMargin, style.spacing, style.lineSpacing);
    const Rich2Context ctx = Context();
    for (auto& object : m_objects) {
        object->Layout(flow, ctx);
    }
    // The right margin is added back to the used width. For example, with area.left 10, UsedRight
    // 110 and xMargin 4, the width is 104.
    return {flow.UsedRight() - area.left + style.xMargin, flow.UsedBottom() - area.top};
}

void CBkRichText2Wnd::OnPlacement(Point origin, int boxWidth, int boxHeight) {
    CBkWindow::OnPlacement(origin, boxWidth, boxHeight);
    // Laying out right after placement gives hit testing current pieces even before the first
    // paint.
    Layout(m_rect);
}

Size CBkRichText2Wnd::CalcSize(std::optional<Size> box) {
    // A four-coordinate position, together with a box, sets the size from the position alone,
    // without any layout.
    if (m_pos.count == 4 && box) {
        return PosSize(m_pos, box->cx, box->cy);
    }
    // The text is measured from the current top-left with zero height; only the width limits
    // wrapping.
    const int width = box ? box->cx : kUnboundedWidth;
    const Size used = Layout(Rect::FromSize(m_rect.left, m_rect.top, width, 0));
    // The reported width never exceeds the box, or kUnboundedWidth when there is no box.
    return {std::min(used.cx, width), used.cy};
}

void CBkRichText2Wnd::OnPaint(platform::DeviceContext& dc) {
    // Layout runs again at paint, so pieces, hit testing and invalidation follow the current
    // rectangle.
    Layout(m_rect);
    Rich2Context ctx = Context();
    // An element with no text colour anywhere uses the device context's current colour. Objects
    // without a class colour draw in it.
    if (ctx.elementColor == kNoColor) {
        ctx.elementColor = dc.TextColor();
    }
    // The saver restores the device context's state, including the clip set next, when OnPaint
    // returns.
    const platform::DcStateSaver saved(dc);
    // The clip is in the device context's own coordinates, so its window
    // and viewport origins are always taken into account.
    ClipToRect(dc, m_rect);
    // The antialiased path is used when the class sets `gdiplus` or the alpha is partial (1 to
    // 254). Alpha 0 and 255 use plain GDI.
    const bool antialiased = Style().gdiplus != 0 || (m_alpha >= 1 && m_alpha <= 254);
    if (antialiased) {
        CRichTextGdiPlusGraphics g(dc, m_alpha);
        for (const auto& object : m_objects) {
            object->Draw(g, ctx);
        }
    } else {
        CRichTextGdiGraphics g(dc);
        for (const auto& object : m_objects) {
            object->Draw(g, ctx);
        }
    }
}

// Top-level objects are tried in document order, and the first hit wins.
CBkRichtextObjBase* CBkRichText2Wnd::ObjectAt(Point p) {
    for (auto& object : m_objects) {
        if (CBkRichtextObjBase* hit = object->HitTest(p)) {
            return hit;
        }
    }
    return nullptr;
}

void CBkRichText2Wnd::SetHot(CBkRichtextObjBase* object) {
    // Returning early avoids repainting when the mouse moves within the same object.
    if (object == m_hot) {
        return;
    }
    // This loop clears the hover bit on the old object and sets it on the new one, invalidating
    // each one's bounds. Either may be null.
    for (CBkRichtextObjBase* o : {m_hot, object}) {
        if (o != nullptr) {
            o->SetState(o == object ? o->State() | kStateHover : o->State() & ~kStateHover);
            InvalidatePart(*this, o->Bounds());
        }
    }
    m_hot = object;
}

void CBkRichText2Wnd::Click(CBkRichtextObjBase* object) {
    // The innermost object that has an id or a message answers.
    while (object != nullptr && !object->Clickable()) {
        // A click bubbles outwards. For example, a `char` with no id inside a `text` with id 5
        // reports 5.
        object = object->Parent();
    }
    if (object == nullptr) {
        return;
    }
    // A message takes precedence over a command notification. If no notify target exists, nothing
    // is sent at all.
    if (object->NotifyMsg() != 0) {
        if (const platform::WindowHandle target = NotifyTarget(*this); target != 0) {
            // wParam carries the object's id and lParam the element's own id.
            platform::SendMessage(target, object->NotifyMsg(),
                                  static_cast<platform::WParam>(object->Id()), m_id);
        }
        return;
    }
    ElementNotify n;
    n.code = kNotifyCommand;
    n.itemId = static_cast<std::uint32_t>(object->Id());
    n.tagName = GetClassName();
    SendElementNotify(*this, n);
}

platform::LResult CBkRichText2Wnd::ProcessMessage(std::uint32_t message, platform::WParam wParam,
                                                  platform::LParam lParam) {
    // The base always runs first. Its result is returned only for messages this switch does not
    // handle.
    const platform::LResult result = CBkWindow::ProcessMessage(message, wParam, lParam);
    switch (message) {
        case platform::WM_MOUSEMOVE:
            SetHot(ObjectAt(PointOf(lParam)));
            break;
        case platform::WM_LBUTTONDOWN:
            SetHot(ObjectAt(PointOf(lParam)));
            m_pressed = m_hot;
            if (m_pressed != nullptr) {
                m_pressed->SetState(m_pressed->State() | kStatePushed);
                InvalidatePart(*this, m_pressed->Bounds());
            }
            break;
        case platform::WM_LBUTTONUP: {
            // m_pressed is cleared before Click runs. A click counts only when the button is
            // released over the same object it was pressed on; releasing elsewhere only removes
            // the pushed look.
            CBkRichtextObjBase* pressed = std::exchange(m_pressed, nullptr);
            if (pressed != nullptr) {
                pressed->SetState(pressed->State() & ~kStatePushed);
                InvalidatePart(*this, pressed->Bounds());
                if (ObjectAt(PointOf(lParam)) == pressed) {
                    Click(pressed);
                }
            }
            break;
        }
        case platform::WM_MOUSELEAVE:
            if (m_pressed != nullptr) {
                // The pushed bit is dropped without invalidating that object here. SetHot next
                // repaints only the hot object's bounds.
                m_pressed->SetState(m_pressed->State() & ~kStatePushed);
                m_pressed = nullptr;
            }
            SetHot(nullptr);
            break;
        default:
            return result;
    }
    // Mouse messages handled here are marked as handled and return 0.
    m_messageHandled = true;
    return 0;
}

void CBkRichText2Wnd::SetCursorFromStyle() {
    if (m_hot != nullptr) {
        // Over an object, the cursor comes from that object's style class rather than the
        // element's.
        platform::SetCursor(m_hot->StyleClass().cursor);
        return;
    }
    CBkWindow::SetCursorFromStyle();
}

}  // namespace zeph::ui
