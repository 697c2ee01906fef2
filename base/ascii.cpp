/*
 * ASCII case mapping and case-insensitive comparison and search for narrow and UTF-16 strings. Map
 * and Compare are templates shared by both widths and are built on the header's AsciiToLower and
 * AsciiToUpper. The starts-with, ends-with and find helpers work on UTF-16 only and compare
 * through AsciiEqualsIgnoreCase.
 */
#include "base/ascii.h"

#include <cstdint>
#include <type_traits>

namespace zeph {
namespace {

// Copies the text and maps each code unit in place, so the result has the input's length.
template <typename Char>
std::basic_string<Char> Map(std::basic_string_view<Char> text, Char (*fn)(Char)) {
    std::basic_string<Char> out(text);
    for (auto& c : out) {
        c = fn(c);
    }
    return out;
}

template <typename Char>
int Compare(std::basic_string_view<Char> a, std::basic_string_view<Char> b) {
    const size_t n = a.size() < b.size() ? a.size() : b.size();
    for (size_t i = 0; i < n; ++i) {
        // Compare as unsigned code units so that 0x80+ sorts after ASCII.
        const auto ca =
            static_cast<uint32_t>(static_cast<std::make_unsigned_t<Char>>(AsciiToLower(a[i])));
        const auto cb =
            static_cast<uint32_t>(static_cast<std::make_unsigned_t<Char>>(AsciiToLower(b[i])));
        if (ca != cb) {
            return ca < cb ? -1 : 1;
        }
    }
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

}  // namespace

std::string AsciiLower(std::string_view text) {
    return Map<char>(text, AsciiToLower<char>);
}
std::string AsciiUpper(std::string_view text) {
    return Map<char>(text, AsciiToUpper<char>);
}
std::u16string AsciiLower(std::u16string_view text) {
    return Map<char16_t>(text, AsciiToLower<char16_t>);
}
std::u16string AsciiUpper(std::u16string_view text) {
    return Map<char16_t>(text, AsciiToUpper<char16_t>);
}

int AsciiCompareIgnoreCase(std::string_view a, std::string_view b) {
    return Compare(a, b);
}
int AsciiCompareIgnoreCase(std::u16string_view a, std::u16string_view b) {
    return Compare(a, b);
}

bool AsciiStartsWithIgnoreCase(std::u16string_view text, std::u16string_view prefix) {
    // The length test comes first, so a prefix longer than the text is false without comparing.
    return text.size() >= prefix.size() &&
           AsciiEqualsIgnoreCase(text.substr(0, prefix.size()), prefix);
}

bool AsciiEndsWithIgnoreCase(std::u16string_view text, std::u16string_view suffix) {
    // The length test also keeps text.size() - suffix.size() from wrapping around to a huge
    // unsigned offset.
    return text.size() >= suffix.size() &&
           AsciiEqualsIgnoreCase(text.substr(text.size() - suffix.size()), suffix);
}

// A linear scan that returns the first matching offset, e.g. ".exe" in "Setup.EXE" gives 5; a
// needle longer than the text returns npos at once.
size_t AsciiFindIgnoreCase(std::u16string_view text, std::u16string_view needle) {
    if (needle.size() > text.size()) {
        return std::u16string_view::npos;
    }
    for (size_t i = 0; i + needle.size() <= text.size(); ++i) {
        if (AsciiEqualsIgnoreCase(text.substr(i, needle.size()), needle)) {
            return i;
        }
    }
    return std::u16string_view::npos;
}

}  // namespace zeph
