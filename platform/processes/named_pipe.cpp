/*
 * Implements Windows-style named pipes as Unix stream sockets in the abstract socket namespace.
 * PipeAddress turns a pipe name into an address tagged with the current profile. PipeSocket owns
 * the descriptor until bind and listen, or connect, succeed and it is handed to a NamedPipe. A
 * NamedPipe holds one descriptor: either a listening server, whose Accept yields a separate
 * NamedPipe per client, or a connected stream whose Read and Write turn socket errors into Windows
 * error codes.
 */
#include "platform/processes/named_pipe.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstring>
#include <utility>

#include "base/ascii.h"
#include "base/md5.h"
#include "base/strings.h"
#include "platform/machine/profile.h"

namespace zeph::platform {
namespace {

// Pipes live in the abstract socket namespace, so a pipe disappears with
// its server's socket, also when the server dies. Names are
// case-insensitive, as Windows pipe names are.
bool PipeAddress(std::u16string_view name, sockaddr_un& address, socklen_t& length) {
    // The "\\.\pipe\" prefix is nine characters long and is matched ignoring case.
    if (AsciiStartsWithIgnoreCase(name, u"\\\\.\\pipe\\")) {
        name.remove_prefix(9);
    }
    if (name.empty()) {
        return false;
    }
    // Lower-casing makes "Foo" and "foo" reach the same socket.
    std::string key = U8(AsciiLower(name));
    const std::string prefix = "zephsetup/" + CurrentProfile()->ObjectTag() + "/pipe/";
    // sun_path loses one byte to the leading NUL and one kept spare; a name that would not fit is
    // replaced by the MD5 hex of the lower-cased key.
    if (prefix.size() + key.size() > sizeof(address.sun_path) - 2) {
        key = ToHex(Md5(key), HexCase::Lower);
    }
    const std::string full = prefix + key;
    std::memset(&address, 0, sizeof address);
    address.sun_family = AF_UNIX;
    address.sun_path[0] = '\0';
    std::memcpy(address.sun_path + 1, full.data(), full.size());
    // The length covers only the bytes used, because an abstract address is not NUL-terminated and
    // any trailing bytes would become part of the name.
    length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + full.size());
    return true;
}

// A socket for the pipe `name` with the pipe's address, for a server to bind
// or a client to connect. The socket is closed unless Release() hands it on.
class PipeSocket {
  public:
    PipeSocket() = default;
    ~PipeSocket() {
        if (m_fd >= 0) {
            ::close(m_fd);
        }
    }
    PipeSocket(const PipeSocket&) = delete;
    PipeSocket& operator=(const PipeSocket&) = delete;

    WinError Open(std::u16string_view name) {
        if (!PipeAddress(name, m_address, m_length)) {
            return WinError::InvalidName;
        }
        m_fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        return m_fd < 0 ? WinErrorFromErrno(errno) : WinError::Success;
    }
    int Fd() const { return m_fd; }
    const sockaddr* Address() const { return reinterpret_cast<const sockaddr*>(&m_address); }
    socklen_t Length() const { return m_length; }
    // The caller takes over the descriptor, and the destructor no longer closes it.
    int Release() { return std::exchange(m_fd, -1); }

  private:
    sockaddr_un m_address{};
    socklen_t m_length = 0;
    int m_fd = -1;
};

}  // namespace

NamedPipe::~NamedPipe() {
    Close();
}

NamedPipe::NamedPipe(NamedPipe&& other) noexcept : m_fd(other.m_fd) {
    other.m_fd = -1;
}

NamedPipe& NamedPipe::operator=(NamedPipe&& other) noexcept {
    if (this != &other) {
        Close();
        m_fd = other.m_fd;
        other.m_fd = -1;
    }
    return *this;
}

void NamedPipe::Close() {
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
}

int NamedPipe::Release() {
    const int fd = m_fd;
    m_fd = -1;
    return fd;
}

WinError NamedPipe::CreateServer(std::u16string_view name, NamedPipe& out) {
    out.Close();
    PipeSocket socket;
    if (const WinError e = socket.Open(name); e != WinError::Success) {
        return e;
    }
    if (::bind(socket.Fd(), socket.Address(), socket.Length()) != 0) {
        // EADDRINUSE means another server already holds the name.
        return errno == EADDRINUSE ? WinError::AccessDenied : WinErrorFromErrno(errno);
    }
    if (::listen(socket.Fd(), 16) != 0) {
        return WinErrorFromErrno(errno);
    }
    out.m_fd = socket.Release();
    return WinError::Success;
}

WinError NamedPipe::Accept(uint32_t timeoutMs, NamedPipe& connection) {
    connection.Close();
    if (m_fd < 0) {
        return WinError::InvalidHandle;
    }
    pollfd pfd{m_fd, POLLIN, 0};
    const int timeout =
        timeoutMs == 0xFFFFFFFF ? -1 : static_cast<int>(std::min<uint32_t>(timeoutMs, 0x7FFFFFFF));
    int ready = 0;
    do {
        ready = ::poll(&pfd, 1, timeout);
    } while (ready < 0 && errno == EINTR);
    if (ready == 0) {
        return WinError::WaitTimeout;
    }
    if (ready < 0) {
        return WinErrorFromErrno(errno);
    }
    const int fd = ::accept4(m_fd, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) {
        return WinErrorFromErrno(errno);
    }
    connection.m_fd = fd;
    return WinError::Success;
}

WinError NamedPipe::Connect(std::u16string_view name, NamedPipe& out) {
    out.Close();
    PipeSocket socket;
    if (const WinError e = socket.Open(name); e != WinError::Success) {
        return e;
    }
    int result = 0;
    do {
        result = ::connect(socket.Fd(), socket.Address(), socket.Length());
    } while (result != 0 && errno == EINTR);
    if (result != 0) {
        // Refused or missing means no server is listening on the name.
        if (errno == ECONNREFUSED || errno == ENOENT) {
            return WinError::FileNotFound;
        }
        // EAGAIN means the server's backlog is full.
        return errno == EAGAIN ? WinError::PipeBusy : WinErrorFromErrno(errno);
    }
    out.m_fd = socket.Release();
    return WinError::Success;
}

WinError NamedPipe::Read(void* buffer, size_t size, size_t* done) {
    if (done) {
        *done = 0;
    }
    if (m_fd < 0) {
        return WinError::InvalidHandle;
    }
    for (;;) {
        // Returns after the first recv that yields data, which may be fewer bytes than size.
        const ssize_t n = ::recv(m_fd, buffer, size, 0);
        if (n > 0) {
            if (done) {
                *done = static_cast<size_t>(n);
            }
            return WinError::Success;
        }
        if (n == 0) {
            // A zero-byte result means the peer closed, unless the caller asked for zero bytes.
            return size == 0 ? WinError::Success : WinError::BrokenPipe;
        }
        if (errno != EINTR) {
            return errno == ECONNRESET ? WinError::BrokenPipe : WinErrorFromErrno(errno);
        }
    }
}

WinError NamedPipe::Write(const void* data, size_t size, size_t* done) {
    if (done) {
        *done = 0;
    }
    if (m_fd < 0) {
        return WinError::InvalidHandle;
    }
    const char* p = static_cast<const char*>(data);
    size_t sent = 0;
    while (sent < size) {
        // MSG_NOSIGNAL turns a closed peer into EPIPE instead of SIGPIPE; the loop sends until
        // every byte is out.
        const ssize_t n = ::send(m_fd, p + sent, size - sent, MSG_NOSIGNAL);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            // done reports the bytes sent before the error.
            if (done) {
                *done = sent;
            }
            return errno == EPIPE || errno == ECONNRESET ? WinError::NoData
                                                         : WinErrorFromErrno(errno);
        }
        sent += static_cast<size_t>(n);
    }
    if (done) {
        *done = sent;
    }
    return WinError::Success;
}

}  // namespace zeph::platform
