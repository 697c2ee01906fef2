#include "tools/server/byte_range.h"

#include <algorithm>
#include <optional>

#include "base/numbers.h"

namespace zeph::server {
namespace {

std::string_view Trim(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) {
        text.remove_prefix(1);
    }
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) {
        text.remove_suffix(1);
    }
    return text;
}

}  // namespace

RangeAnswer ResolveRange(std::string_view header, uint64_t size) {
    RangeAnswer whole{RangeAnswer::Kind::Whole, 0, size};
    header = Trim(header);
    constexpr std::string_view kUnit = "bytes=";
    if (header.size() < kUnit.size() || header.substr(0, kUnit.size()) != kUnit) {
        return whole;
    }
    const std::string_view ranges = Trim(header.substr(kUnit.size()));
    if (ranges.find(',') != std::string_view::npos) {
        return whole;
    }
    const size_t dash = ranges.find('-');
    if (dash == std::string_view::npos) {
        return whole;
    }
    const std::string_view a = Trim(ranges.substr(0, dash));
    const std::string_view b = Trim(ranges.substr(dash + 1));
    const RangeAnswer unsatisfiable{RangeAnswer::Kind::Unsatisfiable, 0, 0};
    if (a.empty()) {
        // "bytes=-N": the last N bytes.
        const auto suffix = ParseDecimal(b);
        if (!suffix) {
            return whole;
        }
        if (*suffix == 0 || size == 0) {
            return unsatisfiable;
        }
        const uint64_t n = std::min(*suffix, size);
        return {RangeAnswer::Kind::Partial, size - n, n};
    }
    const auto first = ParseDecimal(a);
    if (!first) {
        return whole;
    }
    uint64_t last = size == 0 ? 0 : size - 1;
    if (!b.empty()) {
        const auto l = ParseDecimal(b);
        if (!l || *l < *first) {
            return whole;
        }
        last = std::min(*l, last);
    }
    if (*first >= size) {
        return unsatisfiable;
    }
    return {RangeAnswer::Kind::Partial, *first, last - *first + 1};
}

}  // namespace zeph::server
