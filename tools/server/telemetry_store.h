// The telemetry store of the channel server: one SQLite file (WAL mode)
// with the accepted records in "reports" and the refused ones in
// "rejected". Group commit: one writer thread owns the connection and
// commits the queued rows in one transaction. A Store call that finds the
// writer idle and nothing queued waits for its commit (a lone record is
// answered once it is stored); one that finds others on their way joins
// them and returns at once, and the writer gathers such rows for a couple
// of milliseconds, so that a busy server commits many rows at a time
// instead of paying a commit per request. Close commits everything queued.
// While commits fail, every call waits for its own, so its answer is true.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace zeph::server {

struct ReportRow {
    int64_t receivedAt = 0;  // seconds since 1970
    std::string remote;      // client address
    int32_t tableNo = 0;
    int32_t cid = 0;
    int32_t tid = 0;
    int32_t kid = 0;
    std::string idex;        // 32 upper-case hex digits of the public block's id
    int64_t clientTime = 0;  // the public block's time field
    std::string fields;      // JSON array of the table's field values
    std::string raw;         // the record bytes as posted
};

struct RejectedRow {
    int64_t receivedAt = 0;
    std::string remote;
    std::string reason;
    std::string raw;
};

// A row read back, either kind.
struct StoredReport {
    int64_t id = 0;
    ReportRow row;
};
struct StoredRejected {
    int64_t id = 0;
    RejectedRow row;
};

class TelemetryStore {
  public:
    // Opens or creates the file and its tables; nullptr with `error` set
    // on failure.
    static std::unique_ptr<TelemetryStore> Open(const std::string& hostPath, std::string& error);
    ~TelemetryStore();  // commits what is queued, then closes
    TelemetryStore(const TelemetryStore&) = delete;
    TelemetryStore& operator=(const TelemetryStore&) = delete;

    // True once the row is committed, or queued behind others for the next
    // commit; false when the database refused it (the reason is in
    // LastError) or the store is closed. Any thread.
    bool Store(ReportRow row);
    bool Store(RejectedRow row);
    std::string LastError() const;

    // Commits the queued rows and stops the writer; later Store calls fail.
    void Close();

    struct Impl;

  private:
    explicit TelemetryStore(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> m_impl;
};

// Read-only access for the operator's tool. The callbacks see rows in id
// order; returning false stops the walk.
class TelemetryReader {
  public:
    static std::unique_ptr<TelemetryReader> Open(const std::string& hostPath, std::string& error);
    ~TelemetryReader();
    TelemetryReader(const TelemetryReader&) = delete;
    TelemetryReader& operator=(const TelemetryReader&) = delete;

    bool ForEachReport(std::optional<int32_t> tableNo,
                       const std::function<bool(const StoredReport&)>& fn, std::string& error);
    bool ForEachRejected(const std::function<bool(const StoredRejected&)>& fn, std::string& error);

  private:
    explicit TelemetryReader(void* db) : m_db(db) {}
    void* m_db;  // sqlite3*
};

}  // namespace zeph::server
