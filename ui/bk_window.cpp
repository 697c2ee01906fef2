// Element attributes, loading, state, placement and the handle map.
#include "ui/bk_window.h"

#include <tinyxml2.h>

#include <atomic>
#include <mutex>
#include <span>
#include <unordered_map>

#include "base/strings.h"
#include "platform/windows/cursor.h"
#include "ui/bk_dialog.h"
#include "ui/bk_dpi.h"
#include "ui/bk_string.h"
#include "ui/bk_style.h"
#include "ui/bk_transform.h"

namespace zeph::ui {

// -------------------------------------------------------------- handle map

namespace {

struct HandleMap {
    std::mutex m;
    std::unordered_map<ElementHandle, CBkWindow*> elements;
    ElementHandle next = 1;
};

// The map is allocated on first use and never deleted, so elements destroyed during static
// teardown can still unregister.
HandleMap& TheMap() {
    static HandleMap* map = new HandleMap;  // elements may outlive static destruction order
    return *map;
}

}  // namespace

ElementHandle BkHandleMap::Register(CBkWindow* element) {
    HandleMap& map = TheMap();
    std::lock_guard lock(map.m);
    // Handles are issued in sequence starting at 1. When the counter wraps past the largest value
    // it becomes 0 and is reset to 1, so 0 is never issued.
    ElementHandle h = map.next++;
    if (map.next == 0) {
        map.next = 1;  // 0 means "no element"
    }
    map.elements[h] = element;
    return h;
}

void BkHandleMap::Unregister(ElementHandle handle) {
    HandleMap& map = TheMap();
    std::lock_guard lock(map.m);
    // Erasing an unknown handle does nothing, so unregistering 0 or a handle already removed is a
    // no-op.
    map.elements.erase(handle);
}

CBkWindow* BkHandleMap::Find(ElementHandle handle) {
    // Handle 0 returns nullptr without taking the lock.
    if (handle == 0) {
        return nullptr;
    }
    HandleMap& map = TheMap();
    std::lock_guard lock(map.m);
    auto it = map.elements.find(handle);
    // The lock covers only the lookup; the caller uses the returned pointer after the lock is
    // released.
    return it == map.elements.end() ? nullptr : it->second;
}

std::size_t BkHandleMap::Count() {
    HandleMap& map = TheMap();
    std::lock_guard lock(map.m);
    return map.elements.size();
}

// ------------------------------------------------------------------ element

CBkWindow::CBkWindow(const char* tag) : CBkObject(tag) {
    // Registering in the base constructor gives every element, of any derived class, a handle for
    // its lifetime. The destructor removes it, so Find on that handle afterwards yields nullptr.
    m_handle = BkHandleMap::Register(this);
}

CBkWindow::~CBkWindow() {
    BkHandleMap::Unregister(m_handle);
}

CBkDialog* CBkWindow::Parent() const {
    // The parent is stored as a handle, so a destroyed parent resolves to nullptr. The downcast is
    // taken only when the found element reports IsContainer.
    CBkWindow* parent = BkHandleMap::Find(m_parent);
    return parent != nullptr && parent->IsContainer() ? static_cast<CBkDialog*>(parent) : nullptr;
}

void CBkWindow::SetParent(CBkDialog* parent) {
    // Passing nullptr detaches the element (handle 0) and keeps its DPI-awareness. A real parent
    // copies its own awareness into the child.
    m_parent = parent != nullptr ? parent->Handle() : 0;
    if (parent != nullptr) {
        m_dpiAware = parent->DpiAware();
    }
}

const BkStyle& CBkWindow::Style() const {
    // The style is looked up by class name on every call, so a later `class` attribute takes
    // effect at once.
    return BkStylePool::Instance().FindStyle(m_class);
}

bool CBkWindow::IsDpiScaled() const {
    // Scaled only when the element opts in and DPI scaling is active.
    return m_dpiAware && BkDpi::IsActive();
}

bool CBkWindow::IsVisibleDeep() const {
    // Walks up through parent handles until one resolves to nullptr; a single hidden ancestor
    // makes the element invisible.
    for (const CBkWindow* e = this; e != nullptr; e = BkHandleMap::Find(e->m_parent)) {
        if (!e->IsVisible()) {
            return false;
        }
    }
    return true;
}

bool CBkWindow::IsDisabledDeep() const {
    // Same upward walk: the disabled bit on the element or any ancestor counts.
    for (const CBkWindow* e = this; e != nullptr; e = BkHandleMap::Find(e->m_parent)) {
        if ((e->m_state & kStateDisabled) != 0) {
            return true;
        }
    }
    return false;
}

bool CBkWindow::Load(const tinyxml2::XMLElement* xml) {
    if (xml == nullptr) {
        return false;
    }
    // GetText is null for an element without text, which is treated as empty.
    const char* text = xml->GetText();
    m_text =
        ReplaceStringReferences(Utf8ToUtf16(text != nullptr ? text : ""), BkString::Instance());
    // The size modes are reset before the base load, so attributes it applies (`pos`, `width`,
    // `height`) can change them again.
    m_widthMode = SizeMode::FromPosOrContent;
    m_heightMode = SizeMode::FromPosOrContent;
    CBkObject::Load(xml);
    // `show` is read after the base load and wins over it. An empty value leaves the hidden bit
    // unchanged; "0" hides and any other number shows.
    if (const char* show = xml->Attribute("show"); show != nullptr && *show != '\0') {
        if (ParseInt(show) == 0) {
            m_state |= kStateHidden;
        } else {
            m_state &= ~kStateHidden;
        }
    }
    // width, height and float apply only without a 2- or 4-value pos; e.g. pos="10,20" with
    // width="100" ignores the width.
    if (m_pos.count != 2 && m_pos.count != 4) {
        ReadSizeAttributes(xml->Attribute("width"), xml->Attribute("height"));
        m_float = ParseInt(xml->Attribute("float") != nullptr ? xml->Attribute("float") : "");
    }
    return true;
}

void CBkWindow::ReadSizeAttributes(const char* width, const char* height) {
    // Per dimension: absent gives FromPosOrContent, "full" gives Full, and a positive coordinate
    // gives Fixed and is stored in `fixed`. Zero, negative or unparsable values give
    // FromPosOrContent and leave `fixed` untouched.
    auto mode = [](const char* value, int& fixed) {
        if (value == nullptr) {
            return SizeMode::FromPosOrContent;
        }
        if (std::string_view(value) == "full") {
            return SizeMode::Full;
        }
        const int n = ParseCoordinate(value);
        if (n > 0) {
            fixed = n;
            return SizeMode::Fixed;
        }
        return SizeMode::FromPosOrContent;
    };
    m_widthMode = mode(width, m_fixedWidth);
    m_heightMode = mode(height, m_fixedHeight);
    // The content is measured, unbounded, only when a dimension depends on it. For width="80" with
    // no height, right = left + 80 and bottom = top + content height. A Full dimension also takes
    // the content size until placement.
    if (m_widthMode == SizeMode::FromPosOrContent || m_heightMode == SizeMode::FromPosOrContent) {
        const Size content = CalcSize(std::nullopt);
        m_rect.right = m_rect.left + (m_widthMode == SizeMode::Fixed ? m_fixedWidth : content.cx);
        m_rect.bottom = m_rect.top + (m_heightMode == SizeMode::Fixed ? m_fixedHeight : content.cy);
    }
}

AttrResult CBkWindow::SetAttribute(std::string_view name, std::string_view value, bool loading) {
    // Each integer attribute maps to a pointer-to-member and to the result the caller acts on.
    struct IntField {
        std::string_view name;
        int CBkWindow::*field;
        AttrResult result;
    };
    static constexpr IntField kInts[] = {
        {"id", &CBkWindow::m_id, AttrResult::Repaint},
        {"alphatxt", &CBkWindow::m_alphaText, AttrResult::Layout},
        {"transparent", &CBkWindow::m_transparent, AttrResult::Repaint},
        {"headacceptlbtndownmsg", &CBkWindow::m_headAcceptsButtonDown, AttrResult::Repaint},
        {"userdata", &CBkWindow::m_userData, AttrResult::Repaint},
        {"notify", &CBkWindow::m_notify, AttrResult::Repaint},
        {"forceupdatestyle", &CBkWindow::m_forceUpdateStyle, AttrResult::Layout},
        {"autofixtextrect", &CBkWindow::m_autoFixTextRect, AttrResult::Layout},
        {"border", &CBkWindow::m_border, AttrResult::Layout},
        {"correctdrawbg", &CBkWindow::m_correctDrawBg, AttrResult::Layout},
    };
    // Linear scan; the first matching name is parsed with ParseInt and returned.
    for (const auto& f : kInts) {
        if (name == f.name) {
            this->*f.field = ParseInt(value);
            return f.result;
        }
    }
    if (name == "class") {
        // A class change reports Layout, since the style supplies the margins and fonts that size
        // the element.
        m_class = value;
        return AttrResult::Layout;
    }
    if (name == "crbg") {
        m_crBg = ParseColor(value);
        return AttrResult::Repaint;
    }
    if (name == "crtext") {
        m_crText = ParseColor(value);
        return AttrResult::Repaint;
    }
    if (name == "font") {
        // Parsed as hex and truncated to 16 bits.
        m_font = static_cast<std::uint16_t>(ParseHex(value));
        return AttrResult::Repaint;
    }
    if (name == "href") {
        m_href = Utf8ToUtf16(value);
        return AttrResult::Repaint;
    }
    if (name == "tip") {
        m_tip = Utf8ToUtf16(value);
        return AttrResult::Repaint;
    }
    // valign accepts only top/middle/bottom and align only left/center/right. Any other word
    // leaves the alignment unchanged and returns Unknown.
    if (name == "valign" || name == "align") {
        static constexpr std::pair<std::string_view, std::uint32_t> kVertical[] = {
            {"top", kVAlignTop}, {"middle", kVAlignMiddle}, {"bottom", kVAlignBottom}};
        static constexpr std::pair<std::string_view, std::uint32_t> kHorizontal[] = {
            {"left", kAlignLeft}, {"center", kAlignCenter}, {"right", kAlignRight}};
        const bool vertical = name == "valign";
        for (auto [word, v] : vertical ? std::span(kVertical) : std::span(kHorizontal)) {
            if (value == word) {
                (vertical ? m_valign : m_align) = v;
                return AttrResult::Layout;
            }
        }
        return AttrResult::Unknown;
    }
    if (name == "pos") {
        // An empty pos keeps the previous position but still reports Layout.
        if (value.empty()) {
            return AttrResult::Layout;
        }
        // Values are scaled only when IsDpiScaled holds at this moment, so DPI-awareness must be
        // settled before pos is set.
        m_pos = ParsePos(value, IsDpiScaled() ? &BkDpi::Scale : nullptr);
        // A 2- or 4-value pos overrides any earlier width/height modes.
        if (m_pos.count == 2 || m_pos.count == 4) {
            m_widthMode = SizeMode::FromPosOrContent;
            m_heightMode = SizeMode::FromPosOrContent;
        }
        // During load nothing is repositioned; afterwards the parent re-places the child at once.
        if (!loading) {
            if (CBkDialog* parent = Parent()) {
                parent->RepositionChild(this);
            }
        }
        return AttrResult::Layout;
    }
    return AttrResult::Unknown;
}

void CBkWindow::SetCursorFromStyle() {
    platform::SetCursor(Style().cursor);
}

std::uint32_t CBkWindow::ModifyState(std::uint32_t add, std::uint32_t remove) {
    const std::uint32_t old = m_state;
    // remove wins over add: adding and removing kStateHover together clears it.
    m_state = (m_state | add) & ~remove;
    return old;
}

ElementHandle CBkWindow::HitTest(Point point, bool onlyEnabled) {
    // Returns this element's handle, or 0 when the point is outside the rectangle or, with
    // onlyEnabled, the element is disabled directly or through an ancestor.
    if (!m_rect.Contains(point) || (onlyEnabled && IsDisabledDeep())) {
        return 0;
    }
    return m_handle;
}

bool CBkWindow::NeedsRedrawOnStateChange(std::uint32_t oldState) const {
    // The style is consulted only after a real state change.
    if (oldState == m_state) {
        return false;
    }
    // Anything that draws differently per state: a state-dependent skin,
    // state colours or fonts.
    const BkStyle& style = Style();
    if (!style.skin.empty()) {
        return true;
    }
    // Without a skin, only state colours or fonts, or a flip of the disabled bit, force a repaint.
    // For example, toggling hover on a class with no hover colour or font returns false.
    return style.crHover != kNoColor || style.crPush != kNoColor || style.crBgHover != kNoColor ||
           style.hoverFont != 0 || style.pushFont != 0 ||
           ((oldState ^ m_state) & kStateDisabled) != 0;
}

platform::LResult CBkWindow::ProcessMessage(std::uint32_t message, platform::WParam wParam,
                                            platform::LParam lParam) {
    // Reset for each message; in the base only WM_SHOWWINDOW marks the message handled.
    m_messageHandled = false;
    if (message == platform::WM_SHOWWINDOW) {
        // A nonzero wParam clears the hidden bit and zero sets it. No repaint is requested here.
        ModifyState(wParam != 0 ? 0 : kStateHidden, wParam != 0 ? kStateHidden : 0);
        m_messageHandled = true;
    }
    const bool mouse = (message >= platform::WM_MOUSEMOVE && message <= platform::WM_MOUSEWHEEL) ||
                       message == platform::WM_MOUSELEAVE;
    if (mouse && m_mouseHook != nullptr) {
        // The point is split as signed words, so positions left of or above the client area stay
        // negative. The base always returns 0.
        m_mouseHook->OnElementMouse(
            message, this, m_rect,
            {platform::LoWordSigned(lParam), platform::HiWordSigned(lParam)});
    }
    return 0;
}

void CBkWindow::NotifyInvalidate() {
    NotifyInvalidate(m_rect);
}

void CBkWindow::NotifyInvalidate(const Rect& rect) {
    // Nothing is requested without a host or while the element or any ancestor is hidden.
    if (m_container != nullptr && IsVisibleDeep()) {
        m_container->RequestRepaint(DeviceBounds(rect));
    }
}

Rect CBkWindow::DeviceBounds(const Rect& rect) const {
    Rect r = rect;
    // Applies the element's own transform first, then each ancestor's, each about that element's
    // top-left corner, skipping identity transforms. The result is the mapped bounding rectangle.
    for (const CBkWindow* e = this; e != nullptr; e = BkHandleMap::Find(e->m_parent)) {
        if (!e->m_transform.IsIdentity()) {
            r = MapBounds(AboutPoint(e->m_transform, e->m_rect.TopLeft()), r);
        }
    }
    return r;
}

// Priority is disabled, then pushed, then hovered; pushed and hovered together gives 2.
int CBkWindow::CorrectedState() const {
    if (IsDisabledDeep()) {
        return 3;
    }
    if (m_state & kStatePushed) {
        return 2;
    }
    if (m_state & kStateHover) {
        return 1;
    }
    return 0;
}

int CBkWindow::BackgroundSkinState() const {
    // Without correctdrawbg the raw state bits are the index, e.g. hover|checked gives 5.
    return m_correctDrawBg != 0 ? CorrectedState() : static_cast<int>(m_state);
}

// ------------------------------------------------------------------ layout

void CBkWindow::OnPlacement(Point origin, int boxWidth, int boxHeight) {
    // The rectangle is moved to the origin first, keeping its old size, so content measuring
    // starts from the new position.
    m_rect = Rect::FromSize(origin.x, origin.y, m_rect.Width(), m_rect.Height());
    const Size size = CalcSize(Size{boxWidth, boxHeight});
    m_rect = Rect::FromSize(origin.x, origin.y, size.cx, size.cy);
    if (m_widthMode == SizeMode::Full) {
        // Full stretches to the box's right edge, but never leaves a negative width; Fixed
        // overrides the calculated width.
        m_rect.right = std::max(m_rect.left, origin.x + boxWidth);
    } else if (m_widthMode == SizeMode::Fixed) {
        m_rect.right = m_rect.left + m_fixedWidth;
    }
    if (m_heightMode == SizeMode::Full) {
        m_rect.bottom = std::max(m_rect.top, origin.y + boxHeight);
    } else if (m_heightMode == SizeMode::Fixed) {
        m_rect.bottom = m_rect.top + m_fixedHeight;
    }
}

Size CBkWindow::CalcSize(std::optional<Size> box) {
    // A 4-value pos needs a box to resolve, so the unbounded measure during load falls back to the
    // content size.
    if (m_pos.count == 4 && box) {
        return PosSize(m_pos, box->cx, box->cy);
    }
    return ContentSize(box);
}

}  // namespace zeph::ui
