/*
 * Reads the city table INI, rejects it when any [cityinfo] record could not reach the installer
 * intact, and answers the two city services from it. Load and Parse both lead into ParseAt, which
 * keeps the parsed document and checks every record line. Lookup serves both services: it tries
 * the caller's key first, then the "*" line. AnswerCityInfo decodes the binary request, looks up
 * the machine id and encodes the record in code page 936; AnswerCityId wraps the uniqid answer in
 * compact JSON.
 */
#include "tools/server/city_table.h"

#include <json/json.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "base/strings.h"
#include "rules/city_protocol.h"

namespace zeph::server {
namespace {

// Why the installer could not take this record as its city answer, or null.
// Its reader wants more than the header, stops at a NUL and reads code
// page 936.
const char* RecordProblem(std::u16string_view record) {
    if (record.empty()) {
        return "is empty";
    }
    if (record.find(u'\0') != std::u16string_view::npos) {
        return "holds a NUL character";
    }
    // The record makes a round trip through code page 936. A character the code page lacks comes
    // back different, so the inequality catches it at load instead of sending a machine an answer
    // it cannot decode.
    if (CodePageToUtf16(Utf16ToCodePage(record, kCodePageGbk), kCodePageGbk) != record) {
        return "has characters that code page 936 cannot carry";
    }
    return nullptr;
}

}  // namespace

std::optional<CityTable> CityTable::Load(const std::string& hostPath, std::string& error) {
    std::error_code ec;
    // A missing file, or one whose existence cannot be checked, gives an empty table, in which
    // every lookup is nullopt.
    if (!std::filesystem::exists(hostPath, ec)) {
        return CityTable();
    }
    std::ifstream in(hostPath, std::ios::binary);
    if (!in) {
        error = hostPath + ": cannot read the city table";
        return std::nullopt;
    }
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return ParseAt(text, hostPath + ":", error);
}

std::optional<CityTable> CityTable::Parse(std::string_view utf8Text, std::string& error) {
    return ParseAt(utf8Text, "line ", error);
}

std::optional<CityTable> CityTable::ParseAt(std::string_view utf8Text, std::string_view where,
                                            std::string& error) {
    CityTable table;
    table.m_ini = IniDocument::ParseBytes(utf8Text, kCodePageUtf8);
    for (const auto& line : table.m_ini.Lines(u"cityinfo")) {
        // The first bad record ends the parse. Only [cityinfo] values are checked here, because
        // [cityid] values go out as UTF-8 JSON rather than in code page 936.
        if (const char* why = RecordProblem(line.value)) {
            error = std::string(where) + std::to_string(line.number) + ": the city record of '" +
                    U8(line.key) + "' " + why;
            return std::nullopt;
        }
    }
    return table;
}

std::optional<std::string> CityTable::Lookup(std::u16string_view section,
                                             std::string_view key) const {
    // An empty key skips the direct lookup, so it can only ever get the "*" answer.
    if (!key.empty()) {
        if (auto value = m_ini.Find(section, U16(key))) {
            return U8(*value);
        }
    }
    if (auto value = m_ini.Find(section, u"*")) {
        return U8(*value);
    }
    return std::nullopt;
}

std::optional<std::string> CityTable::CityRecord(std::string_view machineId) const {
    return Lookup(u"cityinfo", machineId);
}

std::optional<std::string> CityTable::CityId(std::string_view uniqid) const {
    return Lookup(u"cityid", uniqid);
}

CityReply AnswerCityInfo(const CityTable& table, std::span<const uint8_t> request) {
    CityReply reply;
    reply.contentType = "application/octet-stream";
    const auto machineId = DecodeCityRequest(request);
    if (!machineId) {
        reply.status = 400;
        reply.body = EncodeCityAnswer("1#bad request");
        return reply;
    }
    // Ids are ASCII in practice; anything else cannot be a table key.
    const bool printable = IsValidUtf8(*machineId);
    // A machine id that is not valid UTF-8 is looked up as the empty key. It gets the "*" record,
    // or the unknown-machine answer when there is no "*" line.
    const auto record = table.CityRecord(printable ? *machineId : std::string_view());
    const std::string text = record ? *record : std::string("2#unknown machine");
    reply.body = EncodeCityAnswer(Utf16ToCodePage(U16(text), kCodePageGbk));
    return reply;
}

CityReply AnswerCityId(const CityTable& table, std::string_view uniqid) {
    CityReply reply;
    reply.contentType = "application/json";
    const auto cityId = table.CityId(uniqid);
    Json::Value answer(Json::objectValue);
    // On a miss, both the JSON code and the HTTP status are 404, and data is an empty string.
    answer["code"] = cityId ? 0 : 404;
    answer["data"] = cityId.value_or("");
    Json::StreamWriterBuilder writer;
    writer["indentation"] = "";
    writer["emitUTF8"] = true;
    reply.status = cityId ? 200 : 404;
    reply.body = Json::writeString(writer, answer);
    return reply;
}

}  // namespace zeph::server
