// Style class attributes and the style table.
#include "ui/bk_style.h"

#include <tinyxml2.h>

#include "ui/notation.h"

namespace zeph::ui {

namespace {

// DT_MODIFYSTRING would let the text call write into the element's text.
constexpr std::uint32_t kModifyString = 0x10000;

}  // namespace

// Colours and the cursor need only a repaint, and every other known name changes measurements and
// returns Layout. An unknown name, or a cursor value other than "hand" or "arrow", returns Unknown
// and leaves the style unchanged. The third parameter is not used.
AttrResult BkStyle::SetAttribute(std::string_view name, std::string_view value, bool) {
    struct ColorField {
        std::string_view name;
        Colorref BkStyle::*field;
    };
    static constexpr ColorField kColors[] = {
        {"crbg", &BkStyle::crBg},
        {"crbghover", &BkStyle::crBgHover},
        {"crtext", &BkStyle::crText},
        {"crhover", &BkStyle::crHover},
        {"crdisabled", &BkStyle::crDisabled},
        {"crpush", &BkStyle::crPush},
        {"crshadow", &BkStyle::crShadow},
    };
    for (const auto& c : kColors) {
        if (name == c.name) {
            // The pointer to member writes the matched colour field, so one loop serves all seven
            // names.
            this->*c.field = ParseColor(value);
            return AttrResult::Repaint;
        }
    }
    static constexpr IntMember<BkStyle> kInts[] = {
        {"x-margin", &BkStyle::xMargin},
        {"y-margin", &BkStyle::yMargin},
        {"spacing", &BkStyle::spacing},
        {"linespacing", &BkStyle::lineSpacing},
        {"shadow", &BkStyle::shadow},
        {"gdiplus", &BkStyle::gdiplus},
        {"gdipluscalctxt", &BkStyle::gdiplusCalcText},
        {"yhresizedisable", &BkStyle::yhResizeDisable},
        {"gditxtrndhit", &BkStyle::gdiTextRenderingHint},
        {"alphabg", &BkStyle::alphaBg},
        {"alphatxt", &BkStyle::alphaText},
        {"bggdiplus", &BkStyle::bgGdiplus},
    };
    if (SetIntMember(*this, kInts, name, value, &ParseCoordinate)) {
        return AttrResult::Layout;
    }
    if (name == "margin") {
        // Both margins take the same value, while x-margin and y-margin set them one at a time.
        xMargin = yMargin = ParseCoordinate(value);
        return AttrResult::Layout;
    }
    if (name == "textmode") {
        // Whatever hex is given, the kModifyString bit is cleared before it is stored.
        textMode = ParseHex(value) & ~kModifyString;
        return AttrResult::Layout;
    }
    if (name == "textmodeex") {
        textModeEx = ParseHex(value) & ~kModifyString;
        return AttrResult::Layout;
    }
    if (name == "font" || name == "hoverfont" || name == "pushfont") {
        // The parsed value is cut to 16 bits, so "1A0005" stores 0x0005.
        const auto code = static_cast<std::uint16_t>(ParseHex(value));
        (name == "font" ? font : name == "hoverfont" ? hoverFont : pushFont) = code;
        return AttrResult::Layout;
    }
    if (name == "cursor") {
        if (value == "hand") {
            cursor = platform::CursorId::Hand;
        } else if (value == "arrow") {
            cursor = platform::CursorId::Arrow;
        } else {
            return AttrResult::Unknown;
        }
        return AttrResult::Repaint;
    }
    if (name == "skin") {
        // Kept as a name only; nothing here checks that a skin of that name exists.
        skin = value;
        return AttrResult::Layout;
    }
    if (name == "name") {
        this->name = value;
        return AttrResult::Layout;
    }
    return AttrResult::Unknown;
}

BkStylePool& BkStylePool::Instance() {
    static BkStylePool pool;
    return pool;
}

void BkStylePool::Reset() {
    m_styles.clear();
    // The empty-named default goes back in on every reset, and FindStyle depends on it being
    // there.
    m_styles.emplace(std::string(), BkStyle());
}

// Only "class" children are read and other children are ignored. The result is true even when no
// class was added.
bool BkStylePool::LoadDocument(std::string_view utf8) {
    tinyxml2::XMLDocument doc;
    if (doc.Parse(utf8.data(), utf8.size()) != tinyxml2::XML_SUCCESS) {
        return false;
    }
    const tinyxml2::XMLElement* root = doc.RootElement();
    if (root == nullptr || std::string_view(root->Name()) != "style") {
        return false;
    }
    for (const auto* c = root->FirstChildElement("class"); c != nullptr;
         c = c->NextSiblingElement("class")) {
        const char* name = c->Attribute("name");
        // A class named "" is always skipped, because the default already holds the empty name.
        if (name == nullptr || m_styles.contains(std::string_view(name))) {
            continue;
        }
        BkStyle style;
        style.Load(c);
        m_styles.emplace(name, std::move(style));
    }
    return true;
}

// Falls back to the default when the name is unknown. The dereference below is valid because the
// constructor and Reset always leave the empty-named entry. The returned reference stays valid
// across later loads, which only insert, but not across Reset.
const BkStyle& BkStylePool::FindStyle(std::string_view name) const {
    auto it = m_styles.find(name);
    if (it == m_styles.end()) {
        it = m_styles.find(std::string_view());
    }
    return it->second;
}

// True for "" at all times, since the default is always present.
bool BkStylePool::Has(std::string_view name) const {
    return m_styles.contains(name);
}

}  // namespace zeph::ui
