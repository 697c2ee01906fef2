// Copying inline markup out of the layout document.
#include "ui/controls/rich_markup.h"

#include <tinyxml2.h>

#include "base/ascii.h"
#include "base/strings.h"
#include "ui/bk_string.h"

namespace zeph::ui {

namespace {

// Recursively copies text and element children in document order; depth counts element nesting
// below the rich text element, starting at 0.
void CopyChildren(const tinyxml2::XMLNode* parent, std::vector<RichNode>& out, int depth) {
    for (const tinyxml2::XMLNode* n = parent->FirstChild(); n != nullptr; n = n->NextSibling()) {
        if (const tinyxml2::XMLText* text = n->ToText()) {
            RichNode node;
            // A null text value becomes empty; string references are replaced through the BkString
            // instance after conversion to UTF-16.
            node.text = ReplaceStringReferences(
                Utf8ToUtf16(text->Value() != nullptr ? text->Value() : ""), BkString::Instance());
            out.push_back(std::move(node));
        } else if (const tinyxml2::XMLElement* e = n->ToElement()) {
            // An element at the depth limit is dropped with its whole subtree, so the copy holds
            // at most kMaxRichDepth levels of elements.
            if (depth >= kMaxRichDepth) {
                continue;
            }
            RichNode node;
            node.kind = RichNode::Kind::Element;
            // Tags are lower-cased so Is() can compare with lower-case names; attribute names keep
            // their case.
            node.tag = AsciiLower(e->Name());
            for (const tinyxml2::XMLAttribute* a = e->FirstAttribute(); a != nullptr;
                 a = a->Next()) {
                node.attributes.emplace_back(a->Name(), a->Value());
            }
            CopyChildren(e, node.children, depth + 1);
            out.push_back(std::move(node));
        }
    }
}

// Text nodes add their text; elements add their children's text, recursively.
void AppendText(const RichNode& node, std::u16string& out) {
    if (node.kind == RichNode::Kind::Text) {
        out += node.text;
        return;
    }
    for (const RichNode& child : node.children) {
        AppendText(child, out);
    }
}

}  // namespace

// Linear search; with duplicate names the first one wins.
const char* RichNode::Attribute(std::string_view name) const {
    for (const auto& [n, v] : attributes) {
        if (n == name) {
            return v.c_str();
        }
    }
    return nullptr;
}

std::u16string RichNode::InnerText() const {
    std::u16string out;
    AppendText(*this, out);
    return out;
}

std::vector<RichNode> CopyRichMarkup(const tinyxml2::XMLElement* xml) {
    std::vector<RichNode> out;
    // A null element yields an empty vector.
    if (xml != nullptr) {
        CopyChildren(xml, out, 0);
    }
    return out;
}

}  // namespace zeph::ui
