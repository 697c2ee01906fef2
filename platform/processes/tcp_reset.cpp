/*
 * Resets one TCP connection of this process. It scans the open descriptors under /proc/self/fd and
 * matches a socket by its local and peer ports. It then sets a zero linger and disconnects the
 * socket, so the kernel aborts the connection with RST.
 */
#include "platform/processes/tcp_reset.h"

#include <dirent.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>

#include <cstdlib>

namespace zeph::platform {
namespace {

// The port in host byte order for an IPv4 or IPv6 address, and -1 for any other family.
int PortOf(const sockaddr_storage& address) {
    if (address.ss_family == AF_INET) {
        return ntohs(reinterpret_cast<const sockaddr_in&>(address).sin_port);
    }
    if (address.ss_family == AF_INET6) {
        return ntohs(reinterpret_cast<const sockaddr_in6&>(address).sin6_port);
    }
    return -1;
}

}  // namespace

bool ResetTcpConnection(int localPort, int remotePort) {
    DIR* dir = opendir("/proc/self/fd");
    if (dir == nullptr) {
        return false;
    }
    bool done = false;
    while (dirent* entry = readdir(dir)) {
        // atoi turns "." and ".." into 0, so they are skipped together with the standard
        // descriptors 0 to 2.
        const int fd = std::atoi(entry->d_name);
        struct stat st {};
        if (fd <= 2 || fstat(fd, &st) != 0 || !S_ISSOCK(st.st_mode)) {
            continue;
        }
        sockaddr_storage local{}, peer{};
        socklen_t localSize = sizeof local, peerSize = sizeof peer;
        // Only ports are compared, not addresses, and only the first socket whose two ports both
        // match is reset.
        if (getsockname(fd, reinterpret_cast<sockaddr*>(&local), &localSize) != 0 ||
            PortOf(local) != localPort ||
            getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &peerSize) != 0 ||
            PortOf(peer) != remotePort) {
            continue;
        }
        // Linger 0 and a disconnect: the kernel sends RST now.
        linger lin{1, 0};
        setsockopt(fd, SOL_SOCKET, SO_LINGER, &lin, sizeof lin);
        sockaddr unspec{};
        unspec.sa_family = AF_UNSPEC;
        // Connecting to AF_UNSPEC dissolves the association. Because a zero linger is set first,
        // this aborts with RST instead of closing normally, and the descriptor itself stays open.
        connect(fd, &unspec, sizeof unspec);
        done = true;
        break;
    }
    closedir(dir);
    return done;
}

}  // namespace zeph::platform
