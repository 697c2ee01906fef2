// Feeds arbitrary bytes to the binary city service (and, split at the
// first NUL, a city table): every answer of a table the server accepts must
// be a well-formed scrambled answer, and a 200 only for a request that
// decodes. A refused table must say why.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <string>
#include <string_view>

#include "rules/city_protocol.h"
#include "tools/server/city_table.h"

namespace {

void Check(bool condition, const char* what) {
    if (!condition) {
        std::fprintf(stderr, "server_city_fuzz: %s\n", what);
        std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const size_t nul = input.find('\0');
    const std::string_view tableText = nul == std::string_view::npos ? "" : input.substr(0, nul);
    const std::string_view request = nul == std::string_view::npos ? input : input.substr(nul + 1);
    std::string error;
    auto parsed = zeph::server::CityTable::Parse(
        tableText.empty() ? "[cityinfo]\n*={\"cityid\":\"310100\"}\n" : tableText, error);
    Check(parsed.has_value() || !error.empty(), "a table refused without a reason");
    const zeph::server::CityTable table = parsed ? std::move(*parsed) : zeph::server::CityTable();
    const auto bytes = std::span(reinterpret_cast<const uint8_t*>(request.data()), request.size());

    const auto reply = zeph::server::AnswerCityInfo(table, bytes);
    Check(zeph::DecodeCityAnswer(reply.body).has_value(), "an answer that does not decode");
    Check((reply.status == 200) == zeph::DecodeCityRequest(bytes).has_value(),
          "the status does not follow the request's validity");

    const auto id = zeph::server::AnswerCityId(table, request.substr(0, 64));
    Check(id.status == 200 || id.status == 404, "an unexpected city-id status");
    Check(!id.body.empty() && id.body.front() == '{', "a city-id answer that is not JSON");
    return 0;
}
