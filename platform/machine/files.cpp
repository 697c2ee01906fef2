// Files and folders by their Windows-form paths: what is there, attributes
// and sizes, creating and listing folders, moving and copying.
#include "platform/machine/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "base/strings.h"
#include "platform/machine/file_host.h"
#include "platform/machine/file_sharing.h"
#include "platform/machine/host_io.h"
#include "platform/machine/paths.h"
#include "platform/machine/pending_renames.h"

namespace zeph::platform {
namespace {

// Moves a file across host file systems: the whole source is read into memory, then written to the
// target. The mode is given at create, where the umask can narrow it, and set again with fchmod
// after writing.
WinError CopyHostFile(const std::string& from, const std::string& to) {
    std::string bytes;
    if (const int err = ReadHostFile(from, bytes); err != 0) {
        return ErrorFor(err, from);
    }
    struct stat st {};
    ::stat(from.c_str(), &st);
    // O_TRUNC overwrites an existing target in place.
    const int fd = ::open(to.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, st.st_mode & 07777);
    if (fd < 0) {
        return ErrorFor(errno, to);
    }
    if (const int err = WriteHostBytes(fd, bytes); err != 0) {
        ::close(fd);
        return WinErrorFromErrno(err);
    }
    ::fchmod(fd, st.st_mode & 07777);
    ::close(fd);
    return WinError::Success;
}

}  // namespace

// Stat follows symlinks, so a dangling link counts as absent. A folder counts as present.
bool FileExists(std::u16string_view path) {
    return StatOf(path).has_value();
}

bool DirectoryExists(std::u16string_view path) {
    const auto st = StatOf(path);
    return st && S_ISDIR(st->st_mode);
}

WinError ListFolder(std::u16string_view path, std::vector<FolderItem>& items) {
    items.clear();
    std::string host;
    if (const WinError e = HostOf(path, host); e != WinError::Success) {
        return e;
    }
    DIR* dir = ::opendir(host.c_str());
    if (dir == nullptr) {
        return errno == ENOENT || errno == ENOTDIR ? WinError::PathNotFound
                                                   : WinErrorFromErrno(errno);
    }
    // Readdir order is kept; items are not sorted.
    while (const dirent* entry = ::readdir(dir)) {
        const std::string_view name = entry->d_name;
        if (name == "." || name == "..") {
            continue;
        }
        // A name that is not valid UTF-8 fails this round trip and is skipped.
        const std::u16string wide = Utf8ToUtf16(name);
        // A name that does not come back the same, or that holds a
        // character Windows forbids in names, has no Windows form.
        if (Utf16ToUtf8(wide) != name ||
            wide.find_first_of(u"\\/:*?\"<>|") != std::u16string::npos) {
            continue;
        }
        struct stat st {};
        // Stat follows symlinks, so a link to a folder is listed as a folder and a dangling link
        // is skipped.
        if (::stat((host + "/" + std::string(name)).c_str(), &st) != 0) {
            continue;
        }
        FolderItem item{wide, S_ISDIR(st.st_mode) ? kFileAttributeDirectory : kFileAttributeNormal};
        if (IsReadOnlyMode(st.st_mode)) {
            item.attributes |= kFileAttributeReadOnly;
        }
        // A dot name is hidden, so ".cache" gets Hidden.
        if (name.front() == '.') {
            item.attributes |= kFileAttributeHidden;
        }
        items.push_back(std::move(item));
    }
    ::closedir(dir);
    return WinError::Success;
}

// Never reports Hidden, unlike ListFolder. For example, a 0444 file gives ReadOnly (0x1), a 0644
// file Normal (0x80), and a 0555 folder 0x11.
std::optional<uint32_t> GetFileAttributes(std::u16string_view path) {
    const auto st = StatOf(path);
    if (!st) {
        return std::nullopt;
    }
    if (S_ISDIR(st->st_mode)) {
        return kFileAttributeDirectory | (IsReadOnlyMode(st->st_mode) ? kFileAttributeReadOnly : 0);
    }
    return IsReadOnlyMode(st->st_mode) ? kFileAttributeReadOnly : kFileAttributeNormal;
}

WinError SetFileAttributes(std::u16string_view path, uint32_t attributes) {
    std::string host;
    if (const WinError e = HostOf(path, host); e != WinError::Success) {
        return e;
    }
    struct stat st {};
    if (::stat(host.c_str(), &st) != 0) {
        return ErrorFor(errno, host);
    }
    // Only ReadOnly is read. Setting it clears every write bit (0644 becomes 0444). Clearing it
    // restores only the owner's write bit (0444 becomes 0644), and a file already writable is left
    // unchanged.
    mode_t mode = st.st_mode & 07777;
    if (attributes & kFileAttributeReadOnly) {
        mode &= ~static_cast<mode_t>(0222);
    } else if (IsReadOnlyMode(mode)) {
        mode |= 0200;
    }
    if (::chmod(host.c_str(), mode) != 0) {
        return ErrorFor(errno, host);
    }
    return WinError::Success;
}

std::optional<uint64_t> GetFileSize(std::u16string_view path) {
    const auto st = StatOf(path);
    // A folder has no size here.
    if (!st || S_ISDIR(st->st_mode)) {
        return std::nullopt;
    }
    return static_cast<uint64_t>(st->st_size);
}

WinError CreateDirectory(std::u16string_view path) {
    std::string host;
    if (const WinError e = HostOf(path, host); e != WinError::Success) {
        return e;
    }
    if (::mkdir(host.c_str(), 0755) != 0) {
        // A missing parent gives ENOENT and becomes PathNotFound; an existing item goes through
        // WinErrorFromErrno.
        return errno == ENOENT ? WinError::PathNotFound : WinErrorFromErrno(errno);
    }
    return WinError::Success;
}

WinError CreateDirectories(std::u16string_view path) {
    std::string host;
    if (const WinError e = HostOf(path, host); e != WinError::Success) {
        return e;
    }
    const int err = MakeHostDirs(host);
    // ENOTDIR means a path component is a file.
    if (err == ENOTDIR) {
        return WinError::FileExists;  // a file stands where a folder should be
    }
    return err == 0 ? WinError::Success : WinErrorFromErrno(err);
}

WinError MoveFile(std::u16string_view from, std::u16string_view to, MoveFlags flags) {
    if (HasFlag(flags, MoveFlags::DelayUntilReboot)) {
        // A delayed move only checks that both paths parse; nothing on disk is looked at now.
        if (!ParseWinPath(from) || (!to.empty() && !ParseWinPath(to))) {
            return WinError::InvalidName;
        }
        return RecordPendingRename(from, to, flags);
    }
    if (to.empty()) {
        return WinError::InvalidParameter;
    }
    std::string source, target;
    if (const WinError e = HostOf(from, source); e != WinError::Success) {
        return e;
    }
    if (const WinError e = HostOf(to, target); e != WinError::Success) {
        return e;
    }
    struct stat st {};
    // Lstat moves a symlink itself, not what it points to.
    if (::lstat(source.c_str(), &st) != 0) {
        return ErrorFor(errno, source);
    }
    if (DeletionRefused(source)) {
        return WinError::SharingViolation;
    }
    struct stat targetSt {};
    // Moving onto the same path skips the target checks and reaches rename, which then changes
    // nothing.
    if (::lstat(target.c_str(), &targetSt) == 0 && source != target) {
        if (!HasFlag(flags, MoveFlags::ReplaceExisting)) {
            return WinError::AlreadyExists;
        }
        // A folder or read-only file is never replaced.
        if (S_ISDIR(targetSt.st_mode) || IsReadOnlyMode(targetSt.st_mode)) {
            return WinError::AccessDenied;
        }
        if (DeletionRefused(target)) {
            return WinError::SharingViolation;
        }
    } else if (!ParentExists(target)) {
        return WinError::PathNotFound;
    }
    // On one file system, rename replaces an existing target in a single step.
    if (::rename(source.c_str(), target.c_str()) == 0) {
        return WinError::Success;
    }
    // EXDEV means the paths are on different host file systems. Folders are not copied and fall
    // through to ErrorFor.
    if (errno == EXDEV && !S_ISDIR(st.st_mode)) {
        if (!HasFlag(flags, MoveFlags::CopyAllowed)) {
            return WinError::NotSameDevice;
        }
        if (const WinError e = CopyHostFile(source, target); e != WinError::Success) {
            return e;
        }
        ::unlink(source.c_str());
        return WinError::Success;
    }
    return ErrorFor(errno, target);
}

WinError CopyFile(std::u16string_view from, std::u16string_view to, CopyMode mode) {
    // The source shares only reading, so the copy fails while another handle writes it.
    File source;
    if (const WinError e =
            File::Open(from, FileAccess::Read, FileShare::Read, Disposition::OpenExisting, source);
        e != WinError::Success) {
        return e;
    }
    // Checked after the source opens, so a missing source reports its own error first.
    if (mode == CopyMode::FailIfExists && FileExists(to)) {
        return WinError::FileExists;
    }
    File target;
    // CreateAlways truncates an existing target only after its sharing check passes. The target
    // refuses all sharing until the copy returns.
    if (const WinError e =
            File::Open(to, FileAccess::Write, FileShare::None, Disposition::CreateAlways, target);
        e != WinError::Success) {
        return e;
    }
    if (const WinError e = ReadFileChunks(
            source, [&](const char* data, size_t size) { return target.Write(data, size); });
        e != WinError::Success) {
        return e;
    }
    struct stat st {};
    // The mode is copied after the content; both handles close when this returns.
    if (::fstat(source.NativeHandle(), &st) == 0) {
        ::fchmod(target.NativeHandle(), st.st_mode & 07777);
    }
    return WinError::Success;
}

}  // namespace zeph::platform
