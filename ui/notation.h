// The value notations of markup attributes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/drawing/draw.h"

namespace zeph::ui {

using platform::Colorref;
using platform::kNoColor;

// Decimal integers: leading blanks, an optional sign, digits; anything else
// reads as 0.
int ParseInt(std::string_view text);
// Pixel distances from markup are kept within +-kMaxCoordinate, so that no
// sum of positions, sizes and margins can overflow.
inline constexpr int kMaxCoordinate = 1 << 20;
int ClampCoordinate(int value);
// ParseInt for a distance in pixels.
int ParseCoordinate(std::string_view text);
// RRGGBB, either case; each pair is read on its own and a pair with a
// character that is not a hexadecimal digit (or cut short) reads as 0;
// characters after the sixth are ignored. An empty value is no colour.
Colorref ParseColor(std::string_view text);
// All characters hexadecimal digits of one number, else 0 (text modes, font
// codes).
std::uint32_t ParseHex(std::string_view text);

// An element's integer attributes as a table: each name and the member it
// sets.
template <typename Element>
struct IntMember {
    std::string_view name;
    int Element::*field;
};

// Sets the member the table gives for `name`, read with `parse`; false when
// the table has no such name.
template <typename Element, std::size_t N>
bool SetIntMember(Element& element, const IntMember<Element> (&table)[N], std::string_view name,
                  std::string_view value, int (*parse)(std::string_view) = &ParseInt) {
    for (const IntMember<Element>& entry : table) {
        if (name == entry.name) {
            element.*entry.field = parse(value);
            return true;
        }
    }
    return false;
}

}  // namespace zeph::ui
