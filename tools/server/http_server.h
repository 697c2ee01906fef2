// The HTTP library's server, plain or over TLS, with the channel server's
// socket settings: an exclusive listening port, and once bound a listen
// backlog deep enough for many clients connecting at once (the library's
// own backlog of 5 makes them wait seconds for SYN retries or lose their
// connection).
#pragma once

#include <httplib.h>

#include <utility>

#include "tools/server/sockets.h"

namespace zeph::server {

template <class Base>
class ListeningServer : public Base {
  public:
    template <class... Args>
    explicit ListeningServer(Args&&... args) : Base(std::forward<Args>(args)...) {
        this->set_socket_options([](socket_t fd) { SetListenSocketOptions(static_cast<int>(fd)); });
    }

    // After a bind, before listening.
    bool WidenBacklog() { return WidenListenBacklog(static_cast<int>(this->svr_sock_.load())); }
};

using HttpServer = ListeningServer<httplib::Server>;
// Serves HTTPS with a certificate chain and its key, both PEM files.
using HttpsServer = ListeningServer<httplib::SSLServer>;

}  // namespace zeph::server
