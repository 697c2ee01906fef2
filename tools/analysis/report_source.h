// The reports the funnel reads, behind a small interface so that it can sit
// on any telemetry store that keeps the `reports` table; the real stores
// (SQLite or PostgreSQL) are read through the channel server's
// TelemetryReader.
//
// A source is used from one thread.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace zeph::analysis {

// One row of `reports`, without the raw bytes.
struct StoredRow {
    int64_t id = 0;
    int64_t receivedAt = 0;  // seconds since 1970
    int32_t tableNo = 0;
    int32_t cid = 0;
    int32_t tid = 0;
    int32_t kid = 0;
    std::string idex;
    std::string fields;  // JSON array of the table's values
};

struct RowFilter {
    int32_t tableNo = 0;
    std::optional<int32_t> cid;
    std::optional<int32_t> tid;
    std::optional<int64_t> since;  // received at or after, seconds since 1970
};

class IReportSource {
  public:
    virtual ~IReportSource() = default;
    // Calls `fn` for each matching row in id order until it returns false.
    // False with `error` set when the store could not be read.
    virtual bool ForEachRow(const RowFilter& filter,
                            const std::function<bool(const StoredRow&)>& fn,
                            std::string& error) = 0;
};

// The SQLite store `zephctl serve --db FILE.sqlite` writes, opened read-only;
// nullptr with `error` set when it cannot be opened or has no reports table.
std::unique_ptr<IReportSource> OpenSqliteReportSource(const std::string& path, std::string& error);

// The store named on a command line: an SQLite file or a postgresql:// URI.
std::unique_ptr<IReportSource> OpenReportSource(const std::string& store, std::string& error);

}  // namespace zeph::analysis
