// What the file operations share inside the layer: the host form of a
// Windows path and the Windows error of a failed host call on it.
#pragma once

#include <sys/stat.h>

#include <optional>
#include <string>
#include <string_view>

#include "platform/win_error.h"

namespace zeph::platform {

// The host path of a Windows path: InvalidName for a malformed path or a
// pipe, BadNetPath for a UNC path, PathNotFound for a drive the profile
// does not have.
WinError HostOf(std::u16string_view path, std::string& host);

// What stands at a Windows path (following a last symlink); nullopt when
// nothing is there or the path has no host form.
std::optional<struct stat> StatOf(std::u16string_view path);

// Whether the folder that would hold `host` exists.
bool ParentExists(const std::string& host);

// The error of a failed call on `host`: Windows tells a missing file from a
// missing folder on the way.
WinError ErrorFor(int err, const std::string& host);

// Nobody may write: Windows' read-only attribute.
inline bool IsReadOnlyMode(mode_t mode) {
    return (mode & 0222) == 0;
}

}  // namespace zeph::platform
