// Aborting one accepted TCP connection with a reset, for servers that
// rehearse bad networks (the channel server's fault rules, the loopback test
// server).
#pragma once

namespace zeph::platform {

// Finds the connection among this process's sockets by its local and remote
// ports (IPv4 or IPv6) and makes the kernel send RST at once. The descriptor
// stays valid for its owner, which closes it later. True when it was found.
bool ResetTcpConnection(int localPort, int remotePort);

}  // namespace zeph::platform
