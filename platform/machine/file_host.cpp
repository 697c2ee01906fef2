/*
 * Turns Windows-form paths into host paths and maps failed host calls on them to Windows errors.
 * Callers resolve a path with HostOf, then stat or open the host path, and hand a failing errno to
 * ErrorFor. ErrorFor uses ParentExists to tell a missing file from a missing folder.
 */
#include "platform/machine/file_host.h"

#include <cerrno>

#include "platform/machine/paths.h"

namespace zeph::platform {

WinError HostOf(std::u16string_view path, std::string& host) {
    const auto parsed = ParseWinPath(path);
    if (!parsed) {
        return WinError::InvalidName;
    }
    if (parsed->kind == WinPathKind::Unc) {
        return WinError::BadNetPath;
    }
    if (parsed->kind == WinPathKind::Pipe) {
        return WinError::InvalidName;
    }
    auto resolved = ToHostPath(path);
    if (!resolved) {
        return WinError::PathNotFound;
    }
    host = std::move(*resolved);
    return WinError::Success;
}

std::optional<struct stat> StatOf(std::u16string_view path) {
    std::string host;
    struct stat st {};
    if (HostOf(path, host) != WinError::Success || ::stat(host.c_str(), &st) != 0) {
        return std::nullopt;
    }
    return st;
}

bool ParentExists(const std::string& host) {
    // A name with no slash lies in the current folder, which is taken to exist. A slash at 0, as
    // in "/a", means the root.
    const size_t slash = host.find_last_of('/');
    if (slash == std::string::npos) {
        return true;
    }
    struct stat st {};
    return ::stat(slash == 0 ? "/" : host.substr(0, slash).c_str(), &st) == 0 &&
           S_ISDIR(st.st_mode);
}

WinError ErrorFor(int err, const std::string& host) {
    if (err == ENOENT) {
        return ParentExists(host) ? WinError::FileNotFound : WinError::PathNotFound;
    }
    return WinErrorFromErrno(err);
}

}  // namespace zeph::platform
