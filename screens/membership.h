// Whether the user is a member of the suite's service, as the suite's
// membership component (nuvemkit.h) says. UI thread.
#pragma once

#include <string>

namespace zeph::screens {

// False when the suite's program folder, the component or its interface
// is missing.
bool IsSuiteMember();

// The same with the component looked for in `programFolder` (ending in a
// backslash).
bool IsMemberBy(const std::u16string& programFolder);

}  // namespace zeph::screens
