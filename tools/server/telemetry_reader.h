// Read access to the telemetry store for the operator's tools ("zephctl
// records" and whatever else reports on it): the same rows from an SQLite
// file or a PostgreSQL database, chosen by the location's form.
//
//   auto reader = TelemetryReader::Open("telemetry.sqlite", error);
//   auto reader = TelemetryReader::Open("postgresql://host/zeph", error);
//   reader->ForEachReport({.tableNo = 7988}, [](const StoredReport& r) { ...; return true; },
//   error);
//
// A reader may run while serve processes write; it sees what was committed
// when each walk began. One thread at a time per reader.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "tools/server/telemetry_rows.h"

namespace zeph::server {

class TelemetryReader {
  public:
    // nullptr with `error` set (one line, without a password) when the store
    // cannot be opened. A reader never creates a store.
    static std::unique_ptr<TelemetryReader> Open(const std::string& location, std::string& error);
    virtual ~TelemetryReader() = default;

    // The callbacks see rows in id order; returning false stops the walk.
    // False with `error` set when the store fails.
    virtual bool ForEachReport(const ReportFilter& filter,
                               const std::function<bool(const StoredReport&)>& fn,
                               std::string& error) = 0;
    virtual bool ForEachRejected(const std::function<bool(const StoredRejected&)>& fn,
                                 std::string& error) = 0;
};

}  // namespace zeph::server
