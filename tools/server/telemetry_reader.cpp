/*
 * Chooses the reader's database from the location's form: a location StoreKindOf classifies as
 * PostgreSQL opens a PostgreSQL reader, any other opens an SQLite reader, with `error` passed
 * through.
 */
#include "tools/server/telemetry_reader.h"

#include "tools/server/postgres_store.h"
#include "tools/server/sqlite_store.h"
#include "tools/server/store_location.h"

namespace zeph::server {

std::unique_ptr<TelemetryReader> TelemetryReader::Open(const std::string& location,
                                                       std::string& error) {
    return StoreKindOf(location) == StoreKind::Postgres ? OpenPostgresReader(location, error)
                                                        : OpenSqliteReader(location, error);
}

}  // namespace zeph::server
