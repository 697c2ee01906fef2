// Parses arbitrary text as a fault rules file; every rule that parses must
// be one the server can apply, and matching must never hang or crash.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "tools/server/fault_rules.h"

namespace {

void Check(bool condition, const char* what) {
    if (!condition) {
        std::fprintf(stderr, "server_faults_fuzz: %s\n", what);
        std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    std::string error;
    auto rules = zeph::server::FaultRules::Parse(text, error);
    if (!rules) {
        Check(error.starts_with("line "), "an error without its line");
        return 0;
    }
    // Match every rule's own pattern text and a few paths against the rules.
    const std::string_view paths[] = {"/", "/c/", "/sem/installer/a.exe", text.substr(0, 64)};
    for (const auto path : paths) {
        for (const char* method : {"GET", "HEAD", "POST"}) {
            if (auto rule = rules->Take(path, method)) {
                Check(rule->line >= 1, "a rule without a line");
                Check(
                    !rule->pattern.empty() && (rule->pattern[0] == '/' || rule->pattern[0] == '*'),
                    "a pattern that is not a path");
                Check(rule->status == 0 || (rule->status >= 200 && rule->status <= 599),
                      "a status out of range");
                Check(!(rule->reset && rule->status != 0), "reset together with a status");
                Check(rule->delay.count() >= 0, "a negative delay");
            }
        }
    }
    // The matcher on the input itself, as pattern and as text.
    const std::string_view half = text.substr(0, text.size() / 2);
    zeph::server::MatchPattern(half, text.substr(half.size()));
    zeph::server::MatchPattern(text.substr(half.size()), half);
    return 0;
}
