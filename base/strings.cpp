// UTF-8 and UTF-16 are converted by hand (hot in logging and markup); code
// pages go through iconv with one converter per thread and direction.
#include "base/strings.h"

#include <iconv.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <map>
#include <utility>

namespace zeph {
namespace {

constexpr char32_t kReplacement = 0xFFFD;

void AppendUtf16(std::u16string& out, char32_t cp) {
    // Code points below 0x10000 take one unit. Larger ones split into a pair: U+1F600 minus
    // 0x10000 is 0xF600, giving 0xD83D and 0xDE00.
    if (cp < 0x10000) {
        out.push_back(static_cast<char16_t>(cp));
    } else {
        cp -= 0x10000;
        out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
        out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
    }
}

// The byte count follows the range of the code point. For example, U+20AC becomes E2 82 AC.
void AppendUtf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

// Decodes one UTF-8 sequence at text[i]; returns its length, or 0 when it
// is malformed (overlong, surrogate, beyond U+10FFFF or truncated).
size_t DecodeUtf8(std::string_view text, size_t i, char32_t& cp) {
    const auto b0 = static_cast<unsigned char>(text[i]);
    size_t len;
    char32_t min;
    if (b0 < 0x80) {
        cp = b0;
        return 1;
    } else if ((b0 & 0xE0) == 0xC0) {
        // min is the smallest code point that needs this length; a smaller result is overlong, so
        // C0 80 (decoding to 0) is refused.
        len = 2, cp = b0 & 0x1F, min = 0x80;
    } else if ((b0 & 0xF0) == 0xE0) {
        len = 3, cp = b0 & 0x0F, min = 0x800;
    } else if ((b0 & 0xF8) == 0xF0) {
        len = 4, cp = b0 & 0x07, min = 0x10000;
    } else {
        return 0;
    }
    if (i + len > text.size()) {
        return 0;
    }
    for (size_t k = 1; k < len; ++k) {
        const auto b = static_cast<unsigned char>(text[i + k]);
        // Every continuation byte must have the form 10xxxxxx.
        if ((b & 0xC0) != 0x80) {
            return 0;
        }
        cp = (cp << 6) | (b & 0x3F);
    }
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
        return 0;
    }
    return len;
}

// Maps Windows code page numbers to iconv encoding names. Any other number becomes "CP<n>", and
// iconv_open fails if it does not know that name.
std::string IconvName(unsigned codePage) {
    switch (codePage) {
        case kCodePageUtf8:
            return "UTF-8";
        case 936:
            return "GBK";
        case 950:
            return "BIG5";
        case 20127:
            return "ASCII";
        case 28591:
            return "ISO-8859-1";
        default: {
            char name[16];
            std::snprintf(name, sizeof name, "CP%u", codePage);
            return name;
        }
    }
}

enum class Conversion : uint8_t { ToCodePage, FromCodePage };

// One converter per thread, code page and direction; iconv_t must not be
// shared between threads.
class IconvCache {
  public:
    ~IconvCache() {
        for (auto& [key, cd] : m_converters) {
            if (cd != kInvalid) {
                iconv_close(cd);
            }
        }
    }
    // A failed iconv_open is cached as kInvalid too, so an unknown code page is tried only once
    // per thread and direction.
    iconv_t Get(unsigned codePage, Conversion conversion) {
        auto key = std::make_pair(codePage, conversion);
        auto it = m_converters.find(key);
        if (it == m_converters.end()) {
            const std::string name = IconvName(codePage);
            // FromCodePage converts the code page into UTF-16LE; ToCodePage goes the other way.
            iconv_t cd = conversion == Conversion::FromCodePage
                             ? iconv_open("UTF-16LE", name.c_str())
                             : iconv_open(name.c_str(), "UTF-16LE");
            it = m_converters.emplace(key, cd).first;
        }
        if (it->second != kInvalid) {
            // Resetting on every Get keeps state left by an earlier, interrupted conversion out of
            // the next one.
            iconv(it->second, nullptr, nullptr, nullptr, nullptr);  // reset shift state
        }
        return it->second;
    }

    static inline const iconv_t kInvalid = reinterpret_cast<iconv_t>(-1);

  private:
    std::map<std::pair<unsigned, Conversion>, iconv_t> m_converters;
};

IconvCache& Converters() {
    // Each thread builds its own cache on first use, and the cache's destructor closes that
    // thread's converters when the thread ends.
    thread_local IconvCache cache;
    return cache;
}

}  // namespace

// A code page counts as known only when converters open in both directions; UTF-8 is checked
// through iconv here too, although the conversions below bypass iconv for it.
bool IsKnownCodePage(unsigned codePage) {
    return Converters().Get(codePage, Conversion::FromCodePage) != IconvCache::kInvalid &&
           Converters().Get(codePage, Conversion::ToCodePage) != IconvCache::kInvalid;
}

std::u16string Utf8ToUtf16(std::string_view text) {
    std::u16string out;
    // UTF-16 never needs more units than the UTF-8 text has bytes, so this reserve is an upper
    // bound.
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        char32_t cp;
        const size_t len = DecodeUtf8(text, i, cp);
        if (len == 0) {
            out.push_back(static_cast<char16_t>(kReplacement));
            // Resynchronises one byte later. Truncated "\xE2\x82" therefore yields two U+FFFD,
            // because the lone 0x82 is not a valid lead byte either.
            ++i;
        } else {
            AppendUtf16(out, cp);
            i += len;
        }
    }
    return out;
}

std::string Utf16ToUtf8(std::u16string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        char32_t cp = text[i];
        if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
            text[i + 1] <= 0xDFFF) {
            // A high unit followed by a low unit combines: 0xD83D, 0xDE00 gives 0x10000 + (0x3D <<
            // 10) + 0x200 = U+1F600.
            cp = 0x10000 + ((cp - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            ++i;
        } else if (cp >= 0xD800 && cp <= 0xDFFF) {
            // A surrogate that is not part of a valid pair is written as U+FFFD (EF BF BD).
            cp = kReplacement;
        }
        AppendUtf8(out, cp);
    }
    return out;
}

// Uses the same rules as Utf8ToUtf16's decoder; empty text counts as valid.
bool IsValidUtf8(std::string_view text) {
    for (size_t i = 0; i < text.size();) {
        char32_t cp;
        const size_t len = DecodeUtf8(text, i, cp);
        if (len == 0) {
            return false;
        }
        i += len;
    }
    return true;
}

std::string Utf16LeBytes(std::u16string_view text) {
    std::string bytes;
    bytes.reserve(text.size() * 2);
    for (const char16_t c : text) {
        // Low byte first, whatever the host's byte order.
        bytes.push_back(static_cast<char>(c & 0xFF));
        bytes.push_back(static_cast<char>(c >> 8));
    }
    return bytes;
}

std::u16string Utf16LeText(std::string_view bytes, Utf16Nul nul) {
    std::u16string text;
    text.reserve(bytes.size() / 2);
    // An odd trailing byte is dropped. With Utf16Nul::Ends the first zero unit stops the text;
    // otherwise zero units are kept.
    for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
        const auto c = static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) |
                                             (static_cast<unsigned char>(bytes[i + 1]) << 8));
        if (c == 0 && nul == Utf16Nul::Ends) {
            break;
        }
        text.push_back(c);
    }
    return text;
}

std::u16string WideToUtf16(std::wstring_view text) {
    std::u16string out;
    out.reserve(text.size());
    for (const wchar_t w : text) {
        const auto cp = static_cast<char32_t>(w);
        // Values above U+10FFFF become U+FFFD; a negative wchar_t converts to a huge char32_t and
        // is replaced as well.
        AppendUtf16(out, cp > 0x10FFFF ? kReplacement : cp);
    }
    return out;
}

// Only these two marks are recognised. A found mark is removed from the view so the caller reads
// just the body; anything else leaves the bytes untouched and gives None.
ByteOrderMark TakeByteOrderMark(std::string_view& bytes) {
    if (bytes.starts_with("\xFF\xFE")) {
        bytes.remove_prefix(2);
        return ByteOrderMark::Utf16Le;
    }
    if (bytes.starts_with("\xEF\xBB\xBF")) {
        bytes.remove_prefix(3);
        return ByteOrderMark::Utf8;
    }
    return ByteOrderMark::None;
}

std::string Utf16ToCodePage(std::u16string_view text, unsigned codePage) {
    if (codePage == kCodePageUtf8) {
        return Utf16ToUtf8(text);
    }
    std::string out;
    iconv_t cd = Converters().Get(codePage, Conversion::ToCodePage);
    if (cd == IconvCache::kInvalid) {
        // Without a converter, units up to 0xFF are written as single bytes and all others as '?'.
        for (char16_t c : text) {
            out.push_back(c <= 0xFF ? static_cast<char>(c) : '?');
        }
        return out;
    }
    out.reserve(text.size() * 2);
    // iconv wants little-endian bytes; char16_t storage is native (x86: LE).
    auto* in = reinterpret_cast<char*>(const_cast<char16_t*>(text.data()));
    size_t inLeft = text.size() * sizeof(char16_t);
    char buffer[4096];
    // Each round converts into the 4 KiB buffer and appends whatever was produced. E2BIG only
    // means the buffer filled, so the loop simply runs again.
    while (inLeft > 0) {
        char* outPtr = buffer;
        size_t outLeft = sizeof buffer;
        const size_t rc = iconv(cd, &in, &inLeft, &outPtr, &outLeft);
        out.append(buffer, static_cast<size_t>(outPtr - buffer));
        if (rc == static_cast<size_t>(-1)) {
            if (errno == E2BIG) {
                continue;
            }
            // Unmappable or unpaired: one '?' for the character (a whole pair
            // when it is a valid surrogate pair), then go on.
            size_t skip = sizeof(char16_t);
            // iconv leaves `in` at the unit it could not convert, so that unit is the one examined
            // and skipped.
            const auto unit = *reinterpret_cast<const char16_t*>(in);
            if (unit >= 0xD800 && unit <= 0xDBFF && inLeft >= 4) {
                const auto next = *reinterpret_cast<const char16_t*>(in + 2);
                if (next >= 0xDC00 && next <= 0xDFFF) {
                    skip = 4;
                }
            }
            out.push_back('?');
            in += skip;
            inLeft -= std::min(skip, inLeft);
        }
    }
    return out;
}

std::u16string CodePageToUtf16(std::string_view bytes, unsigned codePage) {
    if (codePage == kCodePageUtf8) {
        return Utf8ToUtf16(bytes);
    }
    std::u16string out;
    iconv_t cd = Converters().Get(codePage, Conversion::FromCodePage);
    if (cd == IconvCache::kInvalid) {
        // Without a converter, each byte becomes the code point of the same value (Latin-1 style).
        for (char c : bytes) {
            out.push_back(static_cast<unsigned char>(c));
        }
        return out;
    }
    out.reserve(bytes.size());
    auto* in = const_cast<char*>(bytes.data());
    size_t inLeft = bytes.size();
    char16_t buffer[2048];
    while (inLeft > 0) {
        auto* outPtr = reinterpret_cast<char*>(buffer);
        size_t outLeft = sizeof buffer;
        const size_t rc = iconv(cd, &in, &inLeft, &outPtr, &outLeft);
        // outPtr advances in bytes; converting it back to char16_t* counts the units written.
        // iconv writes UTF-16LE, read here in native order.
        out.append(buffer, static_cast<size_t>(reinterpret_cast<char16_t*>(outPtr) - buffer));
        if (rc == static_cast<size_t>(-1)) {
            if (errno == E2BIG) {
                continue;
            }
            // EILSEQ or a truncated sequence at the end: one replacement per byte.
            out.push_back(static_cast<char16_t>(kReplacement));
            // Only the offending byte is skipped, so conversion resumes at the next byte, which
            // may itself start a valid sequence.
            ++in;
            --inLeft;
        }
    }
    return out;
}

}  // namespace zeph
