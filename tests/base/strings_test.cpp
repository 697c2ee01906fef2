/*
 * Checks the text conversions in base/strings.h: UTF-8 to UTF-16 and back, code page text (GBK and
 * the UTF-8 code page), little-endian UTF-16 byte strings, byte order marks and wide strings. Each
 * case compares against fixed expected strings. That gives malformed, unmappable, truncated and
 * odd-length input one defined result each.
 */
#include "base/strings.h"

#include <gtest/gtest.h>

namespace zeph {
namespace {

TEST(Utf, RoundTripsBmpAndSupplementaryCharacters) {
    const std::string utf8 = "a\xC3\xA9\xE4\xB8\xAD\xF0\x9F\x98\x80";  // a é 中 😀
    // The last character lies above U+FFFF, so it takes two UTF-16 units here and four bytes in
    // the UTF-8 string.
    const std::u16string utf16 = u"a\u00E9\u4E2D\U0001F600";
    EXPECT_EQ(Utf8ToUtf16(utf8), utf16);
    EXPECT_EQ(Utf16ToUtf8(utf16), utf8);
}

TEST(Utf, MalformedInputBecomesReplacementCharacters) {
    struct Case {
        const char* name;
        std::string utf8;
        std::u16string expected;
    };
    // The expected strings give one U+FFFD per rejected byte, not per broken sequence. Three bytes
    // of an encoded surrogate give three replacements, and a two-byte truncated tail gives two.
    const Case cases[] = {
        {"lone continuation", "a\x80z", u"a\uFFFDz"},
        {"truncated at end", "a\xE4\xB8", u"a\uFFFD\uFFFD"},
        {"overlong slash", "\xC0\xAF", u"\uFFFD\uFFFD"},
        {"encoded surrogate", "\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"},
        {"beyond U+10FFFF", "\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Utf8ToUtf16(c.utf8), c.expected) << c.name;
        // The validator must reject exactly the inputs the decoder had to repair.
        EXPECT_FALSE(IsValidUtf8(c.utf8)) << c.name;
    }
    // A lone high surrogate with no low unit after it is not passed through; it comes out as the
    // UTF-8 form of the replacement character.
    EXPECT_EQ(Utf16ToUtf8(std::u16string(1, u'\xD800')), "\xEF\xBF\xBD");
}

TEST(CodePage, Gbk936RoundTripsChinese) {
    const std::u16string text = u"下载失败 abc";
    const std::string gbk = Utf16ToCodePage(text, kCodePageGbk);
    EXPECT_EQ(gbk, std::string("\xCF\xC2\xD4\xD8\xCA\xA7\xB0\xDC abc"));
    // Decoding the bytes must give back the same text, spaces and ASCII letters included.
    EXPECT_EQ(CodePageToUtf16(gbk, kCodePageGbk), text);
}

TEST(CodePage, UnmappableCharactersBecomeQuestionMarks) {
    // U+0E01 (Thai) and an emoji have no GBK form; the pair counts as one.
    EXPECT_EQ(Utf16ToCodePage(u"a\u0E01b\U0001F600c", kCodePageGbk), "a?b?c");
}

TEST(CodePage, InvalidBytesBecomeReplacementCharacters) {
    // The literal is split because a hex escape keeps taking hex digits, and 'b' is one; joined,
    // it would be a single escape instead of two characters.
    EXPECT_EQ(CodePageToUtf16("a\xFF"
                              "b",
                              kCodePageGbk),
              u"a\uFFFDb");
    // A lead byte at the very end has no trail.
    EXPECT_EQ(CodePageToUtf16("ab\xCF", kCodePageGbk), u"ab\uFFFD");
}

TEST(CodePage, Utf8CodePageIsUtf8) {
    EXPECT_EQ(Utf16ToCodePage(u"中", kCodePageUtf8), "\xE4\xB8\xAD");
    EXPECT_EQ(CodePageToUtf16("\xE4\xB8\xAD", kCodePageUtf8), u"中");
}

// 5000 rounds give 10000 UTF-16 units. In GBK that is 15000 bytes, two per 中 and one per a, so the
// round trip must hold however the conversion splits the text.
TEST(CodePage, LongTextCrossesTheInternalBufferSize) {
    std::u16string text;
    for (int i = 0; i < 5000; ++i) {
        text += u"中a";
    }
    EXPECT_EQ(CodePageToUtf16(Utf16ToCodePage(text, kCodePageGbk), kCodePageGbk), text);
}

TEST(Utf16Le, BytesAndTextRoundTrip) {
    const std::u16string text = u"a\u4E2D\U0001F600";
    // The length is given explicitly because the bytes hold NULs, and a plain char pointer would
    // stop at the first one. Each unit is low byte first, and the emoji is two units.
    const std::string bytes("a\0\x2D\x4E\x3D\xD8\x00\xDE", 8);
    EXPECT_EQ(Utf16LeBytes(text), bytes);
    EXPECT_EQ(Utf16LeText(bytes), text);
    // An odd last byte is no unit.
    EXPECT_EQ(Utf16LeText(std::string("a\0b", 3)), u"a");
}

TEST(Utf16Le, ANulEndsTheTextOnlyWhenAsked) {
    // Six bytes are three units: a, NUL, b.
    const std::string bytes("a\0\0\0b\0", 6);
    EXPECT_EQ(Utf16LeText(bytes), std::u16string(u"a\0b", 3));
    // With Utf16Nul::Ends the text stops at the first NUL unit; without it the NUL is kept as an
    // ordinary unit.
    EXPECT_EQ(Utf16LeText(bytes, Utf16Nul::Ends), u"a");
}

TEST(ByteOrderMark, IsTakenFromTheStart) {
    struct Case {
        std::string bytes;
        ByteOrderMark mark;
        std::string rest;
    };
    // A mark is taken only at the very start, and only the UTF-16LE and UTF-8 ones. On a match the
    // view is advanced past it; otherwise the view is left whole, empty input included.
    const Case cases[] = {
        {"\xFF\xFE"
         "a",
         ByteOrderMark::Utf16Le, "a"},
        {"\xEF\xBB\xBF"
         "a",
         ByteOrderMark::Utf8, "a"},
        {"a\xFF\xFE", ByteOrderMark::None, "a\xFF\xFE"},
        {"\xFE\xFF", ByteOrderMark::None, "\xFE\xFF"},  // big-endian is not ours
        {"", ByteOrderMark::None, ""},
    };
    for (const auto& c : cases) {
        std::string_view view = c.bytes;
        EXPECT_EQ(TakeByteOrderMark(view), c.mark) << c.bytes;
        EXPECT_EQ(view, c.rest);
    }
}

TEST(WideText, BecomesUtf16WithSurrogatePairs) {
    EXPECT_EQ(WideToUtf16(L"a\u4E2D\U0001F600"), u"a\u4E2D\U0001F600");
    // 0x110000 is one past the highest Unicode code point, so it becomes a single U+FFFD.
    const wchar_t beyond[] = {static_cast<wchar_t>(0x110000), 0};
    EXPECT_EQ(WideToUtf16(beyond), u"\uFFFD");
}

}  // namespace
}  // namespace zeph
