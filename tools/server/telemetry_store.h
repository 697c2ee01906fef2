// The telemetry store of the channel server: the accepted records in
// "reports" and the refused ones in "rejected", in an SQLite file (WAL mode,
// the embedded default) or a PostgreSQL database that several serve
// processes share. Group commit: one writer thread owns the connection and
// commits the queued rows in one transaction. A Store call that finds the
// writer idle and nothing queued waits for its commit (a lone record is
// answered once it is stored); one that finds others on their way joins
// them and returns at once, and the writer gathers such rows for a couple
// of milliseconds, so that a busy server commits many rows at a time
// instead of paying a commit per request. Close commits everything queued.
// While commits fail, every call waits for its own, so its answer is true.
#pragma once

#include <memory>
#include <string>

#include "tools/server/telemetry_rows.h"

namespace zeph::server {

class StoreWriter;

class TelemetryStore {
  public:
    // Opens or creates the store at `location` (an SQLite file path or a
    // postgresql:// URI, see store_location.h) and its tables; nullptr with
    // `error` set on failure.
    static std::unique_ptr<TelemetryStore> Open(const std::string& location, std::string& error);
    // Group commit over any database's write side; the store owns it.
    explicit TelemetryStore(std::unique_ptr<StoreWriter> writer);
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
    std::unique_ptr<Impl> m_impl;
};

}  // namespace zeph::server
