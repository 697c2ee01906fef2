// The desktop's scale from GDK_SCALE and Xft.dpi.
#include "platform/windows/desktop_scale.h"

#include <algorithm>
#include <array>

#include "base/numbers.h"

namespace zeph::platform {

namespace {

// Strips spaces, tabs and carriage returns from both ends, so text with CRLF line ends parses the
// same as text with LF.
std::string_view Trim(std::string_view s) {
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r'; };
    while (!s.empty() && blank(s.front())) {
        s.remove_prefix(1);
    }
    while (!s.empty() && blank(s.back())) {
        s.remove_suffix(1);
    }
    return s;
}

// "96" or "96.5"; nothing for anything else.
std::optional<double> ParseNumber(std::string_view text) {
    const std::size_t dot = text.find('.');
    // Without a dot, substr takes the whole text. For "96.25": the whole part is 96, the fraction
    // "25" parses to 25, the divisor is 100, and the value is 96.25.
    const auto whole = ParseDecimal(text.substr(0, dot), 6);
    if (!whole) {
        return std::nullopt;
    }
    double value = static_cast<double>(*whole);
    if (dot != std::string_view::npos) {
        const std::string_view fraction = text.substr(dot + 1);
        const auto digits = ParseDecimal(fraction, 6);
        if (!digits) {
            return std::nullopt;
        }
        double scale = 1;
        // The divisor is ten to the number of fraction characters, so digits after the dot keep
        // their places.
        for (std::size_t i = 0; i < fraction.size(); ++i) {
            scale *= 10;
        }
        value += static_cast<double>(*digits) / scale;
    }
    return value;
}

}  // namespace

std::optional<double> ParseXftDpi(std::string_view resources) {
    // The most specific name wins wherever it stands.
    constexpr std::array<std::string_view, 3> kNames = {"Xft.dpi", "Xft*dpi", "*dpi"};
    // One slot per name, in kNames order. A later valid line for the same name overwrites an
    // earlier one.
    std::array<std::optional<double>, 3> found;
    while (!resources.empty()) {
        const std::size_t end = resources.find('\n');
        const std::string_view line = Trim(resources.substr(0, end));
        resources = end == std::string_view::npos ? std::string_view() : resources.substr(end + 1);
        // Lines that start with '!' are X resource comments.
        if (line.empty() || line.front() == '!') {
            continue;  // a comment
        }
        const std::size_t colon = line.find(':');
        if (colon == std::string_view::npos) {
            continue;
        }
        const std::string_view name = Trim(line.substr(0, colon));
        const auto it = std::find(kNames.begin(), kNames.end(), name);
        if (it == kNames.end()) {
            continue;
        }
        const auto value = ParseNumber(Trim(line.substr(colon + 1)));
        // An unparsable or out-of-range value leaves the slot as it was, so a bad later line does
        // not erase a good earlier one.
        if (value && *value >= 1 && *value <= 1000) {
            found[static_cast<std::size_t>(it - kNames.begin())] = value;
        }
    }
    // Returns the first filled slot in kNames order. With "*dpi: 120" and "Xft.dpi: 144" in either
    // order, the result is 144.
    for (const auto& value : found) {
        if (value) {
            return value;
        }
    }
    return std::nullopt;
}

std::optional<double> DesktopScaleFrom(const ScaleSources& sources) {
    std::optional<double> scale;
    if (sources.gdkScale) {
        // GDK_SCALE counts only when ParseDecimal accepts it and it is at least 1. A value of "0"
        // falls through to Xft.dpi.
        if (const auto whole = ParseDecimal(Trim(*sources.gdkScale), 3); whole && *whole >= 1) {
            scale = static_cast<double>(*whole);
        }
    }
    if (!scale) {
        if (const auto dpi = ParseXftDpi(sources.xResources)) {
            // An Xft.dpi of 144 gives 1.5, and 120 gives 1.25.
            scale = *dpi / 96.0;
        }
    }
    if (scale) {
        // A dpi under 96 would give a scale below 1, which is raised to 1 here.
        scale = std::max(*scale, 1.0);
    }
    return scale;
}

}  // namespace zeph::platform
