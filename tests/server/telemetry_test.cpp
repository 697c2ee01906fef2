// Telemetry over HTTP: records posted to /c/ land in the store, malformed
// ones in "rejected", and every answer is an envelope the installer judges.
#include <gtest/gtest.h>
#include <httplib.h>

#include "base/crc32.h"
#include "base/strings.h"
#include "report/install_report.h"
#include "report/reply_envelope.h"
#include "report/serialize.h"
#include "report/transport.h"
#include "tests/server/server_test_util.h"
#include "tests/support/temp_dir.h"
#include "tools/server/telemetry_reader.h"
#include "tools/server/telemetry_store.h"

namespace zeph::server {
namespace {

// The 32-character identifier written into every record's public block; the store keeps it as
// UTF-8 in idex.
constexpr char16_t kIdex[] = u"00112233445566778899AABBCCDDEEFF";
constexpr uint32_t kClientTime = 1765450000;

// A record as the installer builds it: the public block, then one block of
// `table` (a status row: three u8 fields).
std::string Record(uint16_t table = 5847, int a = 1, int b = 2, int c = 3) {
    KPublicBlock header;
    header.FillPublicBlock(u"222", u"716", u"1", kIdex, kClientTime);
    KInstallSerialize block;
    block.SetTableNumber(table);
    block.WriteU8(a);
    block.WriteU8(b);
    block.WriteU8(c);
    block.FinishBlock();
    // When BuildRecordBytes fails, the EXPECT marks the test failed and an empty body is posted
    // instead.
    const auto bytes = BuildRecordBytes(header, block);
    EXPECT_TRUE(bytes);
    return bytes ? std::string(bytes->begin(), bytes->end()) : std::string();
}

class TelemetryTest : public ::testing::Test {
  protected:
    // An ASSERT in SetUp ends the test before its body runs when the server cannot start.
    void SetUp() override { ASSERT_TRUE(m_server.Start()); }

    // Posts as the installer does: form content type, the bytes as they are.
    httplib::Result Post(const std::string& body) {
        // Uses a fresh client for each post; the 10 second read timeout bounds a reply that never
        // comes.
        httplib::Client client("127.0.0.1", m_server.Port());
        client.set_read_timeout(10, 0);
        return client.Post("/c/", body, "application/x-www-form-urlencoded");
    }

    zeph::test::TempDir m_dir;
    test::TestServer m_server{m_dir};
};

TEST_F(TelemetryTest, StoresAGoodRecordWithItsColumnsAndAcceptsIt) {
    // Fields 1, 0 and 255 cover both ends of a u8, and the store renders them as the JSON array
    // "[1,0,255]".
    const std::string record = Record(5847, 1, 0, 255);
    auto res = Post(record);
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 200);
    // envelopeValid and accepted are separate: the first says that the reply parsed as an
    // envelope, the second that it reported the record as taken.
    const ReplyVerdict verdict = ReadReplyEnvelope(res->body, kCodePageGbk);
    EXPECT_TRUE(verdict.envelopeValid);
    EXPECT_TRUE(verdict.accepted) << U8(verdict.text);

    const auto rows = test::ReadReports(m_server.Options().db);
    ASSERT_EQ(rows.size(), 1u);
    const ReportRow& row = rows[0].row;
    EXPECT_EQ(row.remote, "127.0.0.1");
    EXPECT_EQ(row.tableNo, 5847);
    EXPECT_EQ(row.cid, 222);
    EXPECT_EQ(row.tid, 716);
    EXPECT_EQ(row.kid, 1);
    EXPECT_EQ(row.idex, U8(kIdex));
    EXPECT_EQ(row.clientTime, kClientTime);
    EXPECT_EQ(row.fields, "[1,0,255]");
    EXPECT_EQ(row.raw, record);
    EXPECT_GT(row.receivedAt, 1700000000);
    EXPECT_TRUE(test::ReadRejected(m_server.Options().db).empty());
}

TEST_F(TelemetryTest, MalformedRecordsLandInRejectedWhileTheServerKeepsServing) {
    const std::string good = Record();
    std::string badCrc = good;
    // XOR with 0x40 flips one bit of byte 12 and keeps the length, so the record keeps its shape
    // and its refusal reason names the CRC, as checked below.
    badCrc[12] = static_cast<char>(badCrc[12] ^ 0x40);
    std::string trailing = good + "x";
    struct Case {
        const char* name;
        std::string body;
    } cases[] = {
        {"empty", ""},
        {"truncated header", good.substr(0, 7)},
        {"truncated block", good.substr(0, good.size() - 1)},
        {"bad CRC", badCrc},
        {"unknown table", Record(1234)},
        {"public block only", Record(4)},
        {"trailing byte", trailing},
        {"not a record at all", std::string(300, '\xff')},
    };
    // Cases are posted in array order and the rejected table is read back in that order, so
    // rejected[3] is the bad CRC case and rejected[4] is the unknown table 1234.
    for (const auto& c : cases) {
        auto res = Post(c.body);
        ASSERT_TRUE(res) << c.name;
        // Refusals still answer 200; the refusal lives inside the envelope, whose text carries
        // result=0.
        EXPECT_EQ(res->status, 200) << c.name;
        const ReplyVerdict verdict = ReadReplyEnvelope(res->body, kCodePageGbk);
        EXPECT_TRUE(verdict.envelopeValid) << c.name;
        EXPECT_FALSE(verdict.accepted) << c.name;
        EXPECT_TRUE(verdict.text.find(u"result=0") != std::u16string::npos) << c.name;
    }
    // A good record posted after all eight refusals is still accepted, so none of them stopped the
    // server.
    auto after = Post(good);
    ASSERT_TRUE(after);
    EXPECT_TRUE(ReadReplyEnvelope(after->body, kCodePageGbk).accepted);

    const auto rejected = test::ReadRejected(m_server.Options().db);
    ASSERT_EQ(rejected.size(), std::size(cases));
    for (size_t i = 0; i < rejected.size(); ++i) {
        EXPECT_EQ(rejected[i].row.raw, cases[i].body) << cases[i].name;
        EXPECT_FALSE(rejected[i].row.reason.empty()) << cases[i].name;
        EXPECT_EQ(rejected[i].row.remote, "127.0.0.1");
    }
    EXPECT_NE(rejected[3].row.reason.find("CRC"), std::string::npos) << rejected[3].row.reason;
    EXPECT_NE(rejected[4].row.reason.find("1234"), std::string::npos) << rejected[4].row.reason;
    EXPECT_EQ(test::ReadReports(m_server.Options().db).size(), 1u);

    // The access log says why each was refused.
    const auto log = m_server.WaitForLogLines(std::size(cases) + 1);
    // WaitForLogLines(9) waits for one access log line per request, eight refused and one
    // accepted; only refused lines carry a note, so exactly eight are expected.
    size_t notes = 0;
    for (const auto& line : log) {
        notes += line.find(" note=\"") != std::string::npos ? 1 : 0;
    }
    EXPECT_EQ(notes, std::size(cases));
}

// The installer's own transport and reply judgement against the server.
TEST_F(TelemetryTest, TheInstallersTransportSeesItsRecordAccepted) {
    const std::string url = "http://127.0.0.1:" + std::to_string(m_server.Port()) + "/c/";
    const std::string record = Record(5847, 9, 9, 9);
    // PostRecordTo takes the URL as UTF-16 and the record as a byte pointer and length, and
    // returns the raw reply body for the installer's own judgement.
    const std::string reply =
        PostRecordTo(U16(url), reinterpret_cast<const uint8_t*>(record.data()), record.size());
    const ReplyVerdict verdict = ReadReplyEnvelope(reply, kCodePageGbk);
    EXPECT_TRUE(verdict.accepted) << reply.size() << " reply bytes";
    // ReplyTextAccepts judges the decoded text alone, a second check beside verdict.accepted.
    EXPECT_TRUE(ReplyTextAccepts(verdict.text));
    ASSERT_EQ(test::ReadReports(m_server.Options().db).size(), 1u);
    EXPECT_EQ(test::ReadReports(m_server.Options().db)[0].row.fields, "[9,9,9]");
}

}  // namespace
}  // namespace zeph::server
