// Fault rules of the channel server: per-path misbehaviour that lets
// operators and tests rehearse bad networks (slow answers, stalled or reset
// transfers, error statuses, missing lengths, servers without Range support).
//
// The rules file has one rule per line:
//
//   # comment
//   PATTERN OPTION...
//
// PATTERN is matched against the request path (without the query); '*'
// matches any run of characters, '/' included. OPTIONs:
//
//   method=NAME       only requests with this method (GET, HEAD, POST, ...)
//   times=N           applies to the next N matching requests, then expires
//   delay=DURATION    waits before answering
//   status=CODE       answers CODE (200-599) with a short text instead
//   no-length         sends the body without Content-Length
//   ignore-range      answers a Range request with the whole body and 200
//   stall-after=SIZE  after SIZE body bytes sends nothing for stall-for
//                     (default: until the server stops), then closes
//   stall-for=DURATION
//   reset             resets the connection without answering
//   reset-after=SIZE  resets the connection after SIZE body bytes
//   length=SIZE       declares SIZE as Content-Length whatever the body is;
//                     when the body is shorter the connection closes after it
//   rate=SIZE         trickles the body at SIZE bytes per second
//   redirect=URL      answers 302 with Location: URL (a relative URL is
//                     resolved by the client; one pointing at itself loops)
//
// DURATION is a number of milliseconds, or a number with "ms", "s" or "m".
// SIZE is a number of bytes, or a number with "k" (KiB) or "m" (MiB).
// The first rule in file order whose pattern and method match applies.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zeph::server {

struct FaultRule {
    int line = 0;      // 1-based line in the rules file
    std::string text;  // the line as written, for the access log
    std::string pattern;
    std::string method;  // "" for any
    int64_t times = -1;  // -1: every request
    std::chrono::milliseconds delay{0};
    int status = 0;  // 0: no status fault
    bool omitLength = false;
    bool ignoreRange = false;
    std::optional<uint64_t> stallAfter;
    std::optional<std::chrono::milliseconds> stallFor;  // nullopt: until stop
    bool reset = false;
    std::optional<uint64_t> resetAfter;
    std::optional<uint64_t> length;  // declared Content-Length
    uint64_t rate = 0;               // body bytes per second; 0: as fast as possible
    std::string redirect;            // Location of a 302 answer
};

// '*' wildcard match over the whole text; linear in practice, never
// recursive.
bool MatchPattern(std::string_view pattern, std::string_view text);

class FaultRules {
  public:
    // Parses the text of a rules file. On failure `error` says
    // "line N: what" and nullopt comes back.
    static std::optional<FaultRules> Parse(std::string_view text, std::string& error);
    // Reads and parses a file; errors name the file.
    static std::optional<FaultRules> Load(const std::string& hostPath, std::string& error);

    FaultRules() = default;
    FaultRules(FaultRules&& other) noexcept;
    FaultRules& operator=(FaultRules&& other) noexcept;

    // The rule for one request, counting down its `times`. Any thread.
    std::optional<FaultRule> Take(std::string_view path, std::string_view method);

    size_t Size() const;

  private:
    mutable std::mutex m_mutex;
    std::vector<FaultRule> m_rules;
};

}  // namespace zeph::server
