/*
 * Reads and writes registry text in the regedit export format. ParseRegText decodes the bytes as
 * UTF-16LE when they carry that byte order mark and as UTF-8 otherwise. It then splits them into
 * lines, and Parser walks those once: the version header must come before any key, and each value
 * joins the most recent key. On the first error the line and message are recorded and no keys are
 * returned. RegTextWriter produces the same format: the header once, a [hive\path] line per Key
 * call and one value line per Value call, with notation chosen from the type and data.
 */
#include "platform/machine/reg_text.h"

#include "base/format.h"
#include "base/numbers.h"
#include "base/strings.h"

namespace zeph::platform {
namespace {

constexpr std::u16string_view kHeader = u"Windows Registry Editor Version 5.00";

// '\n' is not included because Lines has already split on it.
bool IsSpace(char16_t c) {
    return c == u' ' || c == u'\t' || c == u'\r';
}

std::u16string_view TrimLeft(std::u16string_view s) {
    while (!s.empty() && IsSpace(s.front())) {
        s.remove_prefix(1);
    }
    return s;
}

std::u16string_view TrimRight(std::u16string_view s) {
    while (!s.empty() && IsSpace(s.back())) {
        s.remove_suffix(1);
    }
    return s;
}

std::u16string_view Trim(std::u16string_view s) {
    return TrimRight(TrimLeft(s));
}

// Anything without a UTF-16LE byte order mark is read as UTF-8.
std::u16string DecodeText(std::string_view bytes) {
    return TakeByteOrderMark(bytes) == ByteOrderMark::Utf16Le ? Utf16LeText(bytes)
                                                              : Utf8ToUtf16(bytes);
}

// Splits on '\n' and drops one trailing '\r' from each line. Text ending in a newline yields a
// final empty line, so "a\nb\n" gives "a", "b" and "", and empty text gives one empty line.
struct Lines {
    std::vector<std::u16string_view> lines;
    explicit Lines(std::u16string_view text) {
        size_t pos = 0;
        while (pos <= text.size()) {
            size_t end = text.find(u'\n', pos);
            if (end == std::u16string_view::npos) {
                end = text.size();
            }
            std::u16string_view line = text.substr(pos, end - pos);
            if (!line.empty() && line.back() == u'\r') {
                line.remove_suffix(1);
            }
            lines.push_back(line);
            pos = end + 1;
        }
    }
};

class Parser {
  public:
    Parser(std::u16string_view text, std::vector<RegTextKey>& keys, RegTextError& error)
        : m_lines(text), m_keys(keys), m_error(error) {}

    // Blank and ';' lines are skipped everywhere, even before the header. m_index is a member so
    // ParseHexBytes can consume continuation lines.
    bool Run() {
        bool sawHeader = false;
        for (m_index = 0; m_index < m_lines.lines.size(); ++m_index) {
            const std::u16string_view line = Trim(m_lines.lines[m_index]);
            if (line.empty() || line.front() == u';') {
                continue;
            }
            if (!sawHeader) {
                if (line != kHeader) {
                    return Fail("the first line must be \"Windows Registry Editor Version 5.00\"");
                }
                sawHeader = true;
                continue;
            }
            if (line.front() == u'[') {
                if (!ParseKey(line)) {
                    return false;
                }
            } else if (line.front() == u'"' || line.front() == u'@') {
                if (m_keys.empty()) {
                    return Fail("a value before the first key");
                }
                if (!ParseValue(line)) {
                    return false;
                }
            } else {
                return Fail("expected a [key] or a value line");
            }
        }
        if (!sawHeader) {
            m_index = 0;
            return Fail("empty file: the line \"Windows Registry Editor Version 5.00\" is missing");
        }
        return true;
    }

  private:
    int LineNumber() const { return static_cast<int>(m_index) + 1; }

    bool Fail(const std::string& message) {
        m_error.line = LineNumber();
        m_error.message = message;
        return false;
    }

    // Parses a key line such as "[-<root>\Software\X\]" into remove = true, the hive, and the path
    // "Software\X". Trailing backslashes are dropped. Each component must be non-empty and at most
    // 255 characters, and a bare root gives an empty path.
    bool ParseKey(std::u16string_view line) {
        if (line.back() != u']') {
            return Fail("a key line must end with ']'");
        }
        // The trimmed line starts with '[' and ends with ']', so it has at least two characters
        // and the brackets can be cut off.
        std::u16string_view inner = line.substr(1, line.size() - 2);
        RegTextKey key;
        key.line = LineNumber();
        if (!inner.empty() && inner.front() == u'-') {
            key.remove = true;
            inner.remove_prefix(1);
        }
        const size_t slash = inner.find(u'\\');
        const std::u16string_view hiveName = inner.substr(0, slash);
        const auto hive = ParseHiveName(hiveName);
        if (!hive) {
            return Fail("unknown root key \"" + U8(hiveName) + "\"");
        }
        key.hive = *hive;
        std::u16string_view path =
            slash == std::u16string_view::npos ? std::u16string_view() : inner.substr(slash + 1);
        while (!path.empty() && path.back() == u'\\') {
            path.remove_suffix(1);
        }
        // Validates components only; the path is stored whole with its backslashes.
        for (size_t pos = 0; pos <= path.size() && !path.empty();) {
            size_t end = path.find(u'\\', pos);
            if (end == std::u16string_view::npos) {
                end = path.size();
            }
            if (end == pos) {
                return Fail("a key path with an empty component");
            }
            if (end - pos > 255) {
                return Fail("a key name longer than 255 characters");
            }
            pos = end + 1;
        }
        if (!IsWholeUtf16(path)) {
            return Fail("a key name with a broken UTF-16 character");
        }
        key.path = std::u16string(path);
        m_keys.push_back(std::move(key));
        return true;
    }

    // A quoted string starting at text[0] == '"'; `end` is set after the
    // closing quote.
    bool ParseQuoted(std::u16string_view text, std::u16string& out, size_t& end) {
        out.clear();
        for (size_t i = 1; i < text.size(); ++i) {
            const char16_t c = text[i];
            if (c == u'\\' && i + 1 < text.size() &&
                (text[i + 1] == u'\\' || text[i + 1] == u'"')) {
                out.push_back(text[i + 1]);
                ++i;
            } else if (c == u'"') {
                end = i + 1;
                return true;
            } else {
                out.push_back(c);
            }
        }
        return Fail("a string without its closing quote");
    }

    // Reads comma-separated bytes of one or two hex digits, joining lines that end in a backslash.
    // For example, "01,ff,\" followed by "  0a" gives 01 ff 0a. Empty text gives empty data, while
    // a trailing comma leaves an empty item and fails.
    bool ParseHexBytes(std::u16string_view text, std::string& out) {
        // Continuation lines: a trailing backslash joins the next line.
        std::u16string joined;
        std::u16string_view rest = TrimRight(text);
        while (!rest.empty() && rest.back() == u'\\') {
            joined.append(rest.substr(0, rest.size() - 1));
            if (m_index + 1 >= m_lines.lines.size()) {
                return Fail("a continued line at the end of the file");
            }
            // Advancing the shared index makes Run skip the continuation lines consumed here.
            ++m_index;
            rest = Trim(m_lines.lines[m_index]);
        }
        joined.append(rest);
        out.clear();
        std::u16string_view all = joined;
        if (Trim(all).empty()) {
            return true;
        }
        size_t pos = 0;
        while (pos <= all.size()) {
            size_t comma = all.find(u',', pos);
            if (comma == std::u16string_view::npos) {
                comma = all.size();
            }
            const std::u16string_view item = Trim(all.substr(pos, comma - pos));
            if (item.size() < 1 || item.size() > 2 || HexDigitValue(item[0]) < 0 ||
                (item.size() == 2 && HexDigitValue(item[1]) < 0)) {
                return Fail("bad hexadecimal byte \"" + U8(item) + "\"");
            }
            int value = HexDigitValue(item[0]);
            if (item.size() == 2) {
                value = value * 16 + HexDigitValue(item[1]);
            }
            out.push_back(static_cast<char>(value));
            pos = comma + 1;
        }
        return true;
    }

    // Parses one value line of the form "name"= or @= followed by a string, dword:, hex, or "-"
    // for removal, and appends it to the current key.
    bool ParseValue(std::u16string_view line) {
        RegTextValue value;
        value.line = LineNumber();
        size_t pos = 0;
        if (line.front() == u'@') {
            pos = 1;
        } else if (!ParseQuoted(line, value.name, pos)) {
            return false;
        } else if (!IsWholeUtf16(value.name)) {
            return Fail("a value name with a broken UTF-16 character");
        }
        std::u16string_view rest = TrimLeft(line.substr(pos));
        if (rest.empty() || rest.front() != u'=') {
            return Fail("expected '=' after the value name");
        }
        rest = TrimLeft(rest.substr(1));
        // "-" marks the value for deletion and carries no type or data.
        if (rest == u"-") {
            value.remove = true;
        } else if (!rest.empty() && rest.front() == u'"') {
            std::u16string text;
            size_t end = 0;
            if (!ParseQuoted(rest, text, end)) {
                return false;
            }
            if (!Trim(rest.substr(end)).empty()) {
                return Fail("text after the closing quote");
            }
            value.type = RegType::Sz;
            value.data = RegSzData(text);
        } else if (rest.substr(0, 6) == u"dword:") {
            // For example, "dword:1a" gives 26. The data is the four in-memory bytes of the
            // uint32_t.
            const std::u16string_view digits = Trim(rest.substr(6));
            if (digits.empty() || digits.size() > 8) {
                return Fail("a dword needs 1 to 8 hexadecimal digits");
            }
            uint32_t number = 0;
            for (char16_t c : digits) {
                if (HexDigitValue(c) < 0) {
                    return Fail("bad dword digits \"" + U8(digits) + "\"");
                }
                number = number * 16 + static_cast<uint32_t>(HexDigitValue(c));
            }
            value.type = RegType::Dword;
            value.data.assign(reinterpret_cast<const char*>(&number), 4);
        } else if (rest.substr(0, 3) == u"hex") {
            rest.remove_prefix(3);
            // Plain "hex:" means type 3. hex(N) takes 1 to 8 hex digits, so "hex(7):" gives type
            // 7, while "()" or more than 8 digits fail.
            uint32_t type = 3;
            if (!rest.empty() && rest.front() == u'(') {
                const size_t close = rest.find(u')');
                if (close == std::u16string_view::npos || close == 1 || close > 9) {
                    return Fail("bad hex(type) notation");
                }
                type = 0;
                for (char16_t c : rest.substr(1, close - 1)) {
                    if (HexDigitValue(c) < 0) {
                        return Fail("bad hex(type) notation");
                    }
                    type = type * 16 + static_cast<uint32_t>(HexDigitValue(c));
                }
                rest.remove_prefix(close + 1);
            }
            if (rest.empty() || rest.front() != u':') {
                return Fail("expected ':' after hex");
            }
            value.type = static_cast<RegType>(type);
            if (!ParseHexBytes(rest.substr(1), value.data)) {
                // ParseHexBytes may have moved the index to a later continuation line, so the
                // error is set back to the value's first line.
                m_error.line = value.line;  // a continued value is reported where it starts
                return false;
            }
        } else {
            return Fail("expected a string, dword:, hex: or - after '='");
        }
        m_keys.back().values.push_back(std::move(value));
        return true;
    }

    Lines m_lines;
    std::vector<RegTextKey>& m_keys;
    RegTextError& m_error;
    size_t m_index = 0;
};

// Escapes backslash and quote, the only two escapes ParseQuoted undoes, working on the UTF-8
// bytes.
std::string Escape(std::u16string_view text) {
    std::string out;
    for (char c : U8(text)) {
        if (c == '\\' || c == '"') {
            out.push_back('\\');
        }
        out.push_back(c);
    }
    return out;
}

// A REG_SZ that regedit would write as a quoted string: valid UTF-16 ending
// in exactly one NUL, with no other NUL and no line break.
bool IsPlainString(std::string_view data, std::u16string& text) {
    // REG_SZ data must be whole UTF-16 units and hold at least the terminating NUL.
    if (data.size() < 2 || data.size() % 2 != 0) {
        return false;
    }
    text = Utf16LeText(data);
    if (text.back() != u'\0') {
        return false;
    }
    text.pop_back();
    return text.find_first_of(std::u16string_view(u"\0\r\n", 3)) == std::u16string::npos &&
           IsWholeUtf16(text);
}

}  // namespace

// A high surrogate must be followed directly by a low one, and a lone low surrogate fails. For
// example, D83D DE00 passes, while D83D alone or DE00 alone fails.
bool IsWholeUtf16(std::u16string_view text) {
    for (size_t i = 0; i < text.size(); ++i) {
        const char16_t c = text[i];
        if (c >= 0xD800 && c <= 0xDBFF) {
            if (i + 1 >= text.size() || text[i + 1] < 0xDC00 || text[i + 1] > 0xDFFF) {
                return false;
            }
            ++i;
        } else if (c >= 0xDC00 && c <= 0xDFFF) {
            return false;
        }
    }
    return true;
}

// On failure the keys are cleared, so a caller never sees a partially parsed file.
bool ParseRegText(std::string_view bytes, std::vector<RegTextKey>& keys, RegTextError& error) {
    keys.clear();
    const std::u16string text = DecodeText(bytes);
    Parser parser(text, keys, error);
    if (!parser.Run()) {
        keys.clear();
        return false;
    }
    return true;
}

RegTextWriter::RegTextWriter() {
    m_text = "Windows Registry Editor Version 5.00\n";
}

// An empty path writes just the hive name in brackets; each key is preceded by a blank line.
void RegTextWriter::Key(Hive hive, std::u16string_view path) {
    m_text += "\n[";
    m_text += U8(HiveName(hive));
    if (!path.empty()) {
        m_text += '\\';
        m_text += U8(path);
    }
    m_text += "]\n";
}

// An empty name is written as @. A plain REG_SZ becomes a quoted string. A four-byte DWORD is read
// little-endian, so bytes 78 56 34 12 give "dword:12345678". Anything else becomes hex bytes:
// "hex:" for Binary, or "hex(N):" with the type in hex.
void RegTextWriter::Value(std::u16string_view name, RegType type, std::string_view data) {
    std::string line = name.empty() ? std::string("@=") : "\"" + Escape(name) + "\"=";
    std::u16string text;
    if (type == RegType::Sz && IsPlainString(data, text)) {
        line += "\"" + Escape(text) + "\"";
    } else if (type == RegType::Dword && data.size() == 4) {
        uint32_t number = 0;
        for (int i = 3; i >= 0; --i) {
            number = (number << 8) | static_cast<unsigned char>(data[static_cast<size_t>(i)]);
        }
        line += Format("dword:%08x", number);
    } else {
        line += type == RegType::Binary ? std::string("hex:")
                                        : Format("hex(%x):", static_cast<unsigned>(type));
        for (size_t i = 0; i < data.size(); ++i) {
            line += Format("%02x", static_cast<unsigned char>(data[i]));
            if (i + 1 < data.size()) {
                line += ',';
                // Keep lines short, as regedit does.
                if (line.size() > 76) {
                    m_text += line + "\\\n";
                    line = "  ";
                }
            }
        }
    }
    m_text += line + "\n";
}

}  // namespace zeph::platform
