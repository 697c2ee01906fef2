/*
 * Opens a telemetry store for the funnel and adapts the channel server's TelemetryReader to
 * IReportSource. OpenReportSource sends a PostgreSQL location straight to OpenStore and anything
 * else through OpenSqliteReportSource, which first requires an existing regular file. OpenStore
 * opens the reader and makes one probing read that stops at the first row, so a store without its
 * tables is refused when it is opened. StoreReportSource then copies each RowFilter into the
 * server's ReportFilter and each StoredReport into a StoredRow, passing the callback's answer back
 * so that false ends the read.
 */
#include "tools/analysis/report_source.h"

#include <filesystem>

#include "tools/server/store_location.h"
#include "tools/server/telemetry_reader.h"

namespace zeph::analysis {
namespace {

// The channel server's own reader, SQLite or PostgreSQL alike.
class StoreReportSource : public IReportSource {
  public:
    explicit StoreReportSource(std::unique_ptr<server::TelemetryReader> reader)
        : m_reader(std::move(reader)) {}

    // Only table number, cid, tid and since are carried into the server's filter.
    bool ForEachRow(const RowFilter& filter, const std::function<bool(const StoredRow&)>& fn,
                    std::string& error) override {
        server::ReportFilter wanted;
        wanted.tableNo = filter.tableNo;
        wanted.cid = filter.cid;
        wanted.tid = filter.tid;
        wanted.since = filter.since;
        std::string why;
        const bool ok = m_reader->ForEachReport(
            wanted,
            [&fn](const server::StoredReport& report) {
                StoredRow row;
                row.id = report.id;
                row.receivedAt = report.row.receivedAt;
                row.tableNo = report.row.tableNo;
                row.cid = report.row.cid;
                row.tid = report.row.tid;
                row.kid = report.row.kid;
                row.idex = report.row.idex;
                row.fields = report.row.fields;
                // Returning fn's answer lets the caller stop the server's iteration early.
                return fn(row);
            },
            why);
        if (!ok) {
            // error is written only on failure, with a prefix naming the store as the cause.
            error = "cannot read the store: " + why;
        }
        return ok;
    }

  private:
    std::unique_ptr<server::TelemetryReader> m_reader;
};

std::unique_ptr<IReportSource> OpenStore(const std::string& location, std::string& error) {
    auto reader = server::TelemetryReader::Open(location, error);
    if (!reader) {
        return nullptr;
    }
    // A store without its tables fails here rather than half-way through.
    std::string why;
    // The probe's callback returns false, so at most one row is read; a failure is reported with
    // the location passed through server::RedactedLocation.
    if (!reader->ForEachReport(
            {.tableNo = 0}, [](const server::StoredReport&) { return false; }, why)) {
        error = server::RedactedLocation(location) + " is not a telemetry store (" + why + ")";
        return nullptr;
    }
    return std::make_unique<StoreReportSource>(std::move(reader));
}

}  // namespace

std::unique_ptr<IReportSource> OpenSqliteReportSource(const std::string& path, std::string& error) {
    // Opening read-only never creates a file, so a mistyped name is an error.
    if (!std::filesystem::is_regular_file(path)) {
        error = "no telemetry store at " + path;
        return nullptr;
    }
    return OpenStore(path, error);
}

std::unique_ptr<IReportSource> OpenReportSource(const std::string& store, std::string& error) {
    if (server::StoreKindOf(store) == server::StoreKind::Postgres) {
        return OpenStore(store, error);
    }
    return OpenSqliteReportSource(store, error);
}

}  // namespace zeph::analysis
