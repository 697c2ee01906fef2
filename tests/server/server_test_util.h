// Helpers of the channel server tests: a small channel folder, a server
// over it on 127.0.0.1, and raw HTTP exchanges for what a client library
// would hide (missing lengths, resets, odd request targets).
#pragma once

#include <condition_variable>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "tests/support/temp_dir.h"
#include "tools/server/channel_server.h"
#include "tools/server/telemetry_reader.h"

namespace zeph::server::test {

std::filesystem::path RepoRoot();
std::string SampleKeyPath(bool privateHalf);

// Deterministic bytes that do not repeat within a few MiB.
std::string PseudoRandomBytes(size_t size, uint32_t seed);

// The rows of a telemetry store in id order, the reports those `filter`
// picks; a store that cannot be opened or read fails the test. `location`
// is a SQLite file or a PostgreSQL URI.
std::vector<StoredReport> ReadReports(TelemetryReader& reader, const ReportFilter& filter = {});
std::vector<StoredReport> ReadReports(const std::string& location, const ReportFilter& filter = {});
std::vector<StoredRejected> ReadRejected(TelemetryReader& reader);
std::vector<StoredRejected> ReadRejected(const std::string& location);

// A server over a folder the test fills; the access log is kept.
class TestServer {
  public:
    explicit TestServer(const zeph::test::TempDir& dir);
    ~TestServer();

    ServerOptions& Options() { return m_options; }
    // Starts; fails the test on error.
    bool Start();
    bool Start(std::string& error);
    ChannelServer& Server() { return *m_server; }
    int Port() const { return m_server->Port(); }
    std::vector<std::string> LogLines() const;
    // The access log once it has `n` lines: a line is written after its
    // reply, so a client may see the reply first.
    std::vector<std::string> WaitForLogLines(size_t n) const;

  private:
    ServerOptions m_options;
    std::unique_ptr<ChannelServer> m_server;
    mutable std::mutex m_mutex;
    mutable std::condition_variable m_logged;
    std::vector<std::string> m_log;
};

// What came back on a raw connection: the bytes received until the peer
// closed or failed, and the errno of a failed read (0 after a clean close).
struct RawExchange {
    std::string received;
    int error = 0;
    bool connected = false;
};
// `onData` sees everything received so far after each read.
RawExchange RawRequest(int port, const std::string& request, int timeoutMs = 10000,
                       const std::function<void(const std::string&)>& onData = nullptr);

// The head (status line and headers) and body of a raw response.
std::string HeadOf(const std::string& response);
std::string BodyOf(const std::string& response);

}  // namespace zeph::server::test
