// The answer to a "Range" request header over a body of known size: a single
// byte range is served as 206, a range that starts beyond the end as 416, and
// anything else (no header, several ranges, a malformed one) as the whole
// body, as RFC 9110 allows.
#pragma once

#include <cstdint>
#include <string_view>

namespace zeph::server {

struct RangeAnswer {
    enum class Kind { Whole, Partial, Unsatisfiable } kind = Kind::Whole;
    uint64_t first = 0;   // Partial: first byte
    uint64_t length = 0;  // Partial: byte count; Whole: the body size
};

RangeAnswer ResolveRange(std::string_view header, uint64_t size);

}  // namespace zeph::server
