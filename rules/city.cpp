#include "rules/city.h"

#include <json/json.h>

#include <algorithm>
#include <memory>
#include <mutex>

#include "base/json.h"
#include "base/strings.h"
#include "net/endpoints.h"
#include "net/http_request.h"
#include "platform/machine/clock.h"
#include "rules/ansi_text.h"
#include "rules/city_protocol.h"
#include "rules/json_text.h"
#include "rules/machine_identity.h"

namespace zeph {
namespace {

std::mutex g_cityMutex;
std::u16string g_cityRecord;

}  // namespace

bool CityRecord(std::u16string& record, const CityLookupLimits& limits) {
    const CityRequest request = EncodeCityRequest(WideToAnsi(GetPartnerMachineId()));
    const net::Endpoints& endpoints = net::GetEndpoints();
    const std::u16string* hosts[] = {&endpoints.city1, &endpoints.city2, &endpoints.city3};
    const auto urls = net::CityInfoUrls();
    auto clock = limits.clockMs != nullptr ? limits.clockMs : &platform::GetTickCount64;
    const uint64_t deadline = clock() + static_cast<uint64_t>(limits.lookupSeconds) * 1000;
    std::string answer;
    for (size_t i = 0; i < urls.size() && answer.empty(); ++i) {
        if (hosts[i]->empty()) {
            continue;  // no server configured there
        }
        const uint64_t now = clock();
        if (now >= deadline) {
            break;
        }
        // Whole seconds, as libcurl counts them; never more than is left.
        const long left = static_cast<long>((deadline - now + 999) / 1000);
        const long limit = std::min(limits.requestSeconds, left);
        // An error page is not the service's answer: the next one is asked.
        if (net::HttpPostBytes(urls[i], request.data(), request.size(), answer, limit) != 200) {
            answer.clear();
        }
    }
    if (answer.empty()) {
        return false;
    }
    auto decoded = CityRecordFromAnswer(answer);
    if (!decoded) {
        return false;
    }
    record = std::move(*decoded);
    return true;
}

std::optional<std::u16string> CityRecordFromAnswer(std::string_view answer) {
    const auto text = DecodeCityAnswer(answer);
    if (!text || text->starts_with("1#") || text->starts_with("2#")) {
        return std::nullopt;
    }
    return AnsiToWide(*text);
}

std::u16string CityIdOfRecord(std::u16string_view record) {
    cf::BkJson::Document document;
    if (record.empty() || !document.Parse(record) || !document.HasMember(u"cityid")) {
        return {};
    }
    return document.Member(u"cityid").AsString().value_or(u"");
}

std::u16string CityIdFromReply(std::string_view reply) {
    Json::Value root;
    if (!ParseJsonText(reply, root) || !root.isObject()) {
        return {};
    }
    const Json::Value& data = root["data"];
    return data.isString() ? Utf8ToUtf16(data.asString()) : std::u16string();
}

std::u16string CachedCityRecord() {
    std::lock_guard lock(g_cityMutex);
    if (g_cityRecord.empty()) {
        std::u16string record;
        if (CityRecord(record)) {
            g_cityRecord = std::move(record);
        }
    }
    return g_cityRecord;
}

void ResetCityRecordCache() {
    std::lock_guard lock(g_cityMutex);
    g_cityRecord.clear();
}

void LookupCityId(std::u16string& cityId) {
    cityId.clear();
    if (net::GetEndpoints().cityid.empty()) {
        return;
    }
    UserRecord user;
    ReadUserRecord(user);
    const std::vector<std::string> headers = {
        "uniqid: " + WideToAnsi(user.uid),
        "Content-Type: text/plain",
        "from: zeph",
        "version: 1",
        "lnt: 0",
        "lat: 0",
    };
    std::string reply;
    if (net::HttpPostEmpty(net::CityIdUrl(), headers, reply) != 200 || reply.empty()) {
        return;
    }
    cityId = CityIdFromReply(reply);
}

}  // namespace zeph
