// Telemetry ingestion of several `zephctl serve` processes sharing one
// PostgreSQL store, against one process on an SQLite file, in the same run:
// 16 keep-alive clients spread over 1, 2 and 4 serve processes as a load
// balancer would. PostgreSQL runs with its default durability settings
// (every commit synced), started for the run in a temporary folder.
//
// Counters: records_per_s of each set-up (sqlite, pg1, pg2, pg4), the
// scaling of 2 and 4 processes over one (pg2_over_pg1, pg4_over_pg1), and
// one PostgreSQL process against SQLite (pg1_over_sqlite). Every record is
// checked to be in the store once the processes have stopped.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "bench/telemetry_load.h"
#include "tests/server/postgres_cluster.h"
#include "tools/server/telemetry_reader.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

constexpr int kRecords = 30000;

// One `zephctl serve` process on a free loopback port.
class Serve {
  public:
    Serve(const fs::path& folder, const std::string& name, const std::string& db) {
        const fs::path portFile = folder / (name + ".port");
        fs::create_directories(folder / "channel");
        std::vector<std::string> args = {ZEPHCTL_PATH,   "serve",
                                         "--root",       (folder / "channel").string(),
                                         "--db",         db,
                                         "--listen",     "127.0.0.1:0",
                                         "--port-file",  portFile.string(),
                                         "--access-log", (folder / (name + ".log")).string()};
        std::vector<char*> argv;
        for (auto& a : args) {
            argv.push_back(a.data());
        }
        argv.push_back(nullptr);
        const std::string out = (folder / (name + ".out")).string();
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0644);
        posix_spawn_file_actions_adddup2(&actions, 1, 2);
        if (posix_spawn(&m_pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) {
            m_pid = -1;
        }
        posix_spawn_file_actions_destroy(&actions);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (m_pid > 0 && std::chrono::steady_clock::now() < deadline) {
            std::ifstream in(portFile);
            if (in >> m_port) {
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        if (m_port == 0) {
            std::ifstream in(out);
            m_error =
                name + " did not start: " +
                std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        }
    }
    ~Serve() { Stop(); }
    Serve(const Serve&) = delete;
    Serve& operator=(const Serve&) = delete;

    int Port() const { return m_port; }
    const std::string& Error() const { return m_error; }
    // SIGTERM: the queued rows are committed before it exits.
    bool Stop() {
        if (m_pid <= 0) {
            return true;
        }
        kill(m_pid, SIGTERM);
        int status = 0;
        waitpid(m_pid, &status, 0);
        m_pid = -1;
        return WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }

  private:
    pid_t m_pid = -1;
    int m_port = 0;
    std::string m_error;
};

int64_t CountReports(const std::string& db, std::string& error) {
    int64_t rows = 0;
    auto reader = zeph::server::TelemetryReader::Open(db, error);
    if (!reader || !reader->ForEachReport(
                       {},
                       [&rows](const zeph::server::StoredReport&) {
                           ++rows;
                           return true;
                       },
                       error)) {
        return -1;
    }
    return rows;
}

// Records per second of `processes` serve processes on `db`; 0 with
// `error` set when anything went wrong.
double Ingest(const fs::path& folder, const std::string& db, int processes,
              const std::string& record, std::string& error) {
    std::vector<std::unique_ptr<Serve>> servers;
    std::vector<int> ports;
    for (int i = 0; i < processes; ++i) {
        servers.push_back(std::make_unique<Serve>(folder, "serve" + std::to_string(i), db));
        if (servers.back()->Port() == 0) {
            error = servers.back()->Error();
            return 0;
        }
        ports.push_back(servers.back()->Port());
    }
    std::atomic<int> refused{0};
    const double seconds = zeph::bench::PostRecords(ports, record, kRecords, refused);
    for (auto& server : servers) {
        if (!server->Stop()) {
            error = "a serve process did not stop cleanly";
            return 0;
        }
    }
    const int64_t stored = CountReports(db, error);
    if (refused.load() != 0 || stored != kRecords) {
        error = std::to_string(refused.load()) + " records refused, " + std::to_string(stored) +
                " of " + std::to_string(kRecords) + " stored " + error;
        return 0;
    }
    return kRecords / seconds;
}

void BM_ServeProcessesOnPostgres(benchmark::State& state) {
    const std::string record = zeph::bench::InstallStepRecord();
    zeph::server::test::PostgresCluster cluster(
        zeph::server::test::PostgresCluster::Durability::Defaults);
    if (!cluster.Started()) {
        state.SkipWithError(("PostgreSQL cannot start here: " + cluster.Why()).c_str());
        return;
    }
    double sqlite = 0, pg[5] = {0, 0, 0, 0, 0};
    std::string error;
    for (auto _ : state) {
        zeph::bench::TempFolder folder;
        sqlite = Ingest(folder.path / "sqlite", (folder.path / "telemetry.sqlite").string(), 1,
                        record, error);
        for (const int n : {1, 2, 4}) {
            const std::string name = "pg" + std::to_string(n);
            if (!error.empty() || !cluster.CreateDatabase(name, error)) {
                break;
            }
            pg[n] = Ingest(folder.path / name, cluster.Uri(name), n, record, error);
        }
        if (!error.empty()) {
            state.SkipWithError(error.c_str());
            return;
        }
    }
    state.counters["sqlite_per_s"] = sqlite;
    state.counters["pg1_per_s"] = pg[1];
    state.counters["pg2_per_s"] = pg[2];
    state.counters["pg4_per_s"] = pg[4];
    state.counters["pg1_over_sqlite"] = pg[1] / sqlite;
    state.counters["pg2_over_pg1"] = pg[2] / pg[1];
    state.counters["pg4_over_pg1"] = pg[4] / pg[1];
}

BENCHMARK(BM_ServeProcessesOnPostgres)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(1);

}  // namespace
