/*
 * Low-level host file operations for the machine layer, each reporting failure as an errno value
 * with 0 for success. Reads fill the string through ReadInPieces with a 64 KiB stack buffer,
 * retrying interrupted reads; writes loop until every byte is out. ReplaceHostFile writes a
 * temporary beside the target, carries over the old mode and, when run as root, the old owner,
 * syncs it and renames it into place, removing the temporary on any failure. HostFileLock ties an
 * flock to an object: the constructor blocks until the lock is held and the destructor closes the
 * descriptor.
 */
#include "platform/machine/host_io.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>

#include "base/read_loop.h"

namespace zeph::platform {

int ReadHostFile(const std::string& path, std::string& bytes) {
    // Cleared first so that a failed open returns an empty string.
    bytes.clear();
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return errno;
    }
    char buffer[65536];
    const int err = ReadInPieces<int>(
        buffer,
        [fd](char* data, size_t size, size_t& got) {
            // EINTR is retried; other errors return their errno. At end of file read returns 0, so
            // got is set to 0.
            for (;;) {
                const ssize_t n = ::read(fd, data, size);
                if (n >= 0) {
                    got = static_cast<size_t>(n);
                    return 0;
                }
                if (errno != EINTR) {
                    return errno;
                }
            }
        },
        [&bytes](const char* data, size_t size) {
            bytes.append(data, size);
            return 0;
        });
    ::close(fd);
    return err;
}

int WriteHostBytes(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        // write may accept only part of the bytes. Example: 100000 bytes with a first write of
        // 65536 leaves 34464 for the next pass.
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return errno;
        }
        bytes.remove_prefix(static_cast<size_t>(n));
    }
    return 0;
}

int ReplaceHostFile(const std::string& path, std::string_view bytes, unsigned newFileMode) {
    struct stat old {};
    // The old file's status is recorded before replacing it, so its mode and owner can be copied;
    // a missing file gets newFileMode.
    const bool existed = ::stat(path.c_str(), &old) == 0;
    std::string temp = path + ".tmp-XXXXXX";
    // mkostemp replaces XXXXXX in temp itself with unique characters. The temporary sits in the
    // target's directory, so the rename stays within one file system.
    const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0) {
        return errno;
    }
    int err = WriteHostBytes(fd, bytes);
    if (err == 0) {
        // 07777 keeps the permission, setuid, setgid and sticky bits and drops the file type bits.
        const mode_t mode = existed ? (old.st_mode & 07777) : static_cast<mode_t>(newFileMode);
        if (::fchmod(fd, mode) != 0) {
            err = errno;
        }
    }
    // Only root can give the file back to another owner; when both old ids are 0 the chown is
    // skipped.
    if (err == 0 && existed && ::geteuid() == 0 && (old.st_uid != 0 || old.st_gid != 0)) {
        // Root editing a user's profile must not take the file away from the user.
        if (::fchown(fd, old.st_uid, old.st_gid) != 0) {
            err = errno;
        }
    }
    // Syncing before the rename means the new name never points at data not yet on disk.
    if (err == 0 && ::fsync(fd) != 0) {
        err = errno;
    }
    // A close error is still reported, but only when nothing failed earlier.
    if (::close(fd) != 0 && err == 0) {
        err = errno;
    }
    if (err == 0 && ::rename(temp.c_str(), path.c_str()) != 0) {
        err = errno;
    }
    // Every failure path, including a failed rename, removes the temporary file.
    if (err != 0) {
        ::unlink(temp.c_str());
    }
    return err;
}

std::string ReadHostLink(const std::string& path) {
    char buffer[PATH_MAX];
    const ssize_t n = ::readlink(path.c_str(), buffer, sizeof buffer);
    // A result filling the whole buffer may be cut short, so it is rejected rather than returned.
    if (n <= 0 || static_cast<size_t>(n) == sizeof buffer) {
        return {};
    }
    return std::string(buffer, static_cast<size_t>(n));
}

int MakeHostDirs(const std::string& path, unsigned mode) {
    if (path.empty()) {
        return ENOENT;
    }
    struct stat st {};
    // An existing path succeeds only if it is a directory.
    if (::stat(path.c_str(), &st) == 0) {
        return S_ISDIR(st.st_mode) ? 0 : ENOTDIR;
    }
    const size_t slash = path.find_last_of('/');
    // Parents are made first by recursion; slash > 0 stops at "/x" so the root itself is never
    // made, and a path without a slash has no parent to make.
    if (slash != std::string::npos && slash > 0) {
        if (const int err = MakeHostDirs(path.substr(0, slash), mode); err != 0) {
            return err;
        }
    }
    // EEXIST is tolerated because another process may create the folder between the stat and the
    // mkdir.
    if (::mkdir(path.c_str(), static_cast<mode_t>(mode)) != 0 && errno != EEXIST) {
        return errno;
    }
    return 0;
}

HostFileLock::HostFileLock(const std::string& lockPath) {
    // O_CREAT lets the first user create the lock file; its mode 0644 is further limited by the
    // umask.
    m_fd = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (m_fd < 0 && errno == EACCES) {
        // A lock file made by another user: flock needs no write access.
        m_fd = ::open(lockPath.c_str(), O_RDONLY | O_CLOEXEC);
    }
    if (m_fd < 0) {
        m_error = errno;
        return;
    }
    // Blocks until every other holder releases; a signal interrupting the wait just retries.
    while (::flock(m_fd, LOCK_EX) != 0) {
        if (errno != EINTR) {
            // On failure the descriptor is closed and set to -1 so the destructor does nothing,
            // and Error() reports why.
            m_error = errno;
            ::close(m_fd);
            m_fd = -1;
            return;
        }
    }
}

HostFileLock::~HostFileLock() {
    if (m_fd >= 0) {
        ::close(m_fd);  // releases the lock
    }
}

}  // namespace zeph::platform
