// The HTTP library's server with the channel server's socket settings: an
// exclusive listening port, and once bound a listen backlog deep enough for
// many clients connecting at once (the library's own backlog of 5 makes them
// wait seconds for SYN retries or lose their connection).
#pragma once

#include <httplib.h>

#include "tools/server/sockets.h"

namespace zeph::server {

class HttpServer : public httplib::Server {
  public:
    HttpServer() {
        set_socket_options([](socket_t fd) { SetListenSocketOptions(static_cast<int>(fd)); });
    }

    // After a bind, before listening.
    bool WidenBacklog() { return WidenListenBacklog(static_cast<int>(svr_sock_.load())); }
};

}  // namespace zeph::server
