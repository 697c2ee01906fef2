/*
 * Turns one posted record into a row of the telemetry store and the reply for it. A record the
 * decoder accepts becomes a ReportRow built from its public block columns and field values; one it
 * refuses becomes a RejectedRow with the reason. Both rows keep the posted bytes. The body says
 * result=1 only when a report row was stored, so a refused record gets result=0 even when its
 * rejected row is stored, and status 503 marks a failed Store on either path.
 */
#include "tools/server/telemetry.h"

#include "report/record_decoder.h"
#include "report/reply_envelope.h"

namespace zeph::server {

TelemetryReply IngestRecord(TelemetryStore& store, std::string_view body, std::string remote,
                            int64_t receivedAt) {
    TelemetryReply reply;
    const DecodeResult decoded = DecodeRecord(body);
    if (decoded.Ok()) {
        const PublicColumns columns = PublicBlockColumns(decoded.record);
        ReportRow row;
        row.receivedAt = receivedAt;
        row.remote = std::move(remote);
        row.tableNo = columns.tableNumber;
        row.cid = columns.cid;
        row.tid = columns.tid;
        row.kid = columns.kid;
        row.idex = columns.idex;
        row.clientTime = columns.clientTime;
        row.fields = FieldsJsonArray(decoded.record);
        row.raw = std::string(body);
        reply.stored = store.Store(std::move(row));
        if (!reply.stored) {
            reply.reason = "not stored: " + store.LastError();
        }
    } else {
        // An empty decoder reason is replaced by a fixed text, so neither the reply nor the
        // rejected row carries an empty reason.
        reply.reason = decoded.reason.empty() ? std::string("malformed record") : decoded.reason;
        RejectedRow row;
        row.receivedAt = receivedAt;
        row.remote = std::move(remote);
        row.reason = reply.reason;
        row.raw = std::string(body);
        if (!store.Store(std::move(row))) {
            reply.reason += "; not stored: " + store.LastError();
            reply.status = 503;
        }
    }
    if (!reply.stored && decoded.Ok()) {
        reply.status = 503;
    }
    // The two answers never change: made once.
    static const std::string accepted = MakeReplyEnvelope("[common]\r\nresult=1\r\n");
    static const std::string refused = MakeReplyEnvelope("[common]\r\nresult=0\r\n");
    reply.body = reply.stored ? accepted : refused;
    return reply;
}

}  // namespace zeph::server
