#include "tools/server/records_format.h"

#include <json/json.h>

#include <memory>
#include <sstream>

#include "base/base64.h"
#include "rules/json_text.h"

namespace zeph::server {
namespace {

std::string WriteCompact(const Json::Value& value) {
    Json::StreamWriterBuilder builder;
    builder["indentation"] = "";
    builder["emitUTF8"] = true;
    return Json::writeString(builder, value);
}

// The stored fields array, or the text itself when it is not JSON.
Json::Value FieldsValue(const std::string& text) {
    Json::Value value;
    if (ParseJsonText(text, value)) {
        return value;
    }
    return Json::Value(text);
}

}  // namespace

std::string ReportToJsonLine(const StoredReport& report) {
    const ReportRow& r = report.row;
    Json::Value o(Json::objectValue);
    o["id"] = Json::Int64(report.id);
    o["received_at"] = Json::Int64(r.receivedAt);
    o["remote"] = r.remote;
    o["table_no"] = r.tableNo;
    o["cid"] = r.cid;
    o["tid"] = r.tid;
    o["kid"] = r.kid;
    o["idex"] = r.idex;
    o["client_time"] = Json::Int64(r.clientTime);
    o["fields"] = FieldsValue(r.fields);
    o["raw"] = Base64Encode(r.raw);
    return WriteCompact(o);
}

std::string RejectedToJsonLine(const StoredRejected& rejected) {
    const RejectedRow& r = rejected.row;
    Json::Value o(Json::objectValue);
    o["id"] = Json::Int64(rejected.id);
    o["received_at"] = Json::Int64(r.receivedAt);
    o["remote"] = r.remote;
    o["reason"] = r.reason;
    o["raw"] = Base64Encode(r.raw);
    return WriteCompact(o);
}

std::string CsvField(const std::string& text) {
    if (text.find_first_of(",\"\r\n") == std::string::npos) {
        return text;
    }
    std::string out = "\"";
    for (const char c : text) {
        if (c == '"') {
            out += '"';
        }
        out += c;
    }
    out += '"';
    return out;
}

std::string ReportCsvHeader() {
    return "id,received_at,remote,table_no,cid,tid,kid,idex,client_time,fields,raw";
}

std::string ReportToCsvLine(const StoredReport& report) {
    const ReportRow& r = report.row;
    std::ostringstream out;
    out << report.id << ',' << r.receivedAt << ',' << CsvField(r.remote) << ',' << r.tableNo << ','
        << r.cid << ',' << r.tid << ',' << r.kid << ',' << CsvField(r.idex) << ',' << r.clientTime
        << ',' << CsvField(r.fields) << ',' << Base64Encode(r.raw);
    return out.str();
}

std::string RejectedCsvHeader() {
    return "id,received_at,remote,reason,raw";
}

std::string RejectedToCsvLine(const StoredRejected& rejected) {
    const RejectedRow& r = rejected.row;
    std::ostringstream out;
    out << rejected.id << ',' << r.receivedAt << ',' << CsvField(r.remote) << ','
        << CsvField(r.reason) << ',' << Base64Encode(r.raw);
    return out.str();
}

}  // namespace zeph::server
