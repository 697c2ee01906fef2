#include <gtest/gtest.h>
#include <json/json.h>

#include <memory>

#include "base/strings.h"
#include "rules/city_protocol.h"
#include "tools/server/city_table.h"

namespace zeph::server {
namespace {

const char kTable[] =
    "[cityinfo]\n"
    "0123456789abcdef = {\"cityid\":\"110100\",\"city\":\"北京\"}\n"
    "BLOCKEDMACHINE01 = 2#blocked\n"
    "* = {\"cityid\":\"310100\",\"city\":\"上海\"}\n"
    "[cityid]\n"
    "user-1 = 440300\n";

std::string Answer(const CityTable& table, std::string_view machineId) {
    const CityRequest request = EncodeCityRequest(machineId);
    const CityReply reply = AnswerCityInfo(table, request);
    EXPECT_EQ(reply.status, 200);
    const auto text = DecodeCityAnswer(reply.body);
    EXPECT_TRUE(text) << "the answer's checksum does not match";
    return text.value_or("");
}

TEST(CityInfo, AnswersTheMachinesRecordInTheInstallersCodePage) {
    const CityTable table = CityTable::Parse(kTable);
    // The installer reads the answer as code page 936 text.
    EXPECT_EQ(CodePageToUtf16(Answer(table, "0123456789ABCDEF-and-more"), kCodePageGbk),
              u"{\"cityid\":\"110100\",\"city\":\"北京\"}");
    EXPECT_EQ(CodePageToUtf16(Answer(table, "someone-else"), kCodePageGbk),
              u"{\"cityid\":\"310100\",\"city\":\"上海\"}");
    EXPECT_EQ(Answer(table, "BLOCKEDMACHINE01"), "2#blocked");
    EXPECT_EQ(Answer(CityTable::Parse(""), "0123456789ABCDEF"), "2#unknown machine");
}

TEST(CityInfo, BadRequestsGetTheErrorAnswer) {
    const CityTable table = CityTable::Parse(kTable);
    CityRequest request = EncodeCityRequest("0123456789ABCDEF");
    CityRequest badCrc = request;
    badCrc[10] ^= 0x01;
    CityRequest badLength = request;
    badLength[0] = 27;
    const std::vector<std::vector<uint8_t>> bad = {
        {},
        std::vector<uint8_t>(request.begin(), request.end() - 1),
        std::vector<uint8_t>(badCrc.begin(), badCrc.end()),
        std::vector<uint8_t>(badLength.begin(), badLength.end()),
        [&] {
            std::vector<uint8_t> longer(request.begin(), request.end());
            longer.push_back(0);
            return longer;
        }(),
    };
    for (const auto& body : bad) {
        const CityReply reply = AnswerCityInfo(table, body);
        EXPECT_EQ(reply.status, 400) << body.size() << " bytes";
        EXPECT_EQ(DecodeCityAnswer(reply.body).value_or(""), "1#bad request");
    }
}

TEST(CityId, AnswersJsonWithData) {
    const CityTable table = CityTable::Parse(kTable);
    auto parse = [](const std::string& body) {
        Json::Value value;
        std::string errors;
        std::unique_ptr<Json::CharReader> reader(Json::CharReaderBuilder().newCharReader());
        EXPECT_TRUE(reader->parse(body.data(), body.data() + body.size(), &value, &errors)) << body;
        return value;
    };
    CityReply known = AnswerCityId(table, "USER-1");
    EXPECT_EQ(known.status, 200);
    EXPECT_EQ(parse(known.body)["data"].asString(), "440300");
    EXPECT_EQ(parse(known.body)["code"].asInt(), 0);

    CityReply unknown = AnswerCityId(table, "user-2");
    EXPECT_EQ(unknown.status, 404);
    EXPECT_EQ(parse(unknown.body)["data"].asString(), "");

    const CityTable withDefault = CityTable::Parse("[cityid]\n*=310100\n");
    EXPECT_EQ(parse(AnswerCityId(withDefault, "").body)["data"].asString(), "310100");
}

}  // namespace
}  // namespace zeph::server
