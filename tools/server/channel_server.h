// The channel server: everything the installer fetches from and posts to,
// served from one channel folder on one HTTP port.
//
//   GET/HEAD any file under the folder   (Range, Content-Length; documents
//                                         get "{server}" replaced)
//   GET /seminstall/<cid>/<name>.xml     plain XML is signed on the fly
//   GET /aldconfig/qqpcmgr.dat           likewise
//   POST /cityinfo                       binary city service (private/city.ini)
//   POST /ip/cityid                      HTTP city-id service (private/city.ini)
//   POST /c/                             telemetry into the store
//
// Fault rules (fault_rules.h) apply to every path. One access log line goes
// out per request.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace zeph::server {

struct ServerOptions {
    std::string root;  // the channel folder
    std::string listenHost = "127.0.0.1";
    int port = 0;            // 0: an ephemeral port
    std::string db;          // telemetry store: SQLite file (created when missing)
                             // or postgresql:// URI (store_location.h)
    std::string keyPath;     // private key PEM; "" serves no plain XML
    std::string faultsPath;  // "" for none
    // HTTPS: the certificate chain and its private key (PEM files); both
    // empty serves plain HTTP.
    std::string tlsCert;
    std::string tlsKey;
    // What "{server}" becomes; "" means "http://HOST:PORT" ("https://" with
    // TLS) of the listener
    // (for a wildcard listener, the request's Host header).
    std::string baseUrl;
    bool allowPublic = false;  // listen on a non-loopback address
    int threads = 128;         // connections served at the same time
    // Receives one access log line per request (no line end), on a server
    // thread; calls are serialised.
    std::function<void(const std::string&)> accessLog;
};

// True for 127.0.0.0/8, ::1 and "localhost".
bool IsLoopbackHost(std::string_view host);

// "HOST:PORT" or "[V6]:PORT" split; false on anything else.
bool SplitHostPort(std::string_view text, std::string& host, int& port);

class ChannelServer {
  public:
    explicit ChannelServer(ServerOptions options);
    ~ChannelServer();  // stops
    ChannelServer(const ChannelServer&) = delete;
    ChannelServer& operator=(const ChannelServer&) = delete;

    // Checks the options, opens the store, loads the key, fault rules and
    // city table, binds and starts serving. False with `error` set when any
    // of it fails (nothing is left running then).
    bool Start(std::string& error);

    int Port() const;
    std::string HostPort() const;  // "127.0.0.1:PORT"
    std::string BaseUrl() const;   // what "{server}" becomes

    // Stops accepting, ends stalled and delayed replies, waits for the
    // workers and closes the store. Idempotent; any thread but a worker.
    void Stop();

    struct Impl;

  private:
    std::unique_ptr<Impl> m_impl;
};

}  // namespace zeph::server
