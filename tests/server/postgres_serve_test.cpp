// Several zephctl serve processes on one PostgreSQL store, as a large
// channel runs them behind a load balancer: real installers against two of
// them, every record exactly once; SIGTERM loses no acknowledged record.
#include <gtest/gtest.h>
#include <httplib.h>
#include <json/json.h>
#include <signal.h>

#include <atomic>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "report/reply_envelope.h"
#include "tests/server/child_process.h"
#include "tests/server/postgres_fixture.h"
#include "tests/server/server_test_util.h"
#include "tests/support/temp_dir.h"
#include "tools/server/telemetry_reader.h"

namespace zeph::server {
namespace {

namespace fs = std::filesystem;
using test::PostgresTest;

// Access log lines of telemetry posts that were answered 200.
size_t AcknowledgedPosts(const fs::path& accessLog) {
    size_t count = 0;
    for (const auto& line : test::Lines(zeph::test::ReadFile(accessLog))) {
        count += line.find("\"POST /c/ HTTP/1.1\" 200 ") != std::string::npos ? 1 : 0;
    }
    return count;
}

// Four installers, two against each of two serve processes sharing the
// store. The installer tells itself apart by its machine id (each has its
// own profile) and its install-step records by their kid.
TEST_F(PostgresTest, InstallersAgainstTwoServeProcessesLandExactlyOnce) {
    zeph::test::TempDir dir;
    const fs::path channel = dir.Path() / "channel";
    fs::copy(test::RepoRoot() / "resources/sample-channel", channel, fs::copy_options::recursive);
    test::ServeProcess servers[] = {{dir.Path(), "a", channel, m_uri},
                                    {dir.Path(), "b", channel, m_uri}};
    ASSERT_GT(servers[0].Port(), 0);
    ASSERT_GT(servers[1].Port(), 0);

    const fs::path installer = dir.Path() / "ZephSetup.exe";
    const auto pack = test::RunZephctl(
        {"pack", "--installer", ZEPHSETUP_PATH, "--res",
         (test::RepoRoot() / "resources/packet").string(), "--out", installer.string()},
        dir.Path());
    ASSERT_EQ(pack.code, 0) << pack.err;

    constexpr int kInstallers = 4;
    std::vector<test::Child> runs;
    for (int i = 0; i < kInstallers; ++i) {
        const fs::path home = dir.Path() / ("machine" + std::to_string(i));
        const int port = servers[i % 2].Port();
        const auto init = test::RunZephctl(
            {"prefix", "init", "--prefix", (home / "prefix").string()}, dir.Path());
        ASSERT_EQ(init.code, 0) << init.err;
        const auto endpoints =
            test::RunZephctl({"endpoints", "--server", "127.0.0.1:" + std::to_string(port), "--out",
                              (home / "endpoints.ini").string()},
                             dir.Path());
        ASSERT_EQ(endpoints.code, 0) << endpoints.err;
        fs::create_directories(home / "run");
        runs.push_back(test::Spawn(
            {installer.string(), "-cid:222", "-tid:716", "-kid:" + std::to_string(100 + i)},
            dir.Path(),
            {"ZEPH_PREFIX=" + (home / "prefix").string(),
             "ZEPH_ENDPOINTS=" + (home / "endpoints.ini").string(), "ZEPH_UI=console",
             // Each installer is alone on its machine: its own named objects.
             "XDG_RUNTIME_DIR=" + (home / "run").string(),
             "ZEPH_DEMO_PACKAGE_LOG=" + (home / "packages.log").string()}));
    }
    for (const auto& run : runs) {
        EXPECT_EQ(test::Wait(run), 0)
            << zeph::test::ReadFile(run.out) << zeph::test::ReadFile(run.err);
        EXPECT_NE(zeph::test::ReadFile(run.out).find("zephsetup: finished"), std::string::npos)
            << zeph::test::ReadFile(run.out);
    }
    for (auto& server : servers) {
        EXPECT_EQ(server.Stop(SIGTERM), 0) << zeph::test::ReadFile(server.Process().err);
    }

    const auto rows = test::ReadReports(m_uri);
    // Which machine each installer was: its install steps carry its kid.
    std::map<std::string, int> installerOf;
    for (const auto& r : rows) {
        if (r.row.tableNo == 7988) {
            installerOf[r.row.idex] = r.row.kid - 100;
        }
    }
    ASSERT_EQ(installerOf.size(), size_t{kInstallers});
    size_t perServer[2] = {0, 0};
    std::map<int, size_t> perInstaller;
    for (const auto& r : rows) {
        ASSERT_TRUE(installerOf.count(r.row.idex)) << r.row.idex;
        const int i = installerOf[r.row.idex];
        ++perServer[i % 2];
        ++perInstaller[i];
    }
    // Every acknowledged post is one row, no more, no less, on each server.
    EXPECT_EQ(perServer[0], AcknowledgedPosts(servers[0].AccessLog()));
    EXPECT_EQ(perServer[1], AcknowledgedPosts(servers[1].AccessLog()));
    for (int i = 0; i < kInstallers; ++i) {
        EXPECT_EQ(perInstaller[i], perInstaller[0]) << "installer " << i;
    }
    EXPECT_GT(perInstaller[0], 10u);

    // The operator's view of the same store.
    const auto records = test::RunZephctl({"records", "--db", m_uri}, dir.Path());
    ASSERT_EQ(records.code, 0) << records.err;
    EXPECT_EQ(test::Lines(records.out).size(), rows.size());
    const auto rejected = test::RunZephctl({"records", "--db", m_uri, "--rejected"}, dir.Path());
    EXPECT_EQ(rejected.out, "");
    const auto funnel = test::RunZephctl({"funnel", "--db", m_uri}, dir.Path());
    ASSERT_EQ(funnel.code, 0) << funnel.err;
    EXPECT_TRUE(funnel.out.starts_with("channel 222/716: 4 machines, 4 runs, ")) << funnel.out;
}

// Clients post to both serve processes while each is stopped with SIGTERM
// in turn: every record either server acknowledged is in the store, once.
TEST_F(PostgresTest, SigtermLosesNoAcknowledgedRecord) {
    zeph::test::TempDir dir;
    const fs::path channel = dir.Path() / "channel";
    fs::create_directories(channel);
    test::ServeProcess servers[] = {{dir.Path(), "a", channel, m_uri},
                                    {dir.Path(), "b", channel, m_uri}};
    ASSERT_GT(servers[0].Port(), 0);
    ASSERT_GT(servers[1].Port(), 0);

    constexpr int kClients = 8;
    std::atomic<int> next{0};
    std::atomic<int> acknowledged[2] = {0, 0};
    std::vector<std::vector<int>> acked(kClients);
    std::vector<std::thread> clients;
    for (int c = 0; c < kClients; ++c) {
        clients.emplace_back([&, c] {
            const int server = c % 2;
            httplib::Client client("127.0.0.1", servers[server].Port());
            client.set_keep_alive(true);
            client.set_read_timeout(10, 0);
            for (int failures = 0; failures < 3;) {
                const int kid = next.fetch_add(1);
                auto res = client.Post("/c/", test::StatusRecord(kid),
                                       "application/x-www-form-urlencoded");
                if (res && res->status == 200 && ReadReplyEnvelope(res->body, 936).accepted) {
                    acked[c].push_back(kid);
                    acknowledged[server].fetch_add(1);
                } else {
                    ++failures;
                }
            }
        });
    }
    for (int s = 0; s < 2; ++s) {
        while (acknowledged[s].load() < 300) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        EXPECT_EQ(servers[s].Stop(SIGTERM), 0) << zeph::test::ReadFile(servers[s].Process().err);
    }
    for (auto& t : clients) {
        t.join();
    }

    std::map<int, int> stored;  // kid -> rows
    for (const auto& r : test::ReadReports(m_uri)) {
        ++stored[r.row.kid];
    }
    size_t checked = 0;
    for (const auto& kids : acked) {
        for (const int kid : kids) {
            const auto it = stored.find(kid);
            EXPECT_EQ(it == stored.end() ? 0 : it->second, 1) << "record " << kid;
            ++checked;
        }
    }
    EXPECT_GE(checked, 600u);
    for (const auto& [kid, rows] : stored) {
        EXPECT_EQ(rows, 1) << "record " << kid << " stored more than once";
    }
}

}  // namespace
}  // namespace zeph::server
