// Telemetry ingestion of several `zephctl serve` processes sharing one
// PostgreSQL store, against one process on an SQLite file, in the same run:
// 16 keep-alive clients spread over 1, 2 and 4 serve processes as a load
// balancer would. PostgreSQL runs with its default durability settings
// (every commit synced), started for the run in a temporary folder.
//
// Counters: records_per_s of each set-up (sqlite, pg1, pg2, pg4), the
// scaling of 2 and 4 processes over one (pg2_over_pg1, pg4_over_pg1), and
// one PostgreSQL process against SQLite (pg1_over_sqlite), the CPU time
// per record of the serve processes and of the PostgreSQL server (which,
// unlike the rates, hardly moves with other load on the machine), and the
// bytes a record takes in each store. Every record is checked to be in the store
// once the processes have stopped.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <libpq-fe.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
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
    pid_t Pid() const { return m_pid; }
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

// CPU seconds a process has used so far (user and system), 0 when gone.
double ProcessCpuSeconds(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Fields after the command name, which is in parentheses: state is the
    // 3rd field, utime the 14th, stime the 15th.
    const size_t close = stat.rfind(')');
    if (close == std::string::npos) {
        return 0;
    }
    std::istringstream fields(stat.substr(close + 2));
    std::string field;
    double ticks = 0;
    for (int i = 3; i <= 15 && fields >> field; ++i) {
        if (i >= 14) {
            ticks += std::atof(field.c_str());
        }
    }
    return ticks / static_cast<double>(sysconf(_SC_CLK_TCK));
}

// CPU seconds of the PostgreSQL server: its main process and every child.
double PostgresCpuSeconds(const fs::path& dataFolder) {
    std::ifstream pidFile(dataFolder / "postmaster.pid");
    pid_t main = 0;
    if (!(pidFile >> main)) {
        return 0;
    }
    double seconds = ProcessCpuSeconds(main);
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator("/proc", ec)) {
        const pid_t pid = std::atoi(entry.path().filename().c_str());
        std::ifstream status(entry.path() / "status");
        std::string line;
        while (pid > 0 && std::getline(status, line)) {
            if (line.starts_with("PPid:")) {
                if (std::atoi(line.c_str() + 5) == main) {
                    seconds += ProcessCpuSeconds(pid);
                }
                break;
            }
        }
    }
    return seconds;
}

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

struct Figures {
    double recordsPerSecond = 0;
    double serveCpuMicros = 0;     // per record, all serve processes together
    double databaseCpuMicros = 0;  // per record, the PostgreSQL server
};

// `processes` serve processes on `db`; false with `error` set when anything
// went wrong. `database` is the PostgreSQL data folder, empty for SQLite.
bool Ingest(const fs::path& folder, const std::string& db, const fs::path& database, int processes,
            const std::string& record, Figures& figures, std::string& error) {
    std::vector<std::unique_ptr<Serve>> servers;
    std::vector<int> ports;
    for (int i = 0; i < processes; ++i) {
        servers.push_back(std::make_unique<Serve>(folder, "serve" + std::to_string(i), db));
        if (servers.back()->Port() == 0) {
            error = servers.back()->Error();
            return false;
        }
        ports.push_back(servers.back()->Port());
    }
    const auto serveCpu = [&servers] {
        double seconds = 0;
        for (const auto& server : servers) {
            seconds += ProcessCpuSeconds(server->Pid());
        }
        return seconds;
    };
    const double serveBefore = serveCpu();
    const double databaseBefore = database.empty() ? 0 : PostgresCpuSeconds(database);
    std::atomic<int> refused{0};
    const double seconds = zeph::bench::PostRecords(ports, record, kRecords, refused);
    // Before the stop: a process that has exited has no figures left.
    figures.serveCpuMicros = (serveCpu() - serveBefore) / kRecords * 1e6;
    figures.databaseCpuMicros =
        database.empty() ? 0 : (PostgresCpuSeconds(database) - databaseBefore) / kRecords * 1e6;
    for (auto& server : servers) {
        if (!server->Stop()) {
            error = "a serve process did not stop cleanly";
            return false;
        }
    }
    const int64_t stored = CountReports(db, error);
    if (refused.load() != 0 || stored != kRecords) {
        error = std::to_string(refused.load()) + " records refused, " + std::to_string(stored) +
                " of " + std::to_string(kRecords) + " stored " + error;
        return false;
    }
    figures.recordsPerSecond = kRecords / seconds;
    return true;
}

// Bytes the reports table takes per row, indexes included.
double PostgresBytesPerRow(const std::string& uri) {
    PGconn* conn = PQconnectdb(uri.c_str());
    PGresult* result = PQexec(
        conn,
        "SELECT pg_total_relation_size('reports')::float8 / greatest(count(*), 1) FROM reports");
    const double bytes = PQresultStatus(result) == PGRES_TUPLES_OK && PQntuples(result) == 1
                             ? std::atof(PQgetvalue(result, 0, 0))
                             : 0;
    PQclear(result);
    PQfinish(conn);
    return bytes;
}

void BM_ServeProcessesOnPostgres(benchmark::State& state) {
    const std::string record = zeph::bench::InstallStepRecord();
    zeph::server::test::PostgresCluster cluster(
        zeph::server::test::PostgresCluster::Durability::Defaults);
    if (!cluster.Started()) {
        state.SkipWithError(("PostgreSQL cannot start here: " + cluster.Why()).c_str());
        return;
    }
    Figures sqlite, pg[5];
    double sqliteBytes = 0, pgBytes = 0;
    std::string error;
    for (auto _ : state) {
        zeph::bench::TempFolder folder;
        const fs::path file = folder.path / "telemetry.sqlite";
        if (!Ingest(folder.path / "sqlite", file.string(), {}, 1, record, sqlite, error)) {
            break;
        }
        std::error_code ec;
        sqliteBytes = static_cast<double>(fs::file_size(file, ec)) / kRecords;
        for (const int n : {1, 2, 4}) {
            const std::string name = "pg" + std::to_string(n);
            if (!cluster.CreateDatabase(name, error) ||
                !Ingest(folder.path / name, cluster.Uri(name), cluster.DataFolder(), n, record,
                        pg[n], error)) {
                break;
            }
        }
        pgBytes = PostgresBytesPerRow(cluster.Uri("pg1"));
    }
    if (!error.empty()) {
        state.SkipWithError(error.c_str());
        return;
    }
    state.counters["sqlite_per_s"] = sqlite.recordsPerSecond;
    state.counters["pg1_per_s"] = pg[1].recordsPerSecond;
    state.counters["pg2_per_s"] = pg[2].recordsPerSecond;
    state.counters["pg4_per_s"] = pg[4].recordsPerSecond;
    state.counters["pg1_over_sqlite"] = pg[1].recordsPerSecond / sqlite.recordsPerSecond;
    state.counters["pg2_over_pg1"] = pg[2].recordsPerSecond / pg[1].recordsPerSecond;
    state.counters["pg4_over_pg1"] = pg[4].recordsPerSecond / pg[1].recordsPerSecond;
    // CPU per record: what a core buys, however busy the machine is.
    state.counters["sqlite_serve_cpu_us"] = sqlite.serveCpuMicros;
    state.counters["pg1_serve_cpu_us"] = pg[1].serveCpuMicros;
    state.counters["pg1_postgres_cpu_us"] = pg[1].databaseCpuMicros;
    state.counters["pg4_serve_cpu_us"] = pg[4].serveCpuMicros;
    state.counters["pg4_postgres_cpu_us"] = pg[4].databaseCpuMicros;
    // What a day of records costs on disk.
    state.counters["sqlite_bytes_per_record"] = sqliteBytes;
    state.counters["pg_bytes_per_record"] = pgBytes;
}

BENCHMARK(BM_ServeProcessesOnPostgres)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(1);

}  // namespace
