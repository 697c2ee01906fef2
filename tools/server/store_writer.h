// The write side of one database behind the telemetry store: commits a
// batch of rows in one transaction. The store's writer thread is its only
// caller (one thread at a time).
#pragma once

#include <span>
#include <string>
#include <vector>

#include "tools/server/telemetry_rows.h"

namespace zeph::server {

class StoreWriter {
  public:
    virtual ~StoreWriter() = default;

    // Inserts `rows` in one transaction, in their order; `ok[i]` tells
    // whether row i is stored. False with `error` set when any is not. A
    // batch whose outcome is unknown (the connection broke during the
    // commit) counts as not stored and is never tried again: a row must not
    // land twice.
    virtual bool Commit(std::span<const TelemetryRow> rows, std::vector<bool>& ok,
                        std::string& error) = 0;
};

}  // namespace zeph::server
