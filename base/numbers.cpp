/*
 * Implements the Windows-compatible readers on one template that accepts narrow or UTF-16 text;
 * the callers differ only in whether an out-of-range value clamps or wraps. The hexadecimal reader
 * stands alone. ParseDecimal checks the length first and then leaves digit parsing to
 * std::from_chars.
 */
#include "base/numbers.h"

#include <charconv>
#include <climits>

namespace zeph {
namespace {

// The C locale's isspace set: space plus tab, line feed, vertical tab, form feed and carriage
// return (0x09 to 0x0D).
bool IsCSpace(char32_t c) {
    return c == ' ' || (c >= '\t' && c <= '\r');
}

enum class Overflow { Clamp, Wrap };

template <typename Char>
int ReadLeadingDecimal(std::basic_string_view<Char> text, Overflow overflow) {
    size_t i = 0;
    while (i < text.size() && IsCSpace(text[i])) {
        ++i;
    }
    bool negative = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) {
        negative = text[i] == '-';
        ++i;
    }
    // Accumulate in 64 bits; once past the 32-bit range clamping is decided,
    // and wrapping only needs the low 32 bits.
    uint64_t value = 0;
    bool saturated = false;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        value = value * 10 + static_cast<uint64_t>(text[i] - '0');
        if (value > 0xFFFFFFFFull) {
            // Example: "4294967296" reaches 2^32 here, masks to 0 and sets saturated, so Clamp
            // gives INT_MAX and Wrap gives 0.
            saturated = true;
            value &= 0xFFFFFFFFull;
        }
    }
    if (overflow == Overflow::Clamp) {
        if (!negative && (saturated || value > static_cast<uint64_t>(INT_MAX))) {
            return INT_MAX;
        }
        // A negative magnitude may reach 2147483648, since that is INT_MIN itself.
        if (negative && (saturated || value > static_cast<uint64_t>(INT_MAX) + 1)) {
            return INT_MIN;
        }
    }
    const auto low = static_cast<uint32_t>(value);
    // Unsigned negation followed by conversion keeps the low 32 bits as two's complement: "-5"
    // gives 0xFFFFFFFB, which reads as -5.
    return static_cast<int>(negative ? 0u - low : low);
}

}  // namespace

int Wtoi(std::u16string_view text) {
    return ReadLeadingDecimal(text, Overflow::Clamp);
}

int Atoi(std::string_view text) {
    return ReadLeadingDecimal(text, Overflow::Clamp);
}

int StrToIntW(std::u16string_view text) {
    return ReadLeadingDecimal(text, Overflow::Wrap);
}

uint32_t ReadHexNumber(std::u16string_view text) {
    uint32_t value = 0;
    for (char16_t c : text) {
        const int digit = HexDigitValue(c);
        if (digit < 0) {
            return 0;
        }
        // Each digit shifts four bits in, so any digit beyond the eighth pushes the oldest ones
        // out of the top.
        value = (value << 4) | static_cast<uint32_t>(digit);
    }
    return value;
}

std::optional<uint64_t> ParseDecimal(std::string_view digits, size_t maxDigits) {
    // Nineteen digits always fit in uint64_t, since 10^19 - 1 is below 2^64.
    if (digits.empty() || digits.size() > maxDigits || digits.size() > 19) {
        return std::nullopt;
    }
    uint64_t value = 0;
    const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    // from_chars takes no sign for an unsigned type, so a leading '-' or '+' fails here, as does
    // any trailing non-digit.
    if (ec != std::errc() || end != digits.data() + digits.size()) {
        return std::nullopt;
    }
    return value;
}

}  // namespace zeph
