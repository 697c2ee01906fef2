/*
 * Builds std::string and std::u16string results from printf-style formats. The narrow path hands
 * the whole format to vsnprintf. The wide path walks the char16_t format itself and parses each
 * directive into a Directive: flags, width, precision and a size prefix. It then takes the
 * matching argument from its own copy of the va_list. Numbers go through a rebuilt narrow
 * directive and snprintf and are widened unit by unit; characters and strings are cut and padded
 * directly in UTF-16.
 */
#include "base/format.h"

#include <cstdint>
#include <cstdio>
#include <string_view>

#include "base/strings.h"

namespace zeph {

// Formats in two passes at most. The first pass goes into a 512-byte stack buffer and reports the
// full length needed. Only when that length does not fit is a heap string allocated and the format
// run again.
std::string FormatV(const char* format, va_list args) {
    char stackBuffer[512];
    va_list copy;
    // vsnprintf consumes the va_list it is given, so the first pass works on a copy and leaves
    // `args` intact for a possible second pass.
    va_copy(copy, args);
    const int needed = std::vsnprintf(stackBuffer, sizeof stackBuffer, format, copy);
    va_end(copy);
    // A negative count means vsnprintf failed to format, and the result is then an empty string.
    if (needed < 0) {
        return {};
    }
    // The terminator needs one more byte, so a result of 511 characters still fits and one of 512
    // does not.
    if (static_cast<size_t>(needed) < sizeof stackBuffer) {
        return std::string(stackBuffer, static_cast<size_t>(needed));
    }
    // For example, a 600-character result allocates 601 units so vsnprintf has room for its
    // terminator, then resizes to 600 to drop it.
    std::string out(static_cast<size_t>(needed) + 1, '\0');
    std::vsnprintf(out.data(), out.size(), format, args);
    out.resize(static_cast<size_t>(needed));
    return out;
}

// Variadic front end of FormatV. The va_list is ended only after FormatV has finished both of its
// passes.
std::string Format(const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::string out = FormatV(format, args);
    va_end(args);
    return out;
}

namespace {

// Length modifier read from a wide directive. It decides which C type the argument is read as and
// which narrow length ("", "l", "ll") is rebuilt.
enum class Size { Default, Short, Long, LongLong, SizeT, IntMax, PtrDiff };

// One parsed conversion. A width or precision of -1 means none was given; flags keeps the flag
// characters in the order written, as narrow chars.
struct Directive {
    std::string flags;
    int width = -1;
    int precision = -1;
    Size size = Size::Default;
    bool leftAlign = false;
};

// Pads a text field to the width the way printf does for %s.
void AppendPadded(std::u16string& out, std::u16string_view text, const Directive& directive) {
    // Precision cuts the text first, as %.3s does: "abcdef" with precision 3 becomes "abc".
    if (directive.precision >= 0 && text.size() > static_cast<size_t>(directive.precision)) {
        text = text.substr(0, static_cast<size_t>(directive.precision));
    }
    // Only spaces are used for padding; the '0' flag has no effect here. For example, width 5
    // turns "ab" into "   ab", or into "ab   " when left-aligned.
    const size_t width = directive.width > 0 ? static_cast<size_t>(directive.width) : 0;
    const size_t pad = width > text.size() ? width - text.size() : 0;
    if (!directive.leftAlign) {
        out.append(pad, u' ');
    }
    out.append(text);
    if (directive.leftAlign) {
        out.append(pad, u' ');
    }
}

// Rebuilds a narrow printf directive from the parsed parts in printf order. For example, flags
// "-0", width 8, precision 3, length "ll" and 'd' give "%-08.3lld".
std::string NarrowDirective(const Directive& directive, std::string_view length, char conversion) {
    std::string s = "%" + directive.flags;
    if (directive.width >= 0) {
        s += std::to_string(directive.width);
    }
    if (directive.precision >= 0) {
        s += "." + std::to_string(directive.precision);
    }
    s += length;
    s += conversion;
    return s;
}

// Renders one number by formatting it narrowly with snprintf and widening each ASCII byte to one
// char16_t. A failed or empty result appends nothing.
template <typename T>
void AppendNumber(std::u16string& out, const Directive& directive, std::string_view length,
                  char conversion, T value) {
    const std::string narrowFormat = NarrowDirective(directive, length, conversion);
    char buffer[128];
    // The narrow format is rebuilt from a parsed conversion of our own literal.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
    const int n = std::snprintf(buffer, sizeof buffer, narrowFormat.c_str(), value);
#pragma GCC diagnostic pop
    if (n > 0) {
        // At most 127 characters are copied, the most the 128-byte buffer holds before its
        // terminator.
        for (int i = 0; i < n && i < static_cast<int>(sizeof buffer) - 1; ++i) {
            out.push_back(static_cast<unsigned char>(buffer[i]));
        }
    }
}

}  // namespace

std::u16string FormatWV(const char16_t* format, va_list args) {
    std::u16string out;
    va_list ap;
    // The loop reads arguments from its own copy, which is ended once before returning.
    va_copy(ap, args);
    for (const char16_t* p = format; *p; ++p) {
        if (*p != u'%') {
            out.push_back(*p);
            continue;
        }
        // Steps past '%'. A "%%" pair emits one '%' and reads no argument.
        ++p;
        if (*p == u'%') {
            out.push_back(u'%');
            continue;
        }
        Directive directive;
        // A '0' is only a flag here, before any width digit, so "%010d" gives flags "0" and width
        // 10.
        while (*p == u'-' || *p == u'+' || *p == u' ' || *p == u'#' || *p == u'0') {
            if (*p == u'-') {
                directive.leftAlign = true;
            }
            directive.flags.push_back(static_cast<char>(*p));
            ++p;
        }
        // A negative '*' width means left alignment with its absolute value: -6 becomes "-" and
        // width 6.
        if (*p == u'*') {
            directive.width = va_arg(ap, int);
            if (directive.width < 0) {
                directive.leftAlign = true;
                directive.flags.push_back('-');
                directive.width = -directive.width;
            }
            ++p;
        } else {
            // Width starts at -1, so the first digit replaces it rather than multiplying it.
            for (; *p >= u'0' && *p <= u'9'; ++p) {
                directive.width = (directive.width < 0 ? 0 : directive.width * 10) + (*p - u'0');
            }
        }
        if (*p == u'.') {
            ++p;
            directive.precision = 0;
            if (*p == u'*') {
                // A negative value read here leaves precision below zero, which NarrowDirective
                // and AppendPadded both treat as no precision.
                directive.precision = va_arg(ap, int);
                ++p;
            } else {
                for (; *p >= u'0' && *p <= u'9'; ++p) {
                    directive.precision = directive.precision * 10 + (*p - u'0');
                }
            }
        }
        // Size prefixes; "h" before s/c/S/C selects the narrow form as on Windows.
        bool narrowText = false;
        bool wideText = false;
        if (*p == u'h') {
            ++p;
            if (*p == u'h') {
                ++p;
            }
            directive.size = Size::Short;
            narrowText = true;
        } else if (*p == u'l') {
            ++p;
            if (*p == u'l') {
                ++p;
                directive.size = Size::LongLong;
            } else {
                directive.size = Size::Long;
                wideText = true;
            }
        } else if (*p == u'I' && p[1] == u'6' && p[2] == u'4') {
            p += 3;
            directive.size = Size::LongLong;
        } else if (*p == u'I' && p[1] == u'3' && p[2] == u'2') {
            p += 3;
        } else if (*p == u'z') {
            ++p;
            directive.size = Size::SizeT;
        } else if (*p == u'j') {
            ++p;
            directive.size = Size::IntMax;
        } else if (*p == u't') {
            ++p;
            directive.size = Size::PtrDiff;
        }
        // A '%' at the very end of the format, or a directive cut short, ends formatting and
        // appends nothing for it.
        const char16_t conversion = *p;
        if (conversion == 0) {
            break;
        }
        switch (conversion) {
            case u'd':
            case u'i': {
                // Each size reads the promoted C type: LongLong and IntMax read long long; SizeT,
                // PtrDiff and Long read long; all other sizes read int.
                switch (directive.size) {
                    case Size::LongLong:
                    case Size::IntMax:
                        AppendNumber(out, directive, "ll", 'd', va_arg(ap, long long));
                        break;
                    case Size::SizeT:
                    case Size::PtrDiff:
                    case Size::Long:
                        AppendNumber(out, directive, "l", 'd', va_arg(ap, long));
                        break;
                    case Size::Short:
                        // Short values arrive promoted to int and are narrowed before printing:
                        // 70000 prints as 4464.
                        AppendNumber(out, directive, "", 'd', static_cast<short>(va_arg(ap, int)));
                        break;
                    default:
                        AppendNumber(out, directive, "", 'd', va_arg(ap, int));
                }
                break;
            }
            case u'u':
            case u'x':
            case u'X':
            case u'o': {
                const char c = static_cast<char>(conversion);
                switch (directive.size) {
                    case Size::LongLong:
                    case Size::IntMax:
                        AppendNumber(out, directive, "ll", c, va_arg(ap, unsigned long long));
                        break;
                    case Size::SizeT:
                    case Size::PtrDiff:
                    case Size::Long:
                        AppendNumber(out, directive, "l", c, va_arg(ap, unsigned long));
                        break;
                    case Size::Short:
                        AppendNumber(out, directive, "", c,
                                     static_cast<unsigned short>(va_arg(ap, unsigned)));
                        break;
                    default:
                        AppendNumber(out, directive, "", c, va_arg(ap, unsigned));
                }
                break;
            }
            case u'f':
            case u'F':
            case u'e':
            case u'E':
            case u'g':
            case u'G':
                // Floating conversions always read a double and rebuild no length prefix.
                AppendNumber(out, directive, "", static_cast<char>(conversion), va_arg(ap, double));
                break;
            case u'p':
                AppendNumber(out, directive, "", 'p', va_arg(ap, void*));
                break;
            case u'c':
            case u'C': {
                const int value = va_arg(ap, int);
                // Lowercase c is narrow only with 'h'; uppercase C is narrow unless 'l' was given.
                // A narrow value keeps its low byte as a single unit, so 0x1E9 gives 0xE9.
                const bool narrow = conversion == u'C' ? !wideText : narrowText;
                const char16_t ch =
                    narrow ? static_cast<unsigned char>(value) : static_cast<char16_t>(value);
                AppendPadded(out, std::u16string_view(&ch, 1), directive);
                break;
            }
            case u's':
            case u'S': {
                // Same choice for strings: %s and %ls read char16_t text, while %hs and %S read
                // char text, which is converted from UTF-8. A null pointer prints as "(null)" in
                // either form.
                const bool narrow = conversion == u'S' ? !wideText : narrowText;
                if (narrow) {
                    const char* s = va_arg(ap, const char*);
                    AppendPadded(out, Utf8ToUtf16(s ? s : "(null)"), directive);
                } else {
                    const char16_t* s = va_arg(ap, const char16_t*);
                    AppendPadded(out, s ? std::u16string_view(s) : u"(null)", directive);
                }
                break;
            }
            // The directive's flags, width and prefix are dropped and no argument is read: "%5q"
            // appends "%q".
            default:
                // Unknown conversion: keep it as written.
                out.push_back(u'%');
                out.push_back(conversion);
        }
    }
    va_end(ap);
    return out;
}

// Variadic front end of FormatWV.
std::u16string FormatW(const char16_t* format, ...) {
    va_list args;
    va_start(args, format);
    std::u16string out = FormatWV(format, args);
    va_end(args);
    return out;
}

}  // namespace zeph
