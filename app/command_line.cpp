/*
 * Parses the installer's switch text into a name-to-value map that ignores the case of a-z, and
 * pulls channel numbers, a silent marker and a software id out of strings such as the installer's
 * own file name. ParseCommandLine walks the text once through a small state machine and stores
 * each switch through CommandLineArgs::Set, so a repeated name keeps its last value. Get, Has and
 * GetInt then look names up through NameHash and NameEqual, which agree on ignoring case.
 * ParseChannelId reads each number with ReadChannelNumber, while ChannelIdFromFileName and
 * FileNameSaysSilent first cut the path down with FileNameOf.
 */
#include "app/command_line.h"

#include "base/ascii.h"
#include "base/numbers.h"

namespace zeph {

// Each character is upper-cased before it is mixed in, so the hash matches for names NameEqual
// treats as equal: "Silent" and "SILENT" land in the same bucket. The 32-bit value simply wraps on
// long names.
size_t CommandLineArgs::NameHash::operator()(const std::u16string& name) const {
    uint32_t hash = 0;
    for (char16_t c : name) {
        hash = hash * 33 + AsciiToUpper(c);
    }
    return hash;
}

bool CommandLineArgs::NameEqual::operator()(const std::u16string& a,
                                            const std::u16string& b) const {
    return AsciiEqualsIgnoreCase(a, b);
}

// insert_or_assign replaces the value of an existing name, so the last occurrence of a switch
// wins; the stored key keeps the spelling of the first occurrence.
void CommandLineArgs::Set(std::u16string name, std::u16string value) {
    m_values.insert_or_assign(std::move(name), std::move(value));
}

bool CommandLineArgs::Has(std::u16string_view name) const {
    // The view is copied into a string because the map's hash and equality only take
    // std::u16string, so there is no lookup by view.
    return m_values.find(std::u16string(name)) != m_values.end();
}

std::optional<std::u16string> CommandLineArgs::Get(std::u16string_view name) const {
    const auto it = m_values.find(std::u16string(name));
    if (it == m_values.end()) {
        return std::nullopt;
    }
    return it->second;
}

int32_t CommandLineArgs::GetInt(std::u16string_view name) const {
    const auto value = Get(name);
    // An absent switch and a value that StrToIntW turns into 0 both give 0; callers that must tell
    // these apart use Has.
    return value ? StrToIntW(*value) : 0;
}

// States of the scan; the terminating NUL is scanned too.
//
//   0 outside    in a quote: '"' ends it, else skip; '-' (a second '-' is
//                skipped) or '/' -> 1; '"' starts a skipped quote
//   1 name start the name starts at this character -> 2
//   2 in name    space/NUL: store name = "1" -> 0; ':' or '=' -> 3
//   3 value      '"': value starts after it, in a quote -> 4;
//                space/NUL: store "" -> 0; else value starts here -> 4
//   4 in value   space outside a quote, NUL, or '"' in a quote: store -> 0
CommandLineArgs ParseCommandLine(std::u16string_view text) {
    CommandLineArgs args;
    int state = 0;
    bool inQuote = false;
    size_t nameStart = 0;
    size_t valueStart = 0;
    std::u16string name;
    // Running i up to text.size() feeds one extra NUL, so a switch still open at the end is stored
    // by the same code that stores it at a space. For -q -dir:C:\x, the space stores q = "1" and
    // the final NUL, seen in state 4, stores dir = C:\x.
    for (size_t i = 0; i <= text.size(); ++i) {
        const char16_t c = i < text.size() ? text[i] : u'\0';
        switch (state) {
            case 0:
                if (inQuote) {
                    if (c == u'"') {
                        inQuote = false;
                    }
                } else if (c == u'-') {
                    // The lookahead consumes a second dash so that "--name" and "-name" give the
                    // same name; a third dash becomes the name's first character.
                    if (i + 1 < text.size() && text[i + 1] == u'-') {
                        ++i;
                    }
                    state = 1;
                } else if (c == u'/') {
                    state = 1;
                } else if (c == u'"') {
                    inQuote = true;
                }
                break;
            case 1:
                // This character is taken into the name without any check, even a space: "- a"
                // stores the name " a". A lone "-" at the very end stores nothing, because the NUL
                // is used up here and the loop then ends.
                nameStart = i;
                state = 2;
                break;
            case 2:
                if (c == u' ' || c == u'\0') {
                    args.Set(std::u16string(text.substr(nameStart, i - nameStart)), u"1");
                    state = 0;
                } else if (c == u':' || c == u'=') {
                    // The name is kept aside because the value's end is only found later, in state
                    // 4.
                    name.assign(text.substr(nameStart, i - nameStart));
                    state = 3;
                }
                break;
            case 3:
                if (c == u'"') {
                    // valueStart skips the opening quote, and inQuote makes state 4 ignore spaces
                    // until the closing quote: -dir:"a b" stores a b without the quotes.
                    valueStart = i + 1;
                    inQuote = true;
                    state = 4;
                } else if (c == u' ' || c == u'\0') {
                    // A separator with nothing after it stores an empty value, not "1": "-x= -y"
                    // gives x = "" and y = "1".
                    args.Set(name, u"");
                    state = 0;
                } else {
                    valueStart = i;
                    state = 4;
                }
                break;
            case 4:
                if ((c == u' ' && !inQuote) || c == u'\0' || (c == u'"' && inQuote)) {
                    // The NUL may end an unclosed quote: the value runs to the end.
                    const size_t end = std::min(i, text.size());
                    args.Set(name, std::u16string(text.substr(valueStart, end - valueStart)));
                    // The closing quote is consumed here and inQuote is cleared, so state 0 does
                    // not treat that quote as the start of a skipped quote.
                    inQuote = false;
                    state = 0;
                }
                break;
            default:
                break;
        }
    }
    return args;
}

namespace {

// One read of a channel number: the digits right after the first `start`,
// or 0 when the first `end` lies at or before that start.
bool ReadChannelNumber(std::u16string_view text, std::u16string_view start, std::u16string_view end,
                       int32_t& value) {
    // Wtoi is given the whole rest of the text after the start marker; the end marker bounds
    // nothing and only chooses between reading a number and 0.
    const size_t at = text.find(start);
    if (at == std::u16string_view::npos) {
        return false;
    }
    // An empty end marker means no bound: endAt becomes the text's size, which always lies past a
    // found start, so the number is always read.
    size_t endAt = end.empty() ? std::u16string_view::npos : text.find(end);
    if (endAt == std::u16string_view::npos) {
        endAt = text.size();
    }
    value = endAt <= at ? 0 : Wtoi(text.substr(at + start.size()));
    return true;
}

}  // namespace

bool ParseChannelId(std::u16string_view text, ChannelIds& ids) {
    ChannelIds read;
    // Worked example for "_222_f716_k0001_ch0": "_" is found at 0 and "_f" at 4, so cid is read
    // from "222_f716..."; "_f" at 4 comes before "_k" at 9, so tid is read from "716..."; kid is
    // read from "0001..."; "_ch" gives scene from "0". If cid or tid is missing, the function
    // returns before ids is touched.
    if (!ReadChannelNumber(text, u"_", u"_f", read.cid) ||
        !ReadChannelNumber(text, u"_f", u"_k", read.tid)) {
        return false;
    }
    // sysDoctorId is optional and the result is ignored: without "_sd" it keeps the 0 of the fresh
    // ChannelIds.
    ReadChannelNumber(text, u"_sd", u"", read.sysDoctorId);
    if (!ReadChannelNumber(text, u"_k", u"_ch", read.kid)) {
        return false;
    }
    ReadChannelNumber(text, u"_ch", u"", read.scene);
    ids = read;
    return true;
}

std::u16string FileNameOf(std::u16string_view path) {
    // Only backslashes separate here, so a path with forward slashes comes back whole;
    // SoftIdFromFileName splits at both.
    const size_t slash = path.find_last_of(u'\\');
    return std::u16string(slash == std::u16string_view::npos ? path : path.substr(slash + 1));
}

namespace {

// The file name cut before its first ".exe" (case-sensitive); the whole
// name when it has none.
std::u16string_view BeforeExe(std::u16string_view name) {
    const size_t exe = name.find(u".exe");
    return exe == std::u16string_view::npos ? name : name.substr(0, exe);
}

}  // namespace

bool ChannelIdFromFileName(std::u16string_view exePath, ChannelIds& ids) {
    const std::u16string name = FileNameOf(exePath);
    const size_t exe = name.find(u".exe");
    // Unlike BeforeExe, a name without ".exe", or one that starts with it, fails here instead of
    // being used whole.
    if (exe == std::u16string::npos || exe == 0) {
        return false;
    }
    return ParseChannelId(std::u16string_view(name).substr(0, exe), ids);
}

bool FileNameSaysSilent(std::u16string_view exePath) {
    const std::u16string name = FileNameOf(exePath);
    const std::u16string_view base = BeforeExe(name);
    // Starting at the first "_" skips the first piece. Each later piece runs to the next "_" or to
    // the end, so setup_silent_x.exe is silent.
    size_t pos = base.find(u'_');
    while (pos != std::u16string_view::npos) {
        const size_t next = base.find(u'_', pos + 1);
        const std::u16string_view piece =
            base.substr(pos + 1, next == std::u16string_view::npos ? std::u16string_view::npos
                                                                   : next - pos - 1);
        if (AsciiEqualsIgnoreCase(piece, u"silent")) {
            return true;
        }
        pos = next;
    }
    return false;
}

std::u16string SoftIdFromFileName(std::u16string_view exePath) {
    // Both separators are accepted, and the extension is cut at the last dot, not at ".exe". For
    // C:\d\app_sm123e4.exe the name becomes app_sm123e4, rest is 123e4, and the id is 123.
    const size_t slash = exePath.find_last_of(u"\\/");
    std::u16string_view name =
        slash == std::u16string_view::npos ? exePath : exePath.substr(slash + 1);
    if (const size_t dot = name.find_last_of(u'.'); dot != std::u16string_view::npos) {
        name = name.substr(0, dot);
    }
    const size_t sm = name.find(u"_sm");
    // Rejects a name that ends right at "_sm", which leaves nothing to read.
    if (sm == std::u16string_view::npos || sm + 3 >= name.size()) {
        return {};
    }
    const std::u16string_view rest = name.substr(sm + 3);
    const size_t e = rest.find(u'e');
    // An "e" directly after "_sm" would leave no digits, so it gives the empty id.
    if (e == std::u16string_view::npos || e == 0) {
        return {};
    }
    const std::u16string_view digits = rest.substr(0, e);
    // Any non-digit before the "e", as in "_sm12xe", gives the empty id rather than a partial one.
    for (char16_t c : digits) {
        if (c < u'0' || c > u'9') {
            return {};
        }
    }
    return std::u16string(digits);
}

}  // namespace zeph
