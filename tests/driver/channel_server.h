// The channel server as an operator runs it: `zephctl serve` over a copy of
// the sample channel on 127.0.0.1, with its telemetry store in SQLite. The
// process-wide endpoint table points at it while the object lives.
#pragma once

#include <json/json.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "net/endpoints.h"
#include "tests/support/serve_child.h"
#include "tests/support/temp_dir.h"

namespace zeph::test {

// One stored record: its table and its fields as the server decoded them
// (a JSON array, texts as UTF-8).
struct StoredRecord {
    int64_t id = 0;
    int tableNo = 0;
    std::string fields;
};

// A record's fields as JSON; text that does not parse fails the test.
Json::Value FieldsOf(const StoredRecord& record);

class ChannelServerProcess {
  public:
    struct Options {
        std::string faults;  // fault rules, one per line
        // HTTPS with this certificate and key (PEM files); empty: HTTP.
        std::string tlsCert;
        std::string tlsKey;
    };

    ChannelServerProcess() : ChannelServerProcess(Options{}) {}
    explicit ChannelServerProcess(const Options& options);
    ~ChannelServerProcess();
    ChannelServerProcess(const ChannelServerProcess&) = delete;
    ChannelServerProcess& operator=(const ChannelServerProcess&) = delete;

    bool Started() const { return m_port > 0; }
    int Port() const { return m_port; }
    // The copy of the channel folder; documents and packages may be changed
    // while the server runs.
    const std::filesystem::path& Channel() const { return m_channel; }
    void WriteFile(const std::string& relative, const std::string& bytes) const;
    // Replaces the first `from` in a channel file by `to`; a file without
    // `from` fails the test.
    void ReplaceInFile(const std::string& relative, const std::string& from,
                       const std::string& to) const;

    std::vector<StoredRecord> Records(int tableNo) const;
    // Requests of the access log whose request line holds `text`.
    size_t CountRequests(const std::string& text) const;

  private:
    TempDir m_dir;
    std::filesystem::path m_channel;
    std::filesystem::path m_db;
    std::filesystem::path m_accessLog;
    std::unique_ptr<ServeChild> m_serve;
    int m_port = 0;
    net::Endpoints m_savedEndpoints;
};

std::filesystem::path RepoRoot();

}  // namespace zeph::test
