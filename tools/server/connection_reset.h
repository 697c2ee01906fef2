// Aborting one accepted TCP connection with a reset, for the "reset" fault
// rules. The HTTP library does not hand out its sockets, so the connection
// is found by its local and remote ports.
#pragma once

namespace zeph::server {

// True when the connection was found and aborted.
bool ResetConnection(int localPort, int remotePort);

}  // namespace zeph::server
