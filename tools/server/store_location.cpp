#include "tools/server/store_location.h"

namespace zeph::server {

StoreKind StoreKindOf(std::string_view location) {
    return location.starts_with("postgresql://") || location.starts_with("postgres://")
               ? StoreKind::Postgres
               : StoreKind::Sqlite;
}

std::string RedactedLocation(std::string_view location) {
    std::string text(location);
    if (StoreKindOf(location) != StoreKind::Postgres) {
        return text;
    }
    // postgresql://user:password@host/...
    const size_t authority = text.find("://") + 3;
    const size_t end = text.find_first_of("/?", authority);
    const size_t at = text.rfind('@', end == std::string::npos ? text.size() : end);
    if (at != std::string::npos && at >= authority) {
        const size_t colon = text.find(':', authority);
        if (colon != std::string::npos && colon < at) {
            text.replace(colon + 1, at - colon - 1, "***");
        }
    }
    // ...?password=secret&...
    for (size_t pos = text.find('?'); pos != std::string::npos; pos = text.find('&', pos + 1)) {
        const size_t key = pos + 1;
        if (text.compare(key, 9, "password=") == 0) {
            const size_t value = key + 9;
            const size_t stop = text.find('&', value);
            text.replace(value, (stop == std::string::npos ? text.size() : stop) - value, "***");
        }
    }
    return text;
}

}  // namespace zeph::server
