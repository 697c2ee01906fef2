// The telemetry store in a PostgreSQL database (libpq), which any number of
// serve processes may share: the same "reports" and "rejected" tables as the
// SQLite store, ids from identity columns, "raw" as bytea. The schema is
// created on first use under an advisory lock (two processes starting at
// once do not collide) and versioned in the table "zeph_schema"; a newer
// version than this program knows is refused. A batch is one INSERT of
// arrays, prepared once per connection: one round trip per commit.
#pragma once

#include <memory>
#include <string>

#include "tools/server/store_writer.h"
#include "tools/server/telemetry_reader.h"

namespace zeph::server {

// Connects, creates the schema when missing; nullptr with `error` set (the
// location's password never appears in it).
std::unique_ptr<StoreWriter> OpenPostgresWriter(const std::string& uri, std::string& error);

// Connects to an existing store; nullptr with `error` set.
std::unique_ptr<TelemetryReader> OpenPostgresReader(const std::string& uri, std::string& error);

}  // namespace zeph::server
