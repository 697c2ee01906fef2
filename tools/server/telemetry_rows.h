// The rows of the telemetry store, as the channel server writes them and the
// operator's tools read them back, whichever database holds them:
//
//   reports   id, received_at, remote, table_no, cid, tid, kid, idex,
//             client_time, fields, raw
//   rejected  id, received_at, remote, reason, raw
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>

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

// A row on its way into the store, either kind.
using TelemetryRow = std::variant<ReportRow, RejectedRow>;

// A row read back, either kind.
struct StoredReport {
    int64_t id = 0;
    ReportRow row;
};
struct StoredRejected {
    int64_t id = 0;
    RejectedRow row;
};

// Which reports a reader walks; unset members match everything.
struct ReportFilter {
    std::optional<int32_t> tableNo;
    std::optional<int32_t> cid;
    std::optional<int32_t> tid;
    std::optional<int64_t> since;  // received_at at or after, seconds since 1970
};

}  // namespace zeph::server
