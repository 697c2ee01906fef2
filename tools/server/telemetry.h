// Telemetry ingestion: one posted record is decoded with the reporting
// decoder and stored in "reports", or stored in "rejected" with the reason;
// the answer is the reply envelope the installer judges ("[common]" with
// "result=1" when stored, "result=0" otherwise).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "tools/server/telemetry_store.h"

namespace zeph::server {

struct TelemetryReply {
    int status = 200;  // 200, or 503 when the store failed
    std::string body;  // the reply envelope
    bool stored = false;
    std::string reason;  // why the record was rejected or not stored
};

TelemetryReply IngestRecord(TelemetryStore& store, std::string_view body, std::string remote,
                            int64_t receivedAt);

}  // namespace zeph::server
