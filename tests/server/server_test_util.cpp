/*
 * Gives the channel server tests their plumbing. Store reads go through one template that turns a
 * reader's callback walk into a vector and fails the test when the walk fails. TestServer builds
 * ChannelServer options over a temporary folder, keeps each access-log line under a mutex and
 * wakes anyone waiting for lines; Start must come before Port or Server. RawRequest moves bytes
 * over a loopback socket so tests see exactly what the server sends, and HeadOf and BodyOf split
 * such a reply at its first blank line.
 */
#include "tests/server/server_test_util.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

#include "tests/support/temp_dir.h"

namespace zeph::server::test {

std::filesystem::path RepoRoot() {
    // Two levels above the test data directory is taken as the repository root.
    return zeph::test::DataDir().parent_path().parent_path();
}

std::string SampleKeyPath(bool privateHalf) {
    return (RepoRoot() / "resources" / "keys" / (privateHalf ? "private.pem" : "public.pem"))
        .string();
}

namespace {

// Every row a walk of the reader's (`walk(fn, error)`) hands to `fn`.
template <typename Row, typename Walk>
std::vector<Row> Collect(const Walk& walk) {
    // The callback keeps every row and returns true so the walk runs to its end; a failed walk
    // fails the test, but the rows gathered so far are still returned.
    std::vector<Row> rows;
    std::string error;
    EXPECT_TRUE(walk(
        [&](const Row& r) {
            rows.push_back(r);
            return true;
        },
        error))
        << error;
    return rows;
}

std::unique_ptr<TelemetryReader> OpenReader(const std::string& location) {
    std::string error;
    auto reader = TelemetryReader::Open(location, error);
    // A store that cannot be opened fails the test and gives null, so the location overloads
    // return an empty vector.
    EXPECT_TRUE(reader) << error;
    return reader;
}

}  // namespace

std::vector<StoredReport> ReadReports(TelemetryReader& reader, const ReportFilter& filter) {
    return Collect<StoredReport>([&](const auto& fn, std::string& error) {
        return reader.ForEachReport(filter, fn, error);
    });
}

std::vector<StoredReport> ReadReports(const std::string& location, const ReportFilter& filter) {
    const auto reader = OpenReader(location);
    return reader ? ReadReports(*reader, filter) : std::vector<StoredReport>{};
}

std::vector<StoredRejected> ReadRejected(TelemetryReader& reader) {
    return Collect<StoredRejected>(
        [&](const auto& fn, std::string& error) { return reader.ForEachRejected(fn, error); });
}

std::vector<StoredRejected> ReadRejected(const std::string& location) {
    const auto reader = OpenReader(location);
    return reader ? ReadRejected(*reader) : std::vector<StoredRejected>{};
}

std::string PseudoRandomBytes(size_t size, uint32_t seed) {
    std::string bytes(size, '\0');
    // A zero xorshift state would stay zero forever; OR-ing in 1 makes it odd, so seeds 0 and 1
    // give the same bytes.
    uint32_t x = seed | 1;
    for (auto& b : bytes) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        // Each byte is the top eight bits of the state after one xorshift step.
        b = static_cast<char>(x >> 24);
    }
    return bytes;
}

TestServer::TestServer(const zeph::test::TempDir& dir) {
    m_options.root = (dir.Path() / "channel").string();
    m_options.db = (dir.Path() / "telemetry.sqlite").string();
    m_options.listenHost = "127.0.0.1";
    // Port 0 lets the system choose a free port, which Port() reports after Start.
    m_options.port = 0;
    // Each access-log line is appended under the lock, and waiters are notified after the lock is
    // released so they wake to a free mutex.
    m_options.accessLog = [this](const std::string& line) {
        {
            std::lock_guard lock(m_mutex);
            m_log.push_back(line);
        }
        m_logged.notify_all();
    };
    std::filesystem::create_directories(m_options.root);
}

TestServer::~TestServer() {
    // Only a server that Start built is stopped.
    if (m_server) {
        m_server->Stop();
    }
}

bool TestServer::Start() {
    std::string error;
    const bool ok = Start(error);
    EXPECT_TRUE(ok) << error;
    return ok;
}

bool TestServer::Start(std::string& error) {
    // Each call builds a new ChannelServer from the current options, so options must be set first,
    // and a second Start replaces the earlier server.
    m_server = std::make_unique<ChannelServer>(m_options);
    return m_server->Start(error);
}

std::vector<std::string> TestServer::LogLines() const {
    std::lock_guard lock(m_mutex);
    return m_log;
}

std::vector<std::string> TestServer::WaitForLogLines(size_t n) const {
    std::unique_lock lock(m_mutex);
    // Waits at most 30 seconds; on timeout it returns the lines it has, so the caller's size check
    // shows the shortfall.
    m_logged.wait_for(lock, std::chrono::seconds(30), [&] { return m_log.size() >= n; });
    return m_log;
}

RawExchange RawRequest(int port, const std::string& request, int timeoutMs,
                       const std::function<void(const std::string&)>& onData) {
    RawExchange exchange;
    // SOCK_CLOEXEC keeps the socket out of processes the tests spawn.
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        exchange.error = errno;
        return exchange;
    }
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        exchange.error = errno;
        close(fd);
        return exchange;
    }
    exchange.connected = true;
    size_t sent = 0;
    while (sent < request.size()) {
        // MSG_NOSIGNAL turns a send to a reset peer into an EPIPE error instead of a SIGPIPE that
        // would end the test process; a send of zero bytes also counts as failure.
        const ssize_t n = send(fd, request.data() + sent, request.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) {
            exchange.error = errno;
            close(fd);
            return exchange;
        }
        sent += static_cast<size_t>(n);
    }
    char buffer[16384];
    while (true) {
        pollfd p{fd, POLLIN, 0};
        // Each wait bounds a spell of silence, not the whole exchange; a poll timeout or a poll
        // error both record ETIMEDOUT and keep what already arrived.
        if (poll(&p, 1, timeoutMs) <= 0) {
            exchange.error = ETIMEDOUT;
            break;
        }
        const ssize_t n = recv(fd, buffer, sizeof buffer, 0);
        if (n < 0) {
            exchange.error = errno;
            break;
        }
        // Zero bytes means the peer closed, so the loop ends with error still 0.
        if (n == 0) {
            break;
        }
        exchange.received.append(buffer, static_cast<size_t>(n));
        if (onData) {
            onData(exchange.received);
        }
    }
    close(fd);
    return exchange;
}

std::string HeadOf(const std::string& response) {
    const size_t end = response.find("\r\n\r\n");
    // The head keeps the CRLF ending its last header but not the blank line: for "HTTP/1.1 200
    // OK\r\nA: b\r\n\r\nxy" the head ends at "A: b\r\n" and the body is "xy"; with no blank line
    // the whole response is head and the body is empty.
    return end == std::string::npos ? response : response.substr(0, end + 2);
}

std::string BodyOf(const std::string& response) {
    const size_t end = response.find("\r\n\r\n");
    return end == std::string::npos ? std::string() : response.substr(end + 4);
}

}  // namespace zeph::server::test
