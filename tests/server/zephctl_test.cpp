// The commands as operators run them: zephctl serve as a child process
// stopped by a signal, then zephctl records and zephctl endpoints.
#include <gtest/gtest.h>
#include <httplib.h>
#include <json/json.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <map>
#include <memory>
#include <sstream>
#include <thread>

#include "base/strings.h"
#include "net/endpoints.h"
#include "report/install_report.h"
#include "report/reply_envelope.h"
#include "report/serialize.h"
#include "rules/signed_document.h"
#include "tests/server/child_process.h"
#include "tests/server/server_test_util.h"
#include "tests/support/temp_dir.h"
#include "tools/server/telemetry_reader.h"

namespace zeph::server {
namespace {

namespace fs = std::filesystem;
using test::Child;
using test::CommandRun;
using test::Lines;
using test::RunZephctl;
using test::StatusRecord;
using test::Wait;

// A parse failure marks the test failed and shows the text; the value is returned either way.
Json::Value ParseJson(const std::string& text) {
    Json::Value value;
    std::string errors;
    std::unique_ptr<Json::CharReader> reader(Json::CharReaderBuilder().newCharReader());
    EXPECT_TRUE(reader->parse(text.data(), text.data() + text.size(), &value, &errors)) << text;
    return value;
}

class ZephctlTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The config template carries a {server} placeholder that serve replaces with its own
        // address, as the first test checks; the picture is served as stored.
        m_dir.Write("channel/seminstall/222/716.xml", "<root>{server}</root>");
        m_dir.Write("channel/sem/installer/716.png", "picture");
    }

    // Starts zephctl serve and waits for its port file.
    Child StartServer(const std::vector<std::string>& extra = {}) {
        // Port 0 lets the system pick a free port, which serve writes to the port file; the access
        // log goes into the temp directory so that tests can count its lines.
        std::vector<std::string> args = {"serve",
                                         "--root",
                                         (m_dir.Path() / "channel").string(),
                                         "--listen",
                                         "127.0.0.1:0",
                                         "--db",
                                         Db(),
                                         "--key",
                                         test::SampleKeyPath(true),
                                         "--port-file",
                                         PortFile(),
                                         "--access-log",
                                         (m_dir.Path() / "access.log").string()};
        args.insert(args.end(), extra.begin(), extra.end());
        // The zephctl binary goes in front as the program to run.
        args.insert(args.begin(), test::Zephctl());
        const Child child = test::Spawn(args, m_dir.Path());
        // Polls every 20 ms for up to 60 seconds; if the port file never holds a number, atoi
        // yields 0 and the check below fails with the child's stderr.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!fs::exists(PortFile()) && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        m_port = std::atoi(zeph::test::ReadFile(PortFile()).c_str());
        EXPECT_GT(m_port, 0) << zeph::test::ReadFile(child.err);
        return child;
    }

    std::string Db() const { return (m_dir.Path() / "telemetry.sqlite").string(); }
    std::string PortFile() const { return (m_dir.Path() / "port").string(); }

    zeph::test::TempDir m_dir;
    int m_port = 0;
};

TEST_F(ZephctlTest, ServeRunsUntilASignalThenRecordsShowsWhatCame) {
    for (const int signal : {SIGTERM, SIGINT}) {
        // Removing the port file first keeps the second run from reading the port that the first
        // run wrote.
        fs::remove(PortFile());
        const Child child = StartServer();
        httplib::Client client("127.0.0.1", m_port);
        client.set_read_timeout(10, 0);
        auto config = client.Get("/seminstall/222/716.xml?time=1");
        ASSERT_TRUE(config);
        // The served config must decode with the sample key from SampleKeyPath(false) and show
        // {server} replaced by this run's address.
        EXPECT_EQ(DecodeConfigBody(config->body, *RsaKey::FromPemFile(test::SampleKeyPath(false))),
                  "<root>http://127.0.0.1:" + std::to_string(m_port) + "</root>");
        auto picture = client.Get("/sem/installer/716.png");
        ASSERT_TRUE(picture);
        EXPECT_EQ(picture->body, "picture");
        // Each run sends one valid status record and one junk body, so the two runs leave two
        // reports and two rejected rows.
        ASSERT_TRUE(client.Post("/c/", StatusRecord(), "application/x-www-form-urlencoded"));
        ASSERT_TRUE(client.Post("/c/", "junk", "application/x-www-form-urlencoded"));

        ASSERT_EQ(kill(child.pid, signal), 0);
        // Both SIGTERM and SIGINT must end serve with exit status 0 and exactly three lines on
        // stdout.
        EXPECT_EQ(Wait(child), 0) << zeph::test::ReadFile(child.err);
        const auto out = Lines(zeph::test::ReadFile(child.out));
        ASSERT_EQ(out.size(), 3u) << zeph::test::ReadFile(child.out);
        EXPECT_EQ(out[0], "listening on 127.0.0.1:" + std::to_string(m_port));
        EXPECT_EQ(out[1], "stopping (signal " + std::to_string(signal) + ")");
        EXPECT_EQ(out[2], "stopped");
    }
    // Two runs, four requests each, appended to one access log.
    const auto log = Lines(zeph::test::ReadFile(m_dir.Path() / "access.log"));
    // Config, picture and two posts per run; serve appends to the log on restart rather than
    // truncating it.
    EXPECT_EQ(log.size(), 8u);

    // Without --format, records writes one JSON object per line.
    const CommandRun jsonl = RunZephctl({"records", "--db", Db()}, m_dir.Path());
    ASSERT_EQ(jsonl.code, 0) << jsonl.err;
    const auto reports = Lines(jsonl.out);
    ASSERT_EQ(reports.size(), 2u);
    const Json::Value first = ParseJson(reports[0]);
    EXPECT_EQ(first["table_no"].asInt(), 5847);
    EXPECT_EQ(first["cid"].asInt(), 222);
    EXPECT_EQ(first["tid"].asInt(), 716);
    EXPECT_EQ(first["kid"].asInt(), 1);
    EXPECT_EQ(first["idex"].asString(), "00112233445566778899AABBCCDDEEFF");
    EXPECT_EQ(first["client_time"].asInt64(), 1765450000);
    // fields comes out as a JSON array, not as a string.
    EXPECT_EQ(first["fields"], ParseJson("[1,2,3]"));
    EXPECT_EQ(first["remote"].asString(), "127.0.0.1");

    const CommandRun csv =
        RunZephctl({"records", "--db", Db(), "--format", "csv", "--table", "5847"}, m_dir.Path());
    ASSERT_EQ(csv.code, 0) << csv.err;
    const auto rows = Lines(csv.out);
    // The header plus the two reports of table 5847; fields is quoted because it holds commas.
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0], "id,received_at,remote,table_no,cid,tid,kid,idex,client_time,fields,raw");
    EXPECT_NE(rows[1].find(",127.0.0.1,5847,222,716,1,00112233445566778899AABBCCDDEEFF,"
                           "1765450000,\"[1,2,3]\","),
              std::string::npos)
        << rows[1];

    // A filter that matches nothing still exits 0 and prints nothing.
    const CommandRun none = RunZephctl({"records", "--db", Db(), "--table", "7988"}, m_dir.Path());
    EXPECT_EQ(none.code, 0);
    EXPECT_EQ(none.out, "");
    const CommandRun channel =
        RunZephctl({"records", "--db", Db(), "--cid", "222", "--tid", "716"}, m_dir.Path());
    // Both reports carry cid 222 and tid 716, so this filter gives the same output as no filter.
    EXPECT_EQ(channel.out, jsonl.out);
    const CommandRun otherTryno =
        RunZephctl({"records", "--db", Db(), "--tid", "717"}, m_dir.Path());
    EXPECT_EQ(otherTryno.code, 0);
    EXPECT_EQ(otherTryno.out, "");

    const CommandRun rejected = RunZephctl({"records", "--db", Db(), "--rejected"}, m_dir.Path());
    ASSERT_EQ(rejected.code, 0) << rejected.err;
    const auto refused = Lines(rejected.out);
    ASSERT_EQ(refused.size(), 2u);
    // Rejected rows print raw in base64 and must carry a reason.
    EXPECT_EQ(ParseJson(refused[0])["raw"].asString(), "anVuaw==");  // "junk"
    EXPECT_FALSE(ParseJson(refused[0])["reason"].asString().empty());
}

// Clients keep posting while the server gets SIGTERM: every record the
// server acknowledged is in the store, once.
TEST_F(ZephctlTest, SigtermLosesNoAcknowledgedRecord) {
    const Child child = StartServer();
    constexpr int kClients = 8;
    std::atomic<int> next{0};
    std::atomic<int> acknowledged{0};
    std::vector<std::vector<int>> acked(kClients);
    std::vector<std::thread> clients;
    for (int c = 0; c < kClients; ++c) {
        // Each client posts on one keep-alive connection until it has seen three failed posts;
        // kids come from one shared counter, so every record is unique across clients.
        clients.emplace_back([&, c] {
            httplib::Client client("127.0.0.1", m_port);
            client.set_keep_alive(true);
            client.set_read_timeout(10, 0);
            for (int failures = 0; failures < 3;) {
                const int kid = next.fetch_add(1);
                auto res =
                    client.Post("/c/", StatusRecord(kid), "application/x-www-form-urlencoded");
                // Only a 200 reply whose envelope accepts counts as acknowledged; a refused reply,
                // a dropped connection or a timeout counts as a failure.
                if (res && res->status == 200 && ReadReplyEnvelope(res->body, 936).accepted) {
                    acked[c].push_back(kid);
                    acknowledged.fetch_add(1);
                } else {
                    ++failures;
                }
            }
        });
    }
    // SIGTERM is sent only after 500 acknowledgements, so shutdown meets clients that are still
    // posting.
    while (acknowledged.load() < 500) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_EQ(kill(child.pid, SIGTERM), 0);
    for (auto& t : clients) {
        t.join();
    }
    EXPECT_EQ(Wait(child), 0) << zeph::test::ReadFile(child.err);

    std::map<int, int> stored;  // kid -> rows
    std::string error;
    auto reader = TelemetryReader::Open(Db(), error);
    ASSERT_TRUE(reader) << error;
    // An empty filter visits every report; returning true from the callback keeps the walk going.
    ASSERT_TRUE(reader->ForEachReport(
        {},
        [&](const StoredReport& r) {
            ++stored[r.row.kid];
            return true;
        },
        error))
        << error;
    int checked = 0;
    for (const auto& kids : acked) {
        for (const int kid : kids) {
            const auto it = stored.find(kid);
            // An acknowledged kid missing from the store counts as 0 and fails, as does one stored
            // twice.
            EXPECT_EQ(it == stored.end() ? 0 : it->second, 1) << "record " << kid;
            ++checked;
        }
    }
    // The wait before SIGTERM guarantees that at least 500 acknowledged kids were checked.
    EXPECT_GE(checked, 500);
    // This loop also covers kids stored without an acknowledgement reaching the client; they too
    // must appear only once.
    for (const auto& [kid, rows] : stored) {
        EXPECT_EQ(rows, 1) << "record " << kid << " stored more than once";
    }
}

TEST_F(ZephctlTest, EndpointsPointEveryServerAtTheChannel) {
    const CommandRun run = RunZephctl({"endpoints", "--server", "127.0.0.1:8123"}, m_dir.Path());
    ASSERT_EQ(run.code, 0) << run.err;
    // The printed ini is written to a file and applied over the built-in endpoints.
    const auto file = m_dir.Write("endpoints.ini", run.out);
    net::Endpoints endpoints = net::BuiltInEndpoints();
    std::string error;
    std::vector<std::string> warnings;
    ASSERT_TRUE(net::ApplyEndpointsFile(file.string(), endpoints, error, warnings)) << error;
    // warnings.front() is evaluated only when the expectation fails, that is, only when warnings
    // is not empty.
    EXPECT_TRUE(warnings.empty()) << warnings.front();
    for (const auto* host : {&endpoints.config, &endpoints.pictures, &endpoints.catalogue,
                             &endpoints.update, &endpoints.city1, &endpoints.city2,
                             &endpoints.city3, &endpoints.cityid, &endpoints.telemetry}) {
        EXPECT_EQ(*host, u"127.0.0.1:8123");
    }
    EXPECT_EQ(endpoints.probe, u"127.0.0.1");
    for (const auto* url :
         {&endpoints.website, &endpoints.download_site, &endpoints.chat, &endpoints.vip_chat}) {
        EXPECT_TRUE(url->starts_with(u"http://127.0.0.1:8123")) << U8(*url);
    }

    // --out writes the same text; --host is the demo's spelling.
    const auto out = (m_dir.Path() / "e.ini").string();
    EXPECT_EQ(
        RunZephctl({"endpoints", "--host", "127.0.0.1:8123", "--out", out}, m_dir.Path()).code, 0);
    EXPECT_EQ(zeph::test::ReadFile(out), run.out);
}

TEST_F(ZephctlTest, CommandsFailWithOneLineReasons) {
    const auto faults = m_dir.Write("faults.txt", "/c/ status=200\n/x delay=forever\n");
    const std::string root = (m_dir.Path() / "channel").string();
    struct Case {
        std::vector<std::string> args;
        std::string error;
    } cases[] = {
        {{"serve", "--root", root, "--db", Db(), "--listen", "0.0.0.0:0"},
         "zephctl: refusing to listen on '0.0.0.0': not a loopback address (add --public to "
         "serve other machines)\n"},
        {{"serve", "--root", root, "--db", Db(), "--faults", faults.string()},
         "zephctl: " + faults.string() +
             ": line 2: bad duration (at most 24 hours) in 'delay=forever'\n"},
        {{"serve", "--root", root, "--db", Db(), "--listen", "127.0.0.1"},
         "zephctl: --listen wants HOST:PORT, not '127.0.0.1'\n"},
        {{"serve", "--root", root},
         "zephctl: serve needs --root DIR and --db STORE (zephctl "
         "serve --help)\n"},
        {{"serve", "--root", root, "--db", Db(), "--bogus"}, "zephctl: unknown option --bogus\n"},
        {{"records", "--db", (m_dir.Path() / "none.sqlite").string()}, ""},
        {{"records", "--db", Db(), "--format", "xml"},
         "zephctl: --format is jsonl or csv, not 'xml'\n"},
        {{"records", "--db", Db(), "--table", "x"},
         "zephctl: --table wants a number from 0 to 65535\n"},
        {{"records", "--db", Db(), "--table", "65536"},
         "zephctl: --table wants a number from 0 to 65535\n"},
        {{"records", "--db", Db(), "--cid", "8abc"},
         "zephctl: --cid wants a number from 0 to 2147483647\n"},
        {{"records", "--db", Db(), "--tid", "1", "--rejected"},
         "zephctl: --tid does not apply to --rejected\n"},
        {{"records", "--db", "postgresql://zeph:secret@/zeph?host=/nonexistent"}, ""},
        {{"endpoints", "--server", "127.0.0.1"},
         "zephctl: endpoints needs --server HOST:PORT with a port from 1 to 65535\n"},
    };
    // Each case must exit 1 and print nothing on stdout; an empty expected error marks a message
    // that depends on the environment, so only its form is checked.
    for (const auto& c : cases) {
        const CommandRun run = RunZephctl(c.args, m_dir.Path());
        EXPECT_EQ(run.code, 1) << c.args[0];
        EXPECT_EQ(run.out, "") << c.args[0];
        if (!c.error.empty()) {
            EXPECT_EQ(run.err, c.error);
        } else {
            // For those cases the error must be one line that starts with "zephctl: " and must not
            // echo the credentials embedded in the store argument.
            EXPECT_TRUE(run.err.starts_with("zephctl: ")) << run.err;
            EXPECT_EQ(Lines(run.err).size(), 1u) << run.err;
            EXPECT_EQ(run.err.find("secret"), std::string::npos) << run.err;
        }
    }
    for (const char* command : {"serve", "records", "endpoints"}) {
        // --help succeeds with exit 0 and prints the command's usage on stdout.
        const CommandRun help = RunZephctl({command, "--help"}, m_dir.Path());
        EXPECT_EQ(help.code, 0);
        EXPECT_TRUE(help.out.starts_with(std::string("usage: zephctl ") + command)) << help.out;
    }
}

}  // namespace
}  // namespace zeph::server
