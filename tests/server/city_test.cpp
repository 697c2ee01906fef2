/*
 * Checks the city lookups against a small table. A machine's record is encoded as the installer
 * reads it and must decode with a matching checksum, bad request bodies get status 400 and a coded
 * error answer, and the city id lookup answers JSON. It also checks that parsing refuses, by line
 * number, any record the installer could not read back.
 */
#include <gtest/gtest.h>
#include <json/json.h>

#include <memory>

#include "base/strings.h"
#include "rules/city_protocol.h"
#include "tests/support/temp_dir.h"
#include "tools/server/city_table.h"

namespace zeph::server {
namespace {

// Under [cityinfo] the keys are machine ids, with '*' for any other machine; under [cityid] they
// are user ids.
const char kTable[] =
    "[cityinfo]\n"
    "0123456789abcdef = {\"cityid\":\"110100\",\"city\":\"北京\"}\n"
    "BLOCKEDMACHINE01 = 2#blocked\n"
    "* = {\"cityid\":\"310100\",\"city\":\"上海\"}\n"
    "[cityid]\n"
    "user-1 = 440300\n";

// On a parse error the failure is recorded and an empty table is returned, so the test goes on.
CityTable Table(std::string_view text) {
    std::string error;
    auto table = CityTable::Parse(text, error);
    EXPECT_TRUE(table) << error;
    return table.value_or(CityTable());
}

// Runs a machine id through the whole exchange: encode, answer, decode. An answer whose checksum
// fails becomes "" after a recorded failure.
std::string Answer(const CityTable& table, std::string_view machineId) {
    const CityRequest request = EncodeCityRequest(machineId);
    const CityReply reply = AnswerCityInfo(table, request);
    EXPECT_EQ(reply.status, 200);
    const auto text = DecodeCityAnswer(reply.body);
    EXPECT_TRUE(text) << "the answer's checksum does not match";
    return text.value_or("");
}

TEST(CityInfo, AnswersTheMachinesRecordInTheInstallersCodePage) {
    // The first lookup asks with upper-case letters and a suffix, and still expects the record of
    // key 0123456789abcdef.
    const CityTable table = Table(kTable);
    // The installer reads the answer as code page 936 text.
    EXPECT_EQ(CodePageToUtf16(Answer(table, "0123456789ABCDEF-and-more"), kCodePageGbk),
              u"{\"cityid\":\"110100\",\"city\":\"北京\"}");
    EXPECT_EQ(CodePageToUtf16(Answer(table, "someone-else"), kCodePageGbk),
              u"{\"cityid\":\"310100\",\"city\":\"上海\"}");
    // A value that is not JSON is passed through as it stands.
    EXPECT_EQ(Answer(table, "BLOCKEDMACHINE01"), "2#blocked");
    // With no '*' record, an unknown machine gets the "2#unknown machine" answer.
    EXPECT_EQ(Answer(Table(""), "0123456789ABCDEF"), "2#unknown machine");
}

// A record the installer could not read back refuses the table, naming the
// line, so that no machine ever gets an answer that does not decode.
TEST(CityTable, RefusesRecordsTheInstallerCannotRead) {
    using namespace std::string_literals;
    // The text is a std::string and the NUL case uses the s suffix, so its embedded NUL byte stays
    // in the text.
    struct Case {
        std::string text;
        std::string error;  // "" when the table is accepted
    } cases[] = {
        {"[cityinfo]\n0123456789ABCDEF=\n",
         "line 2: the city record of '0123456789ABCDEF' is empty"},
        {"[cityinfo]\n; note\n* = \"\"\n", "line 3: the city record of '*' is empty"},
        {"[cityinfo]\nA=x\nB={\"c\":\0\"1\"}\n"s,
         "line 3: the city record of 'B' holds a NUL character"},
        {"[cityinfo]\nA={\"city\":\"\xF0\x9F\x99\x82\"}\n",
         "line 2: the city record of 'A' has characters that code page 936 cannot carry"},
        // Not UTF-8: the bytes that do not decode cannot be sent either.
        {"[cityinfo]\nA={\"city\":\"\xFF\"}\n",
         "line 2: the city record of 'A' has characters that code page 936 cannot carry"},
        // Only the records are the installer's to read.
        {"[cityinfo]\nA={\"city\":\"北京\"}\n[cityid]\n*=\n[other]\nB=\n", ""},
    };
    for (const auto& c : cases) {
        std::string error;
        const auto table = CityTable::Parse(c.text, error);
        EXPECT_EQ(table.has_value(), c.error.empty()) << c.text;
        EXPECT_EQ(error, c.error) << c.text;
    }

    zeph::test::TempDir dir;
    const auto file = dir.Write("city.ini", "[cityinfo]\n0123456789ABCDEF=\n");
    std::string error;
    EXPECT_FALSE(CityTable::Load(file.string(), error));
    EXPECT_EQ(error, file.string() + ":2: the city record of '0123456789ABCDEF' is empty");
}

TEST(CityInfo, BadRequestsGetTheErrorAnswer) {
    const CityTable table = Table(kTable);
    CityRequest request = EncodeCityRequest("0123456789ABCDEF");
    // Flipping one bit of byte 10 and setting byte 0 to 27 give two altered requests. Together
    // with an empty body, one byte short and one zero byte too many, each must be refused.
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
        // The error answer is encoded like any other, so it too decodes with a matching checksum.
        EXPECT_EQ(DecodeCityAnswer(reply.body).value_or(""), "1#bad request");
    }
}

TEST(CityId, AnswersJsonWithData) {
    const CityTable table = Table(kTable);
    auto parse = [](const std::string& body) {
        Json::Value value;
        std::string errors;
        std::unique_ptr<Json::CharReader> reader(Json::CharReaderBuilder().newCharReader());
        EXPECT_TRUE(reader->parse(body.data(), body.data() + body.size(), &value, &errors)) << body;
        return value;
    };
    // Upper-case "USER-1" finds "user-1", and code 0 goes with a found id.
    CityReply known = AnswerCityId(table, "USER-1");
    EXPECT_EQ(known.status, 200);
    EXPECT_EQ(parse(known.body)["data"].asString(), "440300");
    EXPECT_EQ(parse(known.body)["code"].asInt(), 0);

    CityReply unknown = AnswerCityId(table, "user-2");
    EXPECT_EQ(unknown.status, 404);
    EXPECT_EQ(parse(unknown.body)["data"].asString(), "");

    // A '*' entry answers any id, even an empty one.
    const CityTable withDefault = Table("[cityid]\n*=310100\n");
    EXPECT_EQ(parse(AnswerCityId(withDefault, "").body)["data"].asString(), "310100");
}

}  // namespace
}  // namespace zeph::server
