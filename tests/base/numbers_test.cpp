/*
 * Checks the decimal and hex readers against Windows routines. Wtoi and Atoi clamp out-of-range
 * values while StrToIntW wraps modulo 2^32. ReadHexNumber demands hex digits only, and
 * ParseDecimal accepts only plain digits up to a digit limit.
 */
#include "base/numbers.h"

#include <gtest/gtest.h>

#include <climits>
#include <optional>
#include <string_view>

namespace zeph {
namespace {

// Expected results of Wtoi and StrToIntW for one input.
struct DecimalCase {
    std::u16string_view text;
    int wtoi;
    int strToInt;
};

TEST(DecimalReaders, FollowTheWindowsRoutines) {
    // Both readers skip leading blanks and tabs, take one sign directly before the digits and stop
    // at the first non-digit, so "- 5" gives 0. For 99999999999999999999, StrToIntW keeps 10^20 -
    // 1 modulo 2^32, which is 1661992959.
    const DecimalCase cases[] = {
        {u"222", 222, 222},
        {u"0001", 1, 1},
        {u"716_k0001", 716, 716},
        {u"  42", 42, 42},
        {u"\t-17x", -17, -17},
        {u"+5", 5, 5},
        {u"", 0, 0},
        {u"abc", 0, 0},
        {u"-", 0, 0},
        {u"- 5", 0, 0},
        {u"2147483647", INT_MAX, INT_MAX},
        {u"-2147483648", INT_MIN, INT_MIN},
        // Out of range: _wtoi clamps, StrToIntW wraps.
        {u"2147483648", INT_MAX, INT_MIN},
        {u"4294967297", INT_MAX, 1},
        {u"-2147483649", INT_MIN, INT_MAX},
        {u"99999999999999999999", INT_MAX, 1661992959},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Wtoi(c.text), c.wtoi) << std::string(c.text.begin(), c.text.end());
        EXPECT_EQ(StrToIntW(c.text), c.strToInt) << std::string(c.text.begin(), c.text.end());
    }
}

TEST(DecimalReaders, NarrowAtoiMatchesWtoi) {
    // Atoi reads narrow text by the same rules and clamps 3000000000 to INT_MAX.
    EXPECT_EQ(Atoi(" 12ab"), 12);
    EXPECT_EQ(Atoi("x"), 0);
    EXPECT_EQ(Atoi("3000000000"), INT_MAX);
}

TEST(HexReader, WholeTextMustBeHex) {
    const struct {
        std::u16string_view text;
        uint32_t value;
    } cases[] = {
        {u"24", 0x24},
        {u"8028", 0x8028},
        {u"e400", 0xE400},
        {u"E400", 0xE400},
        {u"", 0},
        {u"0x10", 0},
        {u"12g", 0},
        {u" 12", 0},
        {u"ffffffff", 0xFFFFFFFFu},
        {u"123456789", 0x23456789u},
    };
    // One stray character, a 0x prefix or a leading blank makes the result 0. Nine digits keep
    // only the low 32 bits, so 123456789 reads as 0x23456789.
    for (const auto& c : cases) {
        EXPECT_EQ(ReadHexNumber(c.text), c.value) << std::string(c.text.begin(), c.text.end());
    }
}

TEST(StrictDecimal, WholeTextOrNothing) {
    struct Case {
        std::string_view text;
        size_t maxDigits;
        std::optional<uint64_t> want;
    };
    // Signs, blanks and trailing letters all give nullopt. A maxDigits of 18 turns away a 19-digit
    // text even though it would fit in 64 bits.
    const Case cases[] = {
        {"0", 19, 0},
        {"1500", 19, 1500},
        {"9999999999999999999", 19, 9999999999999999999ull},
        {"", 19, std::nullopt},
        {"+1", 19, std::nullopt},
        {"-1", 19, std::nullopt},
        {" 1", 19, std::nullopt},
        {"12a", 19, std::nullopt},
        {"123456789012345678", 18, 123456789012345678ull},
        {"1234567890123456789", 18, std::nullopt},
        // Never more than 19 digits, so never an overflow.
        {"12345678901234567890", 30, std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ParseDecimal(c.text, c.maxDigits), c.want) << c.text;
    }
}

}  // namespace
}  // namespace zeph
