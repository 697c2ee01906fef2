/*
 * Parses the fault rule file into an ordered list of rules, each a path pattern with options, and
 * hands out the first rule that matches a request. Parse splits the text into lines, skips blank
 * lines and '#' comments, and builds each rule through ParseRule and ApplyOption. The first bad
 * line rejects the whole file and is reported by its number. After loading, Take is the only call
 * that changes state: under the mutex it picks the first rule whose method and pattern match and
 * spends one of its remaining times, so the order of rules in the file decides which rule wins.
 */
#include "tools/server/fault_rules.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <set>

#include "base/numbers.h"

namespace zeph::server {
namespace {

// Upper bounds for sizes (2^50 bytes) and durations. The parsers compare the value against max /
// scale before multiplying, so the product cannot overflow.
constexpr uint64_t kMaxSize = uint64_t{1} << 50;
constexpr std::chrono::milliseconds kMaxDuration = std::chrono::hours(24);

// "1500", "1500ms", "2s", "1m".
std::optional<std::chrono::milliseconds> ParseDuration(std::string_view text) {
    uint64_t scale = 1;
    // "ms" has to be tested first, because "1500ms" also ends with "s". Example: "2s" gives 2000
    // ms, while "1441m" fails because 1441 > 86400000 / 60000 = 1440.
    if (text.ends_with("ms")) {
        text.remove_suffix(2);
    } else if (text.ends_with("s")) {
        text.remove_suffix(1);
        scale = 1000;
    } else if (text.ends_with("m")) {
        text.remove_suffix(1);
        scale = 60 * 1000;
    }
    const auto value = ParseDecimal(text, 18);
    if (!value || *value > static_cast<uint64_t>(kMaxDuration.count()) / scale) {
        return std::nullopt;
    }
    return std::chrono::milliseconds(*value * scale);
}

// "4096", "64k", "2m" (binary units).
std::optional<uint64_t> ParseSize(std::string_view text) {
    uint64_t scale = 1;
    // Units are powers of 1024 in either letter case: "64k" is 65536, and "2M" is 2097152.
    if (text.ends_with("k") || text.ends_with("K")) {
        text.remove_suffix(1);
        scale = 1024;
    } else if (text.ends_with("m") || text.ends_with("M")) {
        text.remove_suffix(1);
        scale = 1024 * 1024;
    }
    const auto value = ParseDecimal(text, 18);
    if (!value || *value > kMaxSize / scale) {
        return std::nullopt;
    }
    return *value * scale;
}

// '\n' does not count as blank because Parse has already split on it. A trailing '\r' from a CRLF
// line is dropped the same way as a space.
bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r';
}

std::vector<std::string_view> SplitWords(std::string_view line) {
    std::vector<std::string_view> words;
    size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && IsBlank(line[i])) {
            ++i;
        }
        const size_t start = i;
        while (i < line.size() && !IsBlank(line[i])) {
            ++i;
        }
        if (i > start) {
            words.push_back(line.substr(start, i - start));
        }
    }
    return words;
}

// One option of a rule; false with `error` set when it is not valid.
bool ApplyOption(std::string_view word, FaultRule& rule, std::string& error) {
    // The option name is the text before the first '='. With no '=', the whole word is the name
    // and `hasValue` is false, so "delay" and "delay=" both fail as a missing value.
    const size_t eq = word.find('=');
    const std::string_view name = word.substr(0, eq);
    const std::string_view value =
        eq == std::string_view::npos ? std::string_view() : word.substr(eq + 1);
    const bool hasValue = eq != std::string_view::npos;
    auto bad = [&](std::string_view what) {
        error = std::string(what) + " in '" + std::string(word) + "'";
        return false;
    };

    // Flag options take no value; "reset=1" is rejected rather than ignored.
    if (name == "no-length" || name == "ignore-range" || name == "reset") {
        if (hasValue) {
            return bad("option takes no value");
        }
        if (name == "no-length") {
            rule.omitLength = true;
        } else if (name == "ignore-range") {
            rule.ignoreRange = true;
        } else {
            rule.reset = true;
        }
        return true;
    }
    static constexpr std::string_view kValued[] = {
        "method",    "times",       "delay",  "status", "stall-after",
        "stall-for", "reset-after", "length", "rate",   "redirect"};
    if (std::find(std::begin(kValued), std::end(kValued), name) == std::end(kValued)) {
        return bad("unknown option");
    }
    if (!hasValue || value.empty()) {
        return bad("missing value");
    }
    if (name == "method") {
        // Only the letters A to Z are accepted, so "get" is rejected; Take compares the method
        // case-sensitively.
        for (const char c : value) {
            if (c < 'A' || c > 'Z') {
                return bad("method must be upper-case letters");
            }
        }
        rule.method = std::string(value);
    } else if (name == "times") {
        const auto n = ParseDecimal(value, 18);
        // Zero is rejected. Take spends a positive count one per match.
        if (!n || *n == 0) {
            return bad("times must be a positive number");
        }
        rule.times = static_cast<int64_t>(*n);
    } else if (name == "delay") {
        const auto d = ParseDuration(value);
        if (!d) {
            return bad("bad duration (at most 24 hours)");
        }
        rule.delay = *d;
    } else if (name == "status") {
        const auto s = ParseDecimal(value, 18);
        if (!s || *s < 200 || *s > 599) {
            return bad("status must be 200 to 599");
        }
        rule.status = static_cast<int>(*s);
    } else if (name == "stall-after") {
        rule.stallAfter = ParseSize(value);
        if (!rule.stallAfter) {
            return bad("bad size");
        }
    } else if (name == "stall-for") {
        rule.stallFor = ParseDuration(value);
        if (!rule.stallFor) {
            return bad("bad duration (at most 24 hours)");
        }
    } else if (name == "reset-after") {
        rule.resetAfter = ParseSize(value);
        if (!rule.resetAfter) {
            return bad("bad size");
        }
    } else if (name == "length") {
        rule.length = ParseSize(value);
        if (!rule.length) {
            return bad("bad size");
        }
    } else if (name == "rate") {
        const auto rate = ParseSize(value);
        if (!rate || *rate == 0) {
            return bad("rate must be a positive size");
        }
        rule.rate = *rate;
    } else if (name == "redirect") {
        // The URL goes into a header line: no control characters.
        for (const char c : value) {
            // Bytes at or below space, and DEL, are rejected; bytes above 0x7f pass.
            if (static_cast<unsigned char>(c) <= ' ' || c == 0x7f) {
                return bad("redirect URL must not hold blanks or control characters");
            }
        }
        rule.redirect = std::string(value);
    }
    return true;
}

std::optional<FaultRule> ParseRule(std::string_view line, int lineNumber, std::string& error) {
    const auto words = SplitWords(line);
    FaultRule rule;
    rule.line = lineNumber;
    // Parse never passes a blank line, so `words` always holds at least one word here.
    rule.pattern = std::string(words[0]);
    if (rule.pattern[0] != '/' && rule.pattern[0] != '*') {
        error = "the pattern must start with '/' or '*'";
        return std::nullopt;
    }
    if (words.size() == 1) {
        error = "a rule needs at least one option";
        return std::nullopt;
    }
    std::set<std::string_view> seen;
    for (size_t i = 1; i < words.size(); ++i) {
        // Duplicates are detected by name alone, so "delay=1s delay=2s" fails even though each
        // value is valid on its own.
        const std::string_view name = words[i].substr(0, words[i].find('='));
        if (!seen.insert(name).second) {
            error = "option '" + std::string(name) + "' given twice";
            return std::nullopt;
        }
        if (!ApplyOption(words[i], rule, error)) {
            return std::nullopt;
        }
    }
    // The rules across options are checked only after every option has been read, so the order of
    // options on the line does not matter.
    if (rule.stallFor && !rule.stallAfter) {
        error = "stall-for needs stall-after";
        return std::nullopt;
    }
    if ((rule.reset ? 1 : 0) + (rule.status != 0 ? 1 : 0) > 1) {
        error = "reset and status exclude each other";
        return std::nullopt;
    }
    if ((rule.reset ? 1 : 0) + (rule.status != 0 ? 1 : 0) + (rule.redirect.empty() ? 0 : 1) > 1) {
        error = "reset, status and redirect exclude each other";
        return std::nullopt;
    }
    if (rule.reset && rule.resetAfter) {
        error = "reset and reset-after exclude each other";
        return std::nullopt;
    }
    // The stored text is the line with leading and trailing blanks trimmed.
    std::string text(line);
    while (!text.empty() && IsBlank(text.back())) {
        text.pop_back();
    }
    while (!text.empty() && IsBlank(text.front())) {
        text.erase(text.begin());
    }
    rule.text = std::move(text);
    return rule;
}

}  // namespace

// '*' matches any run of characters, including '/' and the empty run; every other character
// matches only itself. Trace for "/a*c" against "/abc": '/' and 'a' match, and '*' records the
// backtrack point. 'b' against 'c' fails, so the '*' takes in 'b'. Then 'c' matches and the
// pattern is used up.
bool MatchPattern(std::string_view pattern, std::string_view text) {
    // Greedy match with one backtrack point: the last '*' seen.
    size_t p = 0, t = 0;
    size_t starP = std::string_view::npos, starT = 0;
    while (t < text.size()) {
        if (p < pattern.size() && pattern[p] == '*') {
            starP = p++;
            starT = t;
        } else if (p < pattern.size() && pattern[p] == text[t]) {
            ++p;
            ++t;
        } else if (starP != std::string_view::npos) {
            p = starP + 1;
            t = ++starT;
        } else {
            return false;
        }
    }
    // Trailing stars match the empty rest, so "/a*" matches "/a".
    while (p < pattern.size() && pattern[p] == '*') {
        ++p;
    }
    return p == pattern.size();
}

std::optional<FaultRules> FaultRules::Parse(std::string_view text, std::string& error) {
    FaultRules rules;
    int lineNumber = 0;
    size_t start = 0;
    // Because of the `<=`, text without a final newline still yields its last line. A final
    // newline yields one empty line, which is skipped.
    while (start <= text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string_view::npos) {
            end = text.size();
        }
        const std::string_view line = text.substr(start, end - start);
        ++lineNumber;
        start = end + 1;
        if (line.find('\0') != std::string_view::npos) {
            error = "line " + std::to_string(lineNumber) + ": NUL byte";
            return std::nullopt;
        }
        size_t first = 0;
        while (first < line.size() && IsBlank(line[first])) {
            ++first;
        }
        // '#' starts a comment only when it is the first non-blank character of a line.
        if (first == line.size() || line[first] == '#') {
            continue;
        }
        std::string why;
        auto rule = ParseRule(line, lineNumber, why);
        if (!rule) {
            error = "line " + std::to_string(lineNumber) + ": " + why;
            return std::nullopt;
        }
        rules.m_rules.push_back(std::move(*rule));
    }
    return rules;
}

std::optional<FaultRules> FaultRules::Load(const std::string& hostPath, std::string& error) {
    std::ifstream in(hostPath, std::ios::binary);
    if (!in) {
        error = hostPath + ": cannot read the file";
        return std::nullopt;
    }
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::string why;
    auto rules = Parse(text, why);
    if (!rules) {
        error = hostPath + ": " + why;
    }
    return rules;
}

// The mutex itself is not moved; only the rules are taken, while the source's lock is held.
FaultRules::FaultRules(FaultRules&& other) noexcept {
    std::lock_guard lock(other.m_mutex);
    m_rules = std::move(other.m_rules);
}

FaultRules& FaultRules::operator=(FaultRules&& other) noexcept {
    if (this != &other) {
        // scoped_lock takes both mutexes together, so two moves in opposite directions cannot
        // deadlock.
        std::scoped_lock lock(m_mutex, other.m_mutex);
        m_rules = std::move(other.m_rules);
    }
    return *this;
}

std::optional<FaultRule> FaultRules::Take(std::string_view path, std::string_view method) {
    std::lock_guard lock(m_mutex);
    for (auto& rule : m_rules) {
        // Rules with no times left are skipped, and so are rules for another method; an empty
        // method matches every method.
        if (rule.times == 0 || (!rule.method.empty() && rule.method != method) ||
            !MatchPattern(rule.pattern, path)) {
            continue;
        }
        // A negative count is never decremented, so a rule with one keeps matching.
        if (rule.times > 0) {
            --rule.times;
        }
        // Returns a copy, so the caller sees the count as it stood after this match, and later
        // Take calls do not change it.
        return rule;
    }
    return std::nullopt;
}

size_t FaultRules::Size() const {
    std::lock_guard lock(m_mutex);
    return m_rules.size();
}

}  // namespace zeph::server
