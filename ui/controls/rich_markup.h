// A rich text element's own copy of its inline markup: text and element
// nodes with their attributes, string references replaced. Nesting is
// bounded, so laying out and painting the copy recurses a bounded depth
// whatever the markup holds.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tinyxml2 {
class XMLElement;
}

namespace zeph::ui {

struct RichNode {
    enum class Kind { Text, Element };
    Kind kind = Kind::Text;
    std::string tag;  // lower case; empty for text
    std::vector<std::pair<std::string, std::string>> attributes;
    std::u16string text;  // text nodes
    std::vector<RichNode> children;

    // The attribute's value, nullptr when absent (names compare exactly).
    const char* Attribute(std::string_view name) const;
    bool Is(std::string_view lowerTag) const { return kind == Kind::Element && tag == lowerTag; }
    // All text inside, in document order.
    std::u16string InnerText() const;
};

// Elements nested deeper than this inside the rich text are left out with
// their content.
inline constexpr int kMaxRichDepth = 32;

// The children (elements and text) of `xml`.
std::vector<RichNode> CopyRichMarkup(const tinyxml2::XMLElement* xml);

}  // namespace zeph::ui
