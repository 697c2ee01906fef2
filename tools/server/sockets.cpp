#include "tools/server/sockets.h"

#include <sys/socket.h>

namespace zeph::server {

void SetListenSocketOptions(int fd) {
    int yes = 1;
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
}

bool WidenListenBacklog(int fd) {
    return fd >= 0 && listen(fd, SOMAXCONN) == 0;
}

}  // namespace zeph::server
