// The installer's side of the two city services. The first byte chooses the
// input's form: odd, the rest is a raw city service answer (a damaged one
// must be refused); even, the rest is a record text that is framed as the
// service would, so that the record reader is reached past the checksum.
// The input is also read as the city-id service's JSON answer.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "fuzz/rules_fuzz_setup.h"
#include "rules/city.h"
#include "rules/city_protocol.h"

namespace {

void Check(bool condition, const char* what) {
    if (!condition) {
        std::fprintf(stderr, "city_answer_fuzz: %s\n", what);
        std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace zeph;
    fuzz::SetUpRulesFuzzing();
    if (size == 0) {
        return 0;
    }
    const std::string_view rest(reinterpret_cast<const char*>(data) + 1, size - 1);
    std::string answer;
    if ((data[0] & 1) != 0) {
        answer.assign(rest);
    } else {
        answer = EncodeCityAnswer(rest);
        const auto text = DecodeCityAnswer(answer);
        // An answer without text is refused: it carries no record.
        Check(text.has_value() == !rest.empty(), "a framed answer does not decode");
        Check(!text || *text == rest.substr(0, rest.find('\0')),
              "a framed answer decodes to another text");
    }
    if (const auto record = CityRecordFromAnswer(answer)) {
        CityIdOfRecord(*record);
    }
    CityIdFromReply(rest);
    return 0;
}
