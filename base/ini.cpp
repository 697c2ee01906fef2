/*
 * Parses INI text into sections of trimmed key and value entries, keeping each entry's line
 * number. Lines that fit no form are kept as problems. Raw bytes are decoded by byte-order mark,
 * then by a UTF-8 check, then by the ANSI code page before parsing. Lookups go through
 * FindSection, where the first case-insensitive match wins. Values lose one pair of matching
 * quotes on the way out. IniWriter builds text in the same line forms, with CRLF endings.
 */
#include "base/ini.h"

#include <fstream>
#include <iterator>

#include "base/ascii.h"
#include "base/numbers.h"
#include "base/strings.h"

namespace zeph {
namespace {

bool IsBlank(char16_t c) {
    return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n';
}

// Carriage returns count as blanks, so CRLF lines lose their '\r' when split on '\n'.
std::u16string_view Trim(std::u16string_view s) {
    while (!s.empty() && IsBlank(s.front())) {
        s.remove_prefix(1);
    }
    while (!s.empty() && IsBlank(s.back())) {
        s.remove_suffix(1);
    }
    return s;
}

// Removes one pair only, and only when both ends match: "\"a b\"" gives a b, while "'x\"" and a
// lone "\"" stay as they are.
std::u16string_view StripQuotes(std::u16string_view value) {
    if (value.size() >= 2 && (value.front() == u'"' || value.front() == u'\'') &&
        value.back() == value.front()) {
        return value.substr(1, value.size() - 2);
    }
    return value;
}

}  // namespace

// Works line by line with one current section. Entries before the first header have no section and
// become problems, as does every line that is not blank, a comment, a header or a key=value pair.
IniDocument IniDocument::Parse(std::u16string_view text) {
    IniDocument doc;
    Section* current = nullptr;
    int lineNumber = 0;
    // Uses <= so that text ending without a newline still yields its last line. Text ending in
    // '\n', or empty text, yields one final empty line, which is skipped.
    for (size_t pos = 0; pos <= text.size();) {
        size_t end = text.find(u'\n', pos);
        if (end == std::u16string_view::npos) {
            end = text.size();
        }
        const std::u16string_view trimmed = Trim(text.substr(pos, end - pos));
        pos = end + 1;
        ++lineNumber;
        if (trimmed.empty() || trimmed.front() == u';') {
            continue;
        }
        if (trimmed.front() == u'[') {
            // The name runs to the last ']', so "[ Main ] x" names section "Main". A '[' with no
            // ']' falls through and is recorded as a problem.
            const size_t close = trimmed.rfind(u']');
            if (close != std::u16string_view::npos) {
                doc.m_sections.push_back({std::u16string(Trim(trimmed.substr(1, close - 1))), {}});
                current = &doc.m_sections.back();
                continue;
            }
        } else if (const size_t eq = trimmed.find(u'=');
                   eq != std::u16string_view::npos && eq > 0 && current != nullptr) {
            // The '=' must not be the first character, so a line such as "=x" becomes a problem. A
            // repeated key is kept as a second entry; lookups find the first.
            current->entries.push_back({std::u16string(Trim(trimmed.substr(0, eq))),
                                        std::u16string(Trim(trimmed.substr(eq + 1))), lineNumber});
            continue;
        }
        doc.m_problems.push_back({lineNumber, std::u16string(trimmed)});
    }
    return doc;
}

// A detected UTF-16LE or UTF-8 mark picks the decoder. Without one, text that is valid UTF-8,
// including plain ASCII, is read as UTF-8, and anything else is converted from the ANSI code page.
IniDocument IniDocument::ParseBytes(std::string_view bytes, unsigned ansiCodePage) {
    switch (TakeByteOrderMark(bytes)) {
        case ByteOrderMark::Utf16Le:
            return Parse(Utf16LeText(bytes));
        case ByteOrderMark::Utf8:
            return Parse(Utf8ToUtf16(bytes));
        case ByteOrderMark::None:
            break;
    }
    if (IsValidUtf8(bytes)) {
        return Parse(Utf8ToUtf16(bytes));
    }
    return Parse(CodePageToUtf16(bytes, ansiCodePage));
}

// Reads in binary so the bytes reach ParseBytes undecoded and with their CRLF endings intact.
std::optional<IniDocument> IniDocument::Load(const std::string& hostPath, unsigned ansiCodePage) {
    std::ifstream in(hostPath, std::ios::binary);
    if (!in) {
        return std::nullopt;
    }
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Only a stream failure gives nullopt; an empty file parses to an empty document.
    if (in.bad()) {
        return std::nullopt;
    }
    return ParseBytes(bytes, ansiCodePage);
}

// Sections are searched in file order, so a later section that repeats a name, in any letter case,
// is never reached by lookups.
const IniDocument::Section* IniDocument::FindSection(std::u16string_view name) const {
    for (const auto& section : m_sections) {
        if (AsciiEqualsIgnoreCase(section.name, name)) {
            return &section;
        }
    }
    return nullptr;
}

std::optional<std::u16string> IniDocument::Find(std::u16string_view section,
                                                std::u16string_view key) const {
    const Section* s = FindSection(section);
    if (!s) {
        return std::nullopt;
    }
    // Only the key is trimmed; the section name is compared as given against the trimmed names
    // stored by Parse.
    const std::u16string_view wanted = Trim(key);
    for (const auto& entry : s->entries) {
        if (AsciiEqualsIgnoreCase(entry.key, wanted)) {
            return std::u16string(StripQuotes(entry.value));
        }
    }
    return std::nullopt;
}

std::u16string IniDocument::GetString(std::u16string_view section, std::u16string_view key,
                                      std::u16string_view defaultValue, size_t bufferChars) const {
    // A zero-size buffer cannot even hold a terminator, so nothing is returned, not even the
    // default.
    if (bufferChars == 0) {
        return {};
    }
    std::u16string value;
    if (auto found = Find(section, key)) {
        value = std::move(*found);
    } else {
        // Only trailing spaces are dropped from the default; tabs remain, and no quotes are
        // stripped from it.
        while (!defaultValue.empty() && defaultValue.back() == u' ') {
            defaultValue.remove_suffix(1);
        }
        value = defaultValue;
    }
    // bufferChars counts the terminator: with 5, the value "abcdefg" comes back as "abcd".
    if (value.size() > bufferChars - 1) {
        value.resize(bufferChars - 1);
    }
    return value;
}

int IniDocument::GetInt(std::u16string_view section, std::u16string_view key,
                        int defaultValue) const {
    const auto found = Find(section, key);
    // The value is tested after quote stripping, so a value written as "" also gives the default.
    if (!found || found->empty()) {
        return defaultValue;
    }
    return StrToIntW(*found);
}

bool IniDocument::HasSection(std::u16string_view section) const {
    return FindSection(section) != nullptr;
}

// Keeps the first spelling of each case-insensitive name, in file order.
std::vector<std::u16string> IniDocument::SectionNames() const {
    std::vector<std::u16string> names;
    for (const auto& section : m_sections) {
        bool seen = false;
        for (const auto& name : names) {
            seen = seen || AsciiEqualsIgnoreCase(name, section.name);
        }
        if (!seen) {
            names.push_back(section.name);
        }
    }
    return names;
}

// Lists only the first section of that name; keys of later same-named sections are not included.
std::vector<std::u16string> IniDocument::KeyNames(std::u16string_view section) const {
    std::vector<std::u16string> names;
    const Section* s = FindSection(section);
    if (!s) {
        return names;
    }
    for (const auto& entry : s->entries) {
        bool seen = false;
        for (const auto& name : names) {
            seen = seen || AsciiEqualsIgnoreCase(name, entry.key);
        }
        if (!seen) {
            names.push_back(entry.key);
        }
    }
    return names;
}

// Unlike Find, this returns every entry, repeated keys included, each with its 1-based line
// number.
std::vector<IniDocument::Line> IniDocument::Lines(std::u16string_view section) const {
    std::vector<Line> lines;
    if (const Section* s = FindSection(section)) {
        for (const auto& entry : s->entries) {
            lines.push_back({entry.line, entry.key, std::u16string(StripQuotes(entry.value))});
        }
    }
    return lines;
}

// Every section after the first is preceded by an empty line, because the previous line already
// ends in CRLF.
void IniWriter::Section(std::u16string_view name) {
    if (!m_text.empty()) {
        m_text += u"\r\n";
    }
    m_text += u"[";
    m_text += name;
    m_text += u"]\r\n";
}

// A value with leading or trailing blanks, or with a matching pair of outer quotes, reads back
// different from what was written.
void IniWriter::Value(std::u16string_view key, std::u16string_view value) {
    m_text += key;
    m_text += u"=";
    m_text += value;
    m_text += u"\r\n";
}

// The "; " prefix makes Parse skip the line as a comment.
void IniWriter::Comment(std::u16string_view text) {
    m_text += u"; ";
    m_text += text;
    m_text += u"\r\n";
}

}  // namespace zeph
