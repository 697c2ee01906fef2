// How "zephctl records" prints the telemetry store: one JSON object per
// line, or CSV (RFC 4180) with a header line. The fields column stays the
// JSON array it is stored as; the record bytes are Base64.
#pragma once

#include <string>

#include "tools/server/telemetry_rows.h"

namespace zeph::server {

std::string ReportToJsonLine(const StoredReport& report);
std::string RejectedToJsonLine(const StoredRejected& rejected);

std::string ReportCsvHeader();
std::string ReportToCsvLine(const StoredReport& report);
std::string RejectedCsvHeader();
std::string RejectedToCsvLine(const StoredRejected& rejected);

// One CSV field, quoted when it holds a comma, a quote or a line break.
std::string CsvField(const std::string& text);

}  // namespace zeph::server
