// The few socket-level settings the HTTP library does not offer: an
// exclusive listening port, and a listen backlog deep enough for many
// clients connecting at once.
// They stay here rather than in platform/: only the channel server and its
// benchmark listen, the installer never does.
#pragma once

namespace zeph::server {

// For the listening socket before it binds: address reuse (a restarted
// server gets its port back at once) but no port sharing, so that a second
// server on a busy port fails instead of splitting the traffic.
void SetListenSocketOptions(int fd);

// Raises the listen backlog of a listening socket to the system maximum.
bool WidenListenBacklog(int fd);

}  // namespace zeph::server
