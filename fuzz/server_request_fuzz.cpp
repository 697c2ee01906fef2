// The request path and the Range header as a client may send them: a path
// the server accepts never leaves the channel folder, and a range it
// answers lies inside the body.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "tools/server/byte_range.h"
#include "tools/server/documents.h"

namespace {

void Check(bool condition, const char* what) {
    if (!condition) {
        std::fprintf(stderr, "server_request_fuzz: %s\n", what);
        std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    if (zeph::server::IsServablePath(input)) {
        Check(input.find("/../") == std::string_view::npos && !input.ends_with("/..") &&
                  input.find("/./") == std::string_view::npos &&
                  input.find('\\') == std::string_view::npos &&
                  input.find('\0') == std::string_view::npos && !input.starts_with("/private/"),
              "a path outside the channel is servable");
    }
    // The first 8 bytes give the body size, the rest is the header.
    uint64_t bodySize = 0;
    if (size >= 8) {
        std::memcpy(&bodySize, data, 8);
        bodySize %= uint64_t{1} << 40;
    }
    const std::string_view header = size >= 8 ? input.substr(8) : input;
    const auto answer = zeph::server::ResolveRange(header, bodySize);
    using Kind = zeph::server::RangeAnswer::Kind;
    if (answer.kind == Kind::Partial) {
        Check(answer.length > 0, "an empty partial range");
        Check(answer.first < bodySize && answer.length <= bodySize - answer.first,
              "a range beyond the body");
    } else if (answer.kind == Kind::Whole) {
        Check(answer.length == bodySize, "the whole body of another size");
    }
    return 0;
}
