// What the installer's result codes and install steps mean, in the words an
// operator reads in `zephctl check`, `zephctl funnel` and the
// troubleshooting page. Any thread.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace zeph::analysis {

// The meaning of a result code the install driver passes on (its own, the
// configuration's, the conditions', the downloads' and the launcher's);
// "unknown code" for one it never gives.
std::string ResultMeaning(int32_t code);

// Every code ResultMeaning knows, ascending.
std::vector<int32_t> KnownResultCodes();

// The install-step report's step ("environment check ends"); "step N" for
// one the driver never sends.
std::string StepName(int32_t step);

}  // namespace zeph::analysis
