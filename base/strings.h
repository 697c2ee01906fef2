// Text conversions between UTF-8, UTF-16 and the ANSI code pages.
// Wide text is UTF-16 (std::u16string); narrow text is bytes in an encoding
// the caller names.
#pragma once

#include <string>
#include <string_view>

namespace zeph {

// The code pages the installer meets most: the Simplified Chinese ANSI page
// and UTF-8.
inline constexpr unsigned kCodePageGbk = 936;
inline constexpr unsigned kCodePageUtf8 = 65001;

// Malformed input never fails: each bad sequence becomes U+FFFD.
std::u16string Utf8ToUtf16(std::string_view text);
// An unpaired surrogate becomes U+FFFD.
std::string Utf16ToUtf8(std::u16string_view text);

// True when `text` is well-formed UTF-8.
bool IsValidUtf8(std::string_view text);

// Code-page conversions through iconv. As with the Windows conversions, a
// character the code page cannot hold becomes '?', and bytes that are not
// valid in the code page become U+FFFD. An unknown code page converts as
// Latin-1 would (one byte per unit, '?' above 0xFF).
std::string Utf16ToCodePage(std::u16string_view text, unsigned codePage);
std::u16string CodePageToUtf16(std::string_view bytes, unsigned codePage);
// Whether this machine's converter knows the code page (instead of falling
// back to Latin-1).
bool IsKnownCodePage(unsigned codePage);

// UTF-16LE bytes: how registry strings and "Unicode" text files hold text.
std::string Utf16LeBytes(std::u16string_view text);
// Whether a text read from bytes stops at its first NUL unit (a string read
// into a fixed buffer) or keeps every unit (a list of strings).
enum class Utf16Nul { Keeps, Ends };
// The units of little-endian bytes; an odd last byte is dropped.
std::u16string Utf16LeText(std::string_view bytes, Utf16Nul nul = Utf16Nul::Keeps);

// Libraries' wchar_t text (UTF-32 on Linux) as UTF-16; a value beyond
// U+10FFFF becomes U+FFFD.
std::u16string WideToUtf16(std::wstring_view text);

// The byte-order mark a text file opens with.
enum class ByteOrderMark { None, Utf8, Utf16Le };
// Finds the mark at the start of `bytes` and removes it from the view.
ByteOrderMark TakeByteOrderMark(std::string_view& bytes);

// Shorthands for ASCII literals and file names at the edges.
inline std::u16string U16(std::string_view utf8) {
    return Utf8ToUtf16(utf8);
}
inline std::string U8(std::u16string_view utf16) {
    return Utf16ToUtf8(utf16);
}

}  // namespace zeph
