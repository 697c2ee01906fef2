// Open files: handles with Windows sharing, reads and writes, and whole
// files mapped read-only.
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "base/read_loop.h"
#include "platform/machine/file_host.h"
#include "platform/machine/file_sharing.h"
#include "platform/machine/files.h"
#include "platform/machine/paths.h"
#include "platform/processes/named_pipe.h"

namespace zeph::platform {

// Closing here means a File never leaks its descriptor; a moved-from File holds -1, so its
// destructor does nothing.
File::~File() {
    Close();
}

// The source keeps -1 so only one object ever closes the descriptor; its m_existed is copied and
// left as it was.
File::File(File&& other) noexcept : m_fd(other.m_fd), m_existed(other.m_existed) {
    other.m_fd = -1;
}

File& File::operator=(File&& other) noexcept {
    if (this != &other) {
        // The descriptor this object already holds is closed before it is overwritten. The
        // self-check above keeps a self-move from closing the descriptor it would then copy.
        Close();
        m_fd = other.m_fd;
        m_existed = other.m_existed;
        other.m_fd = -1;
    }
    return *this;
}

void File::Close() {
    if (m_fd >= 0) {
        ::close(m_fd);
        // Resetting to -1 makes a second Close, and the destructor after an explicit Close,
        // harmless.
        m_fd = -1;
    }
}

WinError File::Open(std::u16string_view path, FileAccess access, FileShare share,
                    Disposition disposition, File& out) {
    // Out is reset first, so on every failure path it is left closed with m_existed false.
    out.Close();
    out.m_existed = false;
    const auto parsed = ParseWinPath(path);
    // A pipe path skips disposition, read-only and sharing handling entirely and only connects.
    if (parsed && parsed->kind == WinPathKind::Pipe) {
        NamedPipe pipe;
        if (const WinError e = NamedPipe::Connect(path, pipe); e != WinError::Success) {
            return e;
        }
        out.m_fd = pipe.Release();
        return WinError::Success;
    }
    std::string host;
    if (const WinError e = HostOf(path, host); e != WinError::Success) {
        return e;
    }
    const Wants wants = AccessWants(access);
    // Any write right, GENERIC_ALL included, opens read-write. Everything else opens read-only, a
    // Delete-only access too.
    const int mode = wants.write ? O_RDWR : O_RDONLY;
    const bool mayCreate = disposition == Disposition::CreateNew ||
                           disposition == Disposition::CreateAlways ||
                           disposition == Disposition::OpenAlways;
    // Truncating needs write access; this is rejected before the file system is touched.
    if (disposition == Disposition::TruncateExisting && !wants.write) {
        return WinError::InvalidParameter;
    }
    // A missing folder on the way reports PathNotFound before any create is tried.
    if (!ParentExists(host)) {
        return WinError::PathNotFound;
    }
    int fd = -1;
    bool created = false;
    // The stat-then-open pair can race with another process. The file may vanish before open
    // (ENOENT) or appear before the exclusive create (EEXIST), and each case loops to look again.
    // After 8 lost rounds fd is still -1 and the open fails below.
    for (int attempt = 0; attempt < 8 && fd < 0; ++attempt) {
        struct stat st {};
        if (::stat(host.c_str(), &st) == 0) {
            if (S_ISDIR(st.st_mode)) {
                return WinError::AccessDenied;
            }
            if (disposition == Disposition::CreateNew) {
                return WinError::FileExists;
            }
            // A read-only file refuses writing even to root, as on Windows.
            const bool writes = wants.write || disposition == Disposition::CreateAlways ||
                                disposition == Disposition::TruncateExisting;
            if (writes && IsReadOnlyMode(st.st_mode)) {
                return WinError::AccessDenied;
            }
            // O_NONBLOCK keeps the open of a FIFO from waiting for a peer; it is cleared once the
            // file is open.
            fd = ::open(host.c_str(), mode | O_CLOEXEC | O_NONBLOCK);
            // ENOENT here means the file was removed after stat; the loop retries, and may create
            // it if the disposition allows.
            if (fd < 0 && errno != ENOENT) {
                return ErrorFor(errno, host);
            }
        } else if (errno != ENOENT) {
            return ErrorFor(errno, host);
        } else if (!mayCreate) {
            return WinError::FileNotFound;
        } else {
            // O_EXCL makes this succeed only if the file is still absent, so created is true only
            // for a file this call made. 0644 is further narrowed by the umask.
            fd = ::open(host.c_str(), mode | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
            if (fd >= 0) {
                created = true;
            } else if (errno != EEXIST) {
                // EEXIST falls through to the next round, which opens the file someone else just
                // created.
                return ErrorFor(errno, host);
            }
        }
    }
    if (fd < 0) {
        return WinError::SharingViolation;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    // Sharing is checked after the open but before any truncation, so a conflicting handle fails
    // the call without destroying content. Closing the descriptor drops the locks just taken.
    if (!RegisterSharing(fd, wants, share)) {
        ::close(fd);
        return WinError::SharingViolation;
    }
    // A file created by this call is already empty and needs no truncation.
    if (!created && (disposition == Disposition::CreateAlways ||
                     disposition == Disposition::TruncateExisting)) {
        if (::ftruncate(fd, 0) != 0) {
            const WinError e = WinErrorFromErrno(errno);
            ::close(fd);
            return e;
        }
    }
    out.m_fd = fd;
    // Only CreateAlways and OpenAlways on a file that was already there set this; OpenExisting on
    // an existing file leaves it false.
    out.m_existed = !created && (disposition == Disposition::CreateAlways ||
                                 disposition == Disposition::OpenAlways);
    return WinError::Success;
}

// A single read, repeated only when a signal interrupts it. A short count is success, and 0 marks
// the end of the file. *done is zeroed first, so a failure reports 0 bytes.
WinError File::Read(void* buffer, size_t size, size_t* done) {
    if (done) {
        *done = 0;
    }
    if (m_fd < 0) {
        return WinError::InvalidHandle;
    }
    for (;;) {
        const ssize_t n = ::read(m_fd, buffer, size);
        if (n >= 0) {
            if (done) {
                *done = static_cast<size_t>(n);
            }
            return WinError::Success;
        }
        if (errno != EINTR) {
            return WinErrorFromErrno(errno);
        }
    }
}

// Loops over partial writes until all of size is written. On failure *done holds the bytes written
// so far; for example, 100 bytes whose first write takes 60 and second fails report 60.
WinError File::Write(const void* data, size_t size, size_t* done) {
    if (done) {
        *done = 0;
    }
    if (m_fd < 0) {
        return WinError::InvalidHandle;
    }
    const char* p = static_cast<const char*>(data);
    size_t written = 0;
    while (written < size) {
        const ssize_t n = ::write(m_fd, p + written, size - written);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            if (done) {
                *done = written;
            }
            return WinErrorFromErrno(errno);
        }
        written += static_cast<size_t>(n);
    }
    if (done) {
        *done = written;
    }
    return WinError::Success;
}

// Every lseek failure, such as a resulting position before 0, is reported as InvalidParameter
// whatever errno says. *position gets the new offset from the start.
WinError File::Seek(int64_t offset, SeekOrigin origin, uint64_t* position) {
    if (m_fd < 0) {
        return WinError::InvalidHandle;
    }
    const int whence = origin == SeekOrigin::Begin     ? SEEK_SET
                       : origin == SeekOrigin::Current ? SEEK_CUR
                                                       : SEEK_END;
    const off_t result = ::lseek(m_fd, offset, whence);
    if (result < 0) {
        return WinError::InvalidParameter;
    }
    if (position) {
        *position = static_cast<uint64_t>(result);
    }
    return WinError::Success;
}

// Uses fstat on the open descriptor, so the size includes writes made through this handle; any
// failure is reported as InvalidHandle.
WinError File::Size(uint64_t& size) const {
    struct stat st {};
    if (m_fd < 0 || ::fstat(m_fd, &st) != 0) {
        return WinError::InvalidHandle;
    }
    size = static_cast<uint64_t>(st.st_size);
    return WinError::Success;
}

// Cuts or extends the file at the current position. At position 10 in a 4-byte file, the file
// becomes 10 bytes, the new ones zero.
WinError File::SetEndOfFile() {
    if (m_fd < 0) {
        return WinError::InvalidHandle;
    }
    const off_t here = ::lseek(m_fd, 0, SEEK_CUR);
    if (here < 0 || ::ftruncate(m_fd, here) != 0) {
        return WinErrorFromErrno(errno);
    }
    return WinError::Success;
}

WinError File::Flush() {
    if (m_fd < 0) {
        return WinError::InvalidHandle;
    }
    // EINVAL means the descriptor cannot be synced, as with a pipe, and counts as success.
    return ::fsync(m_fd) == 0 || errno == EINVAL ? WinError::Success : WinErrorFromErrno(errno);
}

WinError ReadFileChunks(File& file,
                        const std::function<WinError(const char* data, size_t size)>& sink) {
    // The 64 KiB buffer lives on the stack for the whole read; File::Read is the reader handed to
    // ReadInPieces.
    char buffer[kReadChunk];
    return ReadInPieces<WinError>(
        buffer, [&](char* data, size_t size, size_t& got) { return file.Read(data, size, &got); },
        sink);
}

WinError ReadWholeFile(std::u16string_view path, std::string& bytes) {
    // Bytes starts empty. If a read fails midway it keeps the pieces appended before the failure.
    bytes.clear();
    File file;
    // Sharing read and write lets this open succeed beside other readers and writers, but not
    // beside a handle that refuses to share reading.
    if (const WinError e = File::Open(path, FileAccess::Read, FileShare::ReadWrite,
                                      Disposition::OpenExisting, file);
        e != WinError::Success) {
        return e;
    }
    return ReadFileChunks(file, [&](const char* data, size_t size) {
        bytes.append(data, size);
        return WinError::Success;
    });
}

MappedFile::~MappedFile() {
    Close();
}

MappedFile::MappedFile(MappedFile&& other) noexcept
    : m_data(other.m_data), m_size(other.m_size), m_open(other.m_open) {
    // The source is emptied so its destructor does not unmap the view now owned here.
    other.m_data = nullptr;
    other.m_size = 0;
    other.m_open = false;
}

MappedFile& MappedFile::operator=(MappedFile&& other) noexcept {
    if (this != &other) {
        Close();
        m_data = other.m_data;
        m_size = other.m_size;
        m_open = other.m_open;
        other.m_data = nullptr;
        other.m_size = 0;
        other.m_open = false;
    }
    return *this;
}

void MappedFile::Close() {
    if (m_data) {
        ::munmap(m_data, static_cast<size_t>(m_size));
    }
    // M_open is cleared too, so an open empty file also stops counting as open.
    m_data = nullptr;
    m_size = 0;
    m_open = false;
}

// Any earlier view is dropped first. The file is opened sharing only reading, so the open fails
// while another handle writes, and the handle is closed when this returns.
WinError MappedFile::Open(std::u16string_view path, MappedFile& out) {
    out.Close();
    File file;
    if (const WinError e =
            File::Open(path, FileAccess::Read, FileShare::Read, Disposition::OpenExisting, file);
        e != WinError::Success) {
        return e;
    }
    uint64_t size = 0;
    if (const WinError e = file.Size(size); e != WinError::Success) {
        return e;
    }
    // Set before the size test so an empty file counts as open with no view; mmap refuses a length
    // of 0.
    out.m_open = true;
    if (size == 0) {
        return WinError::Success;
    }
    // The mapping outlives the handle, as a view outlives a closed file handle.
    void* data =
        ::mmap(nullptr, static_cast<size_t>(size), PROT_READ, MAP_PRIVATE, file.NativeHandle(), 0);
    if (data == MAP_FAILED) {
        // A failed mapping leaves out fully closed, so IsOpen is false.
        out.m_open = false;
        return WinErrorFromErrno(errno);
    }
    out.m_data = data;
    out.m_size = size;
    return WinError::Success;
}

}  // namespace zeph::platform
