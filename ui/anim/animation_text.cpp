// Parsing animation texts.
#include "ui/anim/animation_text.h"

#include <charconv>
#include <cmath>

namespace zeph::ui {

namespace {

// Copies the text, keeping each character not found in `drop`; blanks and brackets are removed
// this way before splitting.
std::string WithoutChars(std::string_view text, std::string_view drop) {
    std::string out;
    out.reserve(text.size());
    for (char ch : text) {
        if (drop.find(ch) == std::string_view::npos) {
            out.push_back(ch);
        }
    }
    return out;
}

// Always gives at least one part: empty text gives one empty part, and "a,b," gives "a", "b" and
// an empty part.
std::vector<std::string_view> Split(std::string_view text, char separator) {
    std::vector<std::string_view> parts;
    for (;;) {
        const std::size_t at = text.find(separator);
        parts.push_back(text.substr(0, at));
        if (at == std::string_view::npos) {
            return parts;
        }
        text.remove_prefix(at + 1);
    }
}

// The whole token must be the number.
std::optional<float> ParseFloat(std::string_view token) {
    float value = 0;
    const char* end = token.data() + token.size();
    const auto [ptr, ec] = std::from_chars(token.data(), end, value);
    // from_chars skips no leading blanks and takes no '+', and ptr != end rejects trailing
    // characters; isfinite refuses "inf" and "nan", and a value outside float's range fails with
    // ec set.
    if (token.empty() || ec != std::errc() || ptr != end || !std::isfinite(value)) {
        return std::nullopt;
    }
    return value;
}

std::optional<int> ParseInteger(std::string_view token) {
    int value = 0;
    const char* end = token.data() + token.size();
    const auto [ptr, ec] = std::from_chars(token.data(), end, value);
    // A number beyond int's range fails with ec set.
    if (token.empty() || ec != std::errc() || ptr != end) {
        return std::nullopt;
    }
    return value;
}

constexpr std::string_view kBlanks = " \t\r\n";

bool ParseTiming(std::string_view part, AnimationText& out) {
    const std::string timing = WithoutChars(part, kBlanks);
    const auto fields = Split(timing, ',');
    // With the blanks gone, "100, 300, 5" splits into three fields: delay 100, duration 300,
    // easing 5.
    if (fields.size() < 2 || fields.size() > 3) {
        return false;
    }
    const auto delay = ParseFloat(fields[0]);
    const auto duration = ParseFloat(fields[1]);
    if (!delay || !duration || *delay < 0 || *duration < 0) {
        return false;
    }
    out.delay = *delay;
    out.duration = *duration;
    // Reset here, so a missing third field means 0.
    out.easing = 0;
    if (fields.size() == 3) {
        const auto easing = ParseInteger(fields[2]);
        if (!easing) {
            return false;
        }
        out.easing = *easing;
    }
    return true;
}

bool ParseValues(std::string_view part, std::string_view keyList, AnimationText& out) {
    const auto keys = Split(keyList, ':');
    // Empty text still gives one value, which has no ',' and fails, so a text ending at '|' is
    // refused.
    const auto values = Split(part, ':');
    if (values.size() > keys.size()) {
        return false;
    }
    out.tracks.clear();
    for (std::size_t i = 0; i < values.size(); ++i) {
        const std::string value = WithoutChars(values[i], " \t\r\n[]");
        const auto pair = Split(value, ',');
        if (pair.size() != 2) {
            return false;
        }
        const auto from = ParseFloat(pair[0]);
        const auto to = ParseFloat(pair[1]);
        if (!from || !to) {
            return false;
        }
        // Value i goes to key i: with keys "x:y" and values "[0,10]", only an x track from 0 to 10
        // is made.
        out.tracks.push_back({std::string(keys[i]), *from, *to});
    }
    return true;
}

}  // namespace

std::optional<AnimationText> ParseAnimationText(std::string_view text, std::string_view keyList) {
    // The split is at the first '|'; a second one stays in the values and fails as a number.
    const std::size_t bar = text.find('|');
    if (bar == std::string_view::npos) {
        return std::nullopt;
    }
    AnimationText out;
    if (!ParseTiming(text.substr(0, bar), out) ||
        !ParseValues(text.substr(bar + 1), keyList, out)) {
        return std::nullopt;
    }
    return out;
}

}  // namespace zeph::ui
