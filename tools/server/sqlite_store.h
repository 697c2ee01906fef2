// The telemetry store in one SQLite file, the embedded default: WAL mode,
// synchronous=NORMAL, prepared statements, the schema version in
// "PRAGMA user_version". The write-ahead log is checkpointed on a thread and
// connection of its own, so that no commit waits for its disk syncs.
#pragma once

#include <memory>
#include <string>

#include "tools/server/store_writer.h"
#include "tools/server/telemetry_reader.h"

namespace zeph::server {

// Opens or creates the file and its tables; nullptr with `error` set.
std::unique_ptr<StoreWriter> OpenSqliteWriter(const std::string& hostPath, std::string& error);

// Opens an existing file read-only; nullptr with `error` set.
std::unique_ptr<TelemetryReader> OpenSqliteReader(const std::string& hostPath, std::string& error);

}  // namespace zeph::server
