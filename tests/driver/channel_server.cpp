/*
 * Starts `zephctl serve` as a child over a private copy of the sample channel, with its SQLite
 * store and access log in a temporary folder. While the object lives, the process-wide endpoint
 * table points at it. Tests change channel files in place and read stored reports straight from
 * the database. They also count request lines in the access log. The constructor saves the
 * previous endpoints before changing them, and the destructor puts them back.
 */
#include "tests/driver/channel_server.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

#include "base/strings.h"

namespace zeph::test {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// A parse failure adds a nonfatal failure showing the raw text, and the returned value may then be
// null.
Json::Value FieldsOf(const StoredRecord& record) {
    Json::Value value;
    std::string errors;
    std::unique_ptr<Json::CharReader> reader(Json::CharReaderBuilder().newCharReader());
    EXPECT_TRUE(reader->parse(record.fields.data(), record.fields.data() + record.fields.size(),
                              &value, &errors))
        << record.fields;
    return value;
}

fs::path RepoRoot() {
    // DataDir must sit exactly two levels below the repository root for this to hold.
    return DataDir().parent_path().parent_path();
}

ChannelServerProcess::ChannelServerProcess(const Options& options)
    : m_savedEndpoints(net::GetEndpoints()) {
    m_channel = m_dir.Path() / "channel";
    // Tests edit this copy, never the repository's own sample channel.
    fs::copy(RepoRoot() / "resources/sample-channel", m_channel, fs::copy_options::recursive);
    m_db = m_dir.Path() / "telemetry.sqlite";
    m_accessLog = m_dir.Path() / "access.log";
    std::vector<std::string> args = {
        ZEPHCTL_PATH,   "serve",
        "--root",       m_channel.string(),
        "--db",         m_db.string(),
        "--key",        (RepoRoot() / "resources/keys/private.pem").string(),
        "--listen",     "127.0.0.1:0",
        "--access-log", m_accessLog.string()};
    if (!options.faults.empty()) {
        const fs::path faults = m_dir.Write("faults", options.faults);
        args.push_back("--faults");
        args.push_back(faults.string());
    }
    if (!options.tlsCert.empty()) {
        args.insert(args.end(), {"--tls-cert", options.tlsCert, "--tls-key", options.tlsKey});
    }
    m_serve = std::make_unique<ServeChild>(std::move(args), m_dir.Path());
    m_port = m_serve->Port();
    // Port 0 means the server did not start: the endpoints stay as they were and Started() returns
    // false.
    if (m_port == 0) {
        return;
    }
    net::Endpoints e;
    const std::u16string host = U16("127.0.0.1:" + std::to_string(m_port));
    for (auto* field : {&e.config, &e.pictures, &e.catalogue, &e.update, &e.city1, &e.city2,
                        &e.city3, &e.cityid, &e.telemetry}) {
        *field = host;
    }
    // The probe takes the bare address without a port.
    e.probe = u"127.0.0.1";
    e.website = u"http://" + host + u"/";
    net::SetEndpoints(e);
}

ChannelServerProcess::~ChannelServerProcess() {
    net::SetEndpoints(m_savedEndpoints);
}

void ChannelServerProcess::WriteFile(const std::string& relative, const std::string& bytes) const {
    // The path goes through m_dir under "channel/", which is the same folder as m_channel.
    m_dir.Write("channel/" + relative, bytes);
}

void ChannelServerProcess::ReplaceInFile(const std::string& relative, const std::string& from,
                                         const std::string& to) const {
    std::string bytes = ReadFile(m_channel / relative);
    const size_t at = bytes.find(from);
    // An ASSERT in a void function only returns, so nothing is written. Callers need
    // ASSERT_NO_FATAL_FAILURE to stop the test as well.
    ASSERT_NE(at, std::string::npos) << from;
    bytes.replace(at, from.size(), to);
    WriteFile(relative, bytes);
}

std::vector<StoredRecord> ChannelServerProcess::Records(int tableNo) const {
    std::vector<StoredRecord> records;
    sqlite3* db = nullptr;
    // Read-only, so the server's own writes are not disturbed. SQLite may hand back a handle even
    // when opening fails, which is why it is closed on this path too.
    if (sqlite3_open_v2(m_db.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        ADD_FAILURE() << "cannot open " << m_db;
        sqlite3_close(db);
        return records;
    }
    // Waits up to five seconds while the server holds a write lock, instead of failing at once.
    sqlite3_busy_timeout(db, 5000);
    sqlite3_stmt* statement = nullptr;
    sqlite3_prepare_v2(db,
                       "SELECT id, table_no, fields FROM reports WHERE table_no = ? ORDER BY id",
                       -1, &statement, nullptr);
    sqlite3_bind_int(statement, 1, tableNo);
    // Rows come back in id order, the order in which the server stored them.
    while (sqlite3_step(statement) == SQLITE_ROW) {
        StoredRecord record;
        record.id = sqlite3_column_int64(statement, 0);
        record.tableNo = sqlite3_column_int(statement, 1);
        record.fields = reinterpret_cast<const char*>(sqlite3_column_text(statement, 2));
        records.push_back(std::move(record));
    }
    sqlite3_finalize(statement);
    sqlite3_close(db);
    return records;
}

size_t ChannelServerProcess::CountRequests(const std::string& text) const {
    // A line is written once its answer is finished: give the last one a moment.
    std::this_thread::sleep_for(50ms);
    std::istringstream in(ReadFile(m_accessLog));
    size_t count = 0;
    // Each matching line counts once, even if the text appears in it twice.
    for (std::string line; std::getline(in, line);) {
        if (line.find(text) != std::string::npos) {
            ++count;
        }
    }
    return count;
}

}  // namespace zeph::test
