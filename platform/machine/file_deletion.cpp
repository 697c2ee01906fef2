// Deleting files and folders as Windows does: read-only files refuse, and a
// file that a handle or a running program keeps busy stays.
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <optional>

#include "platform/machine/file_host.h"
#include "platform/machine/file_sharing.h"
#include "platform/machine/files.h"
#include "platform/processes/running_programs.h"

namespace zeph::platform {
namespace {

// Windows keeps a running program's file from being deleted; Linux does
// not, and a script's interpreter opens the file only some time after it
// was started. So a file that a running process has as its program, or
// names among its first arguments (the script an interpreter runs), is busy,
// as is one that an open handle refuses to let go. Only files with a run bit
// are looked for among the running programs: nothing else can be running.
// The running programs are read once per deletion, when its first such
// file comes up.
class BusyFiles {
  public:
    bool Busy(const std::string& host, const struct stat& st) {
        if (DeletionRefused(host)) {
            return true;
        }
        if (!S_ISREG(st.st_mode) || (st.st_mode & 0111) == 0) {
            return false;
        }
        if (!m_running) {
            m_running = RunningPrograms::Take();
        }
        return m_running->Uses(host);
    }

  private:
    std::optional<RunningPrograms> m_running;
};

// The host path of `path` and what is there, without following a last
// symlink.
WinError LstatOf(std::u16string_view path, std::string& host, struct stat& st) {
    if (const WinError e = HostOf(path, host); e != WinError::Success) {
        return e;
    }
    return ::lstat(host.c_str(), &st) == 0 ? WinError::Success : ErrorFor(errno, host);
}

// Deletes bottom-up what it can; a busy file stays.
WinError DeleteHostTree(const std::string& host, BusyFiles& busy) {
    struct stat st {};
    if (::lstat(host.c_str(), &st) != 0) {
        return ErrorFor(errno, host);
    }
    if (!S_ISDIR(st.st_mode)) {
        if (busy.Busy(host, st)) {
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
            const WinError e = DeleteHostTree(host + "/" + name, busy);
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
    if (BusyFiles().Busy(host, st)) {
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
    BusyFiles busy;
    return DeleteHostTree(host, busy);
}

}  // namespace zeph::platform
