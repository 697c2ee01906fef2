/*
 * Tests the .reg text reader and writer. ParseRegText turns regedit-format text, in UTF-8 or in
 * UTF-16LE after a byte-order mark, into RegTextKey entries whose values hold raw data bytes.
 * RegTextWriter builds such text from a key and its values. The tests check each value form, the
 * UTF-16 input, and that malformed input fails with the offending line number and returns no keys.
 * A final test checks that whatever the writer emits parses back to the same names, types and
 * bytes.
 */
#include "platform/machine/reg_text.h"

#include <gtest/gtest.h>

#include "base/strings.h"

namespace zeph::platform {
namespace {

// Builds the stored bytes of a REG_SZ value: the UTF-16LE code units, then a two-byte NUL
// terminator. For example, a two-letter string gives four bytes of text plus two zero bytes.
std::string Sz(std::u16string_view text) {
    return Utf16LeBytes(text) + std::string(2, '\0');
}

// One key covers every value form. Doubled backslashes and \" inside quotes unescape, and @ names
// the empty default value. A dword becomes four little-endian bytes, so 0000000a gives 0a 00 00
// 00. A hex: line ending in a backslash continues on the next line. hex(2) and hex(b) pick the
// type by number, =- marks a value for removal, and [-...] marks a key for removal.
TEST(RegText, ReadsEveryValueForm) {
    const std::string text =
        "Windows Registry Editor Version 5.00\r\n"
        "\r\n"
        "; a comment\r\n"
        "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Tarnwell\\Antivirus\\]\r\n"
        "\"ProgramPath\"=\"C:\\\\Program Files\\\\Zeph\"\r\n"
        "\"quote\"=\"say \\\"hi\\\"\"\r\n"
        "@=\"default\"\r\n"
        "\"count\"=dword:0000000a\r\n"
        "\"bin\"=hex:01,ff,\\\r\n"
        "  10\r\n"
        "\"exp\"=hex(2):25,00,00,00\r\n"
        "\"q\"=hex(b):01,00,00,00,00,00,00,00\r\n"
        "\"gone\"=-\r\n"
        "[-HKCU\\Software\\Old]\r\n";
    std::vector<RegTextKey> keys;
    RegTextError error;
    // Printing the error's line and message shows where the parser stopped if it rejects this
    // text.
    ASSERT_TRUE(ParseRegText(text, keys, error)) << error.line << ": " << error.message;
    // The comment and blank lines yield no key, so only the two bracketed headers count.
    ASSERT_EQ(keys.size(), 2u);
    EXPECT_EQ(keys[0].hive, Hive::LocalMachine);
    // The trailing backslash in the header is dropped from the stored path.
    EXPECT_EQ(keys[0].path, u"SOFTWARE\\Tarnwell\\Antivirus");
    const auto& v = keys[0].values;
    // Eight value lines give eight values; the indented "10" line adds to bin rather than starting
    // a value.
    ASSERT_EQ(v.size(), 8u);
    const struct {
        std::u16string_view name;
        RegType type;
        std::string data;
        bool remove;
    } expected[] = {
        {u"ProgramPath", RegType::Sz, Sz(u"C:\\Program Files\\Zeph"), false},
        {u"quote", RegType::Sz, Sz(u"say \"hi\""), false},
        {u"", RegType::Sz, Sz(u"default"), false},
        {u"count", RegType::Dword, std::string("\x0a\0\0\0", 4), false},
        {u"bin", RegType::Binary, std::string("\x01\xff\x10", 3), false},
        {u"exp", RegType::ExpandSz, std::string("\x25\0\0\0", 4), false},
        {u"q", RegType::Qword, std::string("\x01\0\0\0\0\0\0\0", 8), false},
        {u"gone", RegType::None, "", true},
    };
    // Values keep file order, so each index lines up with the expected table.
    for (size_t i = 0; i < v.size(); ++i) {
        EXPECT_EQ(v[i].name, expected[i].name) << i;
        EXPECT_EQ(v[i].type, expected[i].type) << i;
        EXPECT_EQ(v[i].data, expected[i].data) << i;
        EXPECT_EQ(v[i].remove, expected[i].remove) << i;
    }
    EXPECT_EQ(v[4].line, 9);  // a continued value keeps its first line
    // The short hive name HKCU is accepted alongside the long HKEY_ forms.
    EXPECT_TRUE(keys[1].remove);
    EXPECT_EQ(keys[1].hive, Hive::CurrentUser);
}

// Input starting with the bytes FF FE is read as UTF-16LE, so non-ASCII names and data survive
// unchanged.
TEST(RegText, ReadsUtf16WithBom) {
    const std::u16string text =
        u"Windows Registry Editor Version 5.00\r\n\r\n[HKEY_CLASSES_ROOT\\CLSID\\{1}]\r\n"
        u"\"名前\"=\"値\"\r\n";
    std::vector<RegTextKey> keys;
    RegTextError error;
    // The byte-order mark is prepended as raw bytes before the UTF-16LE encoding of the text.
    ASSERT_TRUE(ParseRegText("\xFF\xFE" + Utf16LeBytes(text), keys, error)) << error.message;
    ASSERT_EQ(keys.size(), 1u);
    ASSERT_EQ(keys[0].values.size(), 1u);
    EXPECT_EQ(keys[0].values[0].name, u"名前");
    EXPECT_EQ(keys[0].values[0].data, Sz(u"値"));
}

TEST(RegText, MalformedTextNamesTheLine) {
    const struct {
        const char* text;
        int line;
    } cases[] = {
        {"", 1},
        {"REGEDIT4\n", 1},
        {"Windows Registry Editor Version 5.00\n\"v\"=\"x\"\n", 2},  // value before any key
        {"Windows Registry Editor Version 5.00\n[HKLM\\A\n", 2},
        {"Windows Registry Editor Version 5.00\n[HKEY_NOWHERE\\A]\n", 2},
        {"Windows Registry Editor Version 5.00\n[HKLM\\A\\\\B]\n", 2},
        {"Windows Registry Editor Version 5.00\n[HKLM\\A]\n\"v\"=dword:123456789\n", 3},
        {"Windows Registry Editor Version 5.00\n[HKLM\\A]\n\"v\"=dword:xyz\n", 3},
        {"Windows Registry Editor Version 5.00\n[HKLM\\A]\n\"v\"=hex:1g\n", 3},
        {"Windows Registry Editor Version 5.00\n[HKLM\\A]\n\"v\"=hex:01,\\\n", 3},
        {"Windows Registry Editor Version 5.00\n[HKLM\\A]\n\"v\"=\"open\n", 3},
        {"Windows Registry Editor Version 5.00\n[HKLM\\A]\n\"v\"=\"a\"b\n", 3},
        {"Windows Registry Editor Version 5.00\n[HKLM\\A]\n\"v\"=str\n", 3},
        {"Windows Registry Editor Version 5.00\n[HKLM\\A]\nstray line\n", 3},
    };
    for (const auto& c : cases) {
        std::vector<RegTextKey> keys;
        RegTextError error;
        // Keys must come back empty even where earlier lines were valid, so a failed parse
        // delivers nothing partial.
        EXPECT_FALSE(ParseRegText(c.text, keys, error)) << c.text;
        EXPECT_EQ(error.line, c.line) << c.text << " -> " << error.message;
        EXPECT_FALSE(error.message.empty());
        EXPECT_TRUE(keys.empty());
    }
}

// Round trip through the writer. The cases push it off its plain forms: data with a newline or
// with no terminator, a one-byte DWORD, a multi-string, 100 bytes of binary, an unknown type
// number, and a name containing a backslash and a quote. Each must read back byte for byte.
TEST(RegText, WrittenTextReadsBackUnchanged) {
    const std::string longBinary(100, '\x5a');
    const struct {
        std::u16string name;
        RegType type;
        std::string data;
    } values[] = {
        {u"plain", RegType::Sz, Sz(u"C:\\dir \"quoted\"")},
        {u"", RegType::Sz, Sz(u"default")},
        {u"newline", RegType::Sz, Sz(u"two\nlines")},          // written as hex(1)
        {u"unterminated", RegType::Sz, Utf16LeBytes(u"abc")},  // written as hex(1)
        {u"number", RegType::Dword, std::string("\x78\x56\x34\x12", 4)},
        {u"short dword", RegType::Dword, std::string("\x01", 1)},
        {u"multi", RegType::MultiSz, Sz(u"a") + Sz(u"b") + std::string(2, '\0')},
        {u"long", RegType::Binary, longBinary},
        {u"odd type", static_cast<RegType>(0x20), "xyz"},
        {u"name \\ with \" marks", RegType::Qword, std::string(8, '\x7f')},
    };
    // Values are added after the key they belong to.
    RegTextWriter writer;
    writer.Key(Hive::LocalMachine, u"SOFTWARE\\Test");
    for (const auto& v : values) {
        writer.Value(v.name, v.type, v.data);
    }
    std::vector<RegTextKey> keys;
    RegTextError error;
    // On failure the whole written text is printed so the bad line can be seen.
    ASSERT_TRUE(ParseRegText(writer.Text(), keys, error))
        << error.line << ": " << error.message << "\n"
        << writer.Text();
    ASSERT_EQ(keys.size(), 1u);
    ASSERT_EQ(keys[0].values.size(), std::size(values));
    for (size_t i = 0; i < std::size(values); ++i) {
        EXPECT_EQ(keys[0].values[i].name, values[i].name) << i;
        EXPECT_EQ(keys[0].values[i].type, values[i].type) << i;
        EXPECT_EQ(keys[0].values[i].data, values[i].data) << i;
    }
    // The bytes 78 56 34 12 read little-endian give 0x12345678, written as eight hex digits.
    // Matching "\n" right after shows the writer ends lines with a bare LF.
    EXPECT_NE(writer.Text().find("\"number\"=dword:12345678\n"), std::string::npos);
    // In the quoted form, each backslash is doubled and each quote is escaped with a backslash.
    EXPECT_NE(writer.Text().find("\"plain\"=\"C:\\\\dir \\\"quoted\\\"\"\n"), std::string::npos);
}

}  // namespace
}  // namespace zeph::platform
