// Where the telemetry store lives: "postgresql://…" (or "postgres://…") is a
// PostgreSQL database, anything else the path of an SQLite file.
#pragma once

#include <string>
#include <string_view>

namespace zeph::server {

enum class StoreKind { Sqlite, Postgres };

StoreKind StoreKindOf(std::string_view location);

// The location fit for messages and logs: a URI's password, in its user
// part or its "password" parameter, becomes "***".
std::string RedactedLocation(std::string_view location);

}  // namespace zeph::server
