// Deleting files and folders as Windows does: read-only files refuse, and a
// file that a handle or a running program keeps busy stays.
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/machine/file_host.h"
#include "platform/machine/file_sharing.h"
#include "platform/machine/files.h"
#include "platform/machine/host_io.h"

namespace zeph::platform {
namespace {

// Windows keeps a running program's file from being deleted; Linux does
// not, and a script's interpreter opens the file only some time after it
// was started. So a file that a running process has as its program, or
// names among its first arguments (the script an interpreter runs), is busy.
// Only files with a run bit are looked for: nothing else can be running.
bool RunningProgramUses(const struct stat& file) {
    if (!S_ISREG(file.st_mode) || (file.st_mode & 0111) == 0) {
        return false;
    }
    constexpr int kArgumentsLooked = 4;
    const auto same = [&](const std::string& path) {
        struct stat st {};
        return ::stat(path.c_str(), &st) == 0 && st.st_dev == file.st_dev &&
               st.st_ino == file.st_ino;
    };
    DIR* proc = ::opendir("/proc");
    if (proc == nullptr) {
        return false;
    }
    bool used = false;
    while (!used) {
        const dirent* entry = ::readdir(proc);
        if (entry == nullptr) {
            break;
        }
        if (entry->d_name[0] < '0' || entry->d_name[0] > '9') {
            continue;
        }
        const std::string base = std::string("/proc/") + entry->d_name;
        if (same(base + "/exe")) {
            used = true;
            break;
        }
        std::string arguments;
        if (ReadHostFile(base + "/cmdline", arguments) != 0) {
            continue;
        }
        // Past the program's own name, NUL-separated.
        size_t at = arguments.find('\0');
        for (int i = 0; i < kArgumentsLooked && at != std::string::npos && !used; ++i) {
            const size_t start = at + 1;
            at = arguments.find('\0', start);
            const std::string argument = arguments.substr(start, at - start);
            used = !argument.empty() && argument[0] == '/' && same(argument);
        }
    }
    ::closedir(proc);
    return used;
}

// The host path of `path` and what is there, without following a last
// symlink.
WinError LstatOf(std::u16string_view path, std::string& host, struct stat& st) {
    if (const WinError e = HostOf(path, host); e != WinError::Success) {
        return e;
    }
    return ::lstat(host.c_str(), &st) == 0 ? WinError::Success : ErrorFor(errno, host);
}

// Deletes bottom-up what it can; a file that an open handle keeps stays.
WinError DeleteHostTree(const std::string& host) {
    struct stat st {};
    if (::lstat(host.c_str(), &st) != 0) {
        return ErrorFor(errno, host);
    }
    if (!S_ISDIR(st.st_mode)) {
        if (DeletionRefused(host) || RunningProgramUses(st)) {
            return WinError::SharingViolation;
        }
        return ::unlink(host.c_str()) == 0 ? WinError::Success : ErrorFor(errno, host);
    }
    WinError result = WinError::Success;
    if (DIR* dir = ::opendir(host.c_str())) {
        std::vector<std::string> names;
        while (const dirent* entry = ::readdir(dir)) {
            const std::string name = entry->d_name;
            if (name != "." && name != "..") {
                names.push_back(name);
            }
        }
        ::closedir(dir);
        for (const auto& name : names) {
            const WinError e = DeleteHostTree(host + "/" + name);
            if (e != WinError::Success && result == WinError::Success) {
                result = e;
            }
        }
    }
    if (::rmdir(host.c_str()) != 0 && result == WinError::Success) {
        result = ErrorFor(errno, host);
    }
    return result;
}

}  // namespace

WinError DeleteFile(std::u16string_view path) {
    std::string host;
    struct stat st {};
    if (const WinError e = LstatOf(path, host, st); e != WinError::Success) {
        return e;
    }
    if (S_ISDIR(st.st_mode) || (S_ISREG(st.st_mode) && IsReadOnlyMode(st.st_mode))) {
        return WinError::AccessDenied;
    }
    if (DeletionRefused(host) || RunningProgramUses(st)) {
        return WinError::SharingViolation;
    }
    if (::unlink(host.c_str()) != 0) {
        return ErrorFor(errno, host);
    }
    return WinError::Success;
}

WinError RemoveDirectory(std::u16string_view path) {
    std::string host;
    struct stat st {};
    if (const WinError e = LstatOf(path, host, st); e != WinError::Success) {
        return e;
    }
    if (!S_ISDIR(st.st_mode)) {
        return WinError::DirectoryInvalid;
    }
    if (::rmdir(host.c_str()) != 0) {
        return errno == EEXIST ? WinError::DirNotEmpty : ErrorFor(errno, host);
    }
    return WinError::Success;
}

WinError DeleteTree(std::u16string_view path) {
    std::string host;
    if (const WinError e = HostOf(path, host); e != WinError::Success) {
        return e;
    }
    return DeleteHostTree(host);
}

}  // namespace zeph::platform
