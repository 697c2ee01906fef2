/*
 * Runs a private PostgreSQL server for tests. The constructor finds the programs, chooses the
 * user, makes the folder, runs initdb and starts the server with pg_ctl, in that order; any
 * failing step records its reason in m_why and returns with m_started false. Run forks and execs
 * each program with a fixed environment, appending its output to a log. The destructor stops the
 * server only if it started, but removes the folder whenever one was made.
 */
#include "tests/server/postgres_cluster.h"

#include <fcntl.h>
#include <grp.h>
#include <libpq-fe.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <vector>

namespace zeph::server::test {
namespace {

namespace fs = std::filesystem;

// Uri passes the same port, so libpq looks for the same socket file name in the folder.
constexpr const char* kPort = "5432";  // only names the socket in our folder

// The error code makes an unreadable folder count as missing instead of throwing.
bool HasPrograms(const fs::path& bin) {
    std::error_code ec;
    return fs::exists(bin / "initdb", ec) && fs::exists(bin / "pg_ctl", ec);
}

fs::path FindBin() {
    if (const char* env = std::getenv("ZEPH_PG_BIN"); env != nullptr && *env != '\0') {
        return env;
    }
    std::vector<std::pair<int, fs::path>> versions;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator("/usr/lib/postgresql", ec)) {
        const fs::path bin = entry.path() / "bin";
        if (HasPrograms(bin)) {
            // Folder names are read as numbers, so "16" beats "9"; a name that is not a number
            // counts as 0.
            versions.emplace_back(std::atoi(entry.path().filename().c_str()), bin);
        }
    }
    if (!versions.empty()) {
        return std::max_element(versions.begin(), versions.end())->second;
    }
    const char* path = std::getenv("PATH");
    std::string dirs = path != nullptr ? path : "";
    // The bound includes dirs.size() so the last entry is read. "/a::/b" yields "/a", then an
    // empty entry that is skipped, then "/b".
    for (size_t start = 0; start <= dirs.size();) {
        size_t end = dirs.find(':', start);
        if (end == std::string::npos) {
            end = dirs.size();
        }
        const fs::path dir = dirs.substr(start, end - start);
        if (!dir.empty() && HasPrograms(dir)) {
            return dir;
        }
        start = end + 1;
    }
    return {};
}

// Keeps the last 600 characters behind "..." and drops trailing newlines, to fit in a failure
// message; a missing file gives "".
std::string Tail(const fs::path& file) {
    std::ifstream in(file);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (text.size() > 600) {
        text = "..." + text.substr(text.size() - 600);
    }
    while (!text.empty() && text.back() == '\n') {
        text.pop_back();
    }
    return text;
}

}  // namespace

PostgresCluster::PostgresCluster(Durability durability) {
    m_bin = FindBin();
    if (m_bin.empty() || !HasPrograms(m_bin)) {
        m_why = "PostgreSQL's initdb and pg_ctl were not found" +
                (m_bin.empty() ? std::string() : " in " + m_bin.string()) +
                " (install postgresql, or set ZEPH_PG_BIN)";
        return;
    }
    if (geteuid() == 0) {
        const char* name = std::getenv("ZEPH_PG_USER");
        const std::string user = name != nullptr && *name != '\0' ? name : "nobody";
        const passwd* entry = getpwnam(user.c_str());
        if (entry == nullptr || entry->pw_uid == 0) {
            m_why = "running as root, and there is no unprivileged user '" + user +
                    "' to run PostgreSQL as (set ZEPH_PG_USER)";
            return;
        }
        m_asOtherUser = true;
        m_uid = entry->pw_uid;
        m_gid = entry->pw_gid;
    }
    std::string pattern = (fs::temp_directory_path() / "zeph-pg-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) {
        m_why = "cannot make a temporary folder";
        return;
    }
    m_folder = pattern;
    // The unprivileged user must own the folder to create the data folder and the logs in it.
    if (m_asOtherUser && chown(m_folder.c_str(), m_uid, m_gid) != 0) {
        m_why = "cannot hand " + m_folder.string() + " to the PostgreSQL user";
        return;
    }
    const fs::path data = m_folder / "data";
    // Superuser "zeph" with trust authentication is what Uri and CreateDatabase rely on to connect
    // without a password.
    const int initdb =
        Run("initdb",
            {"-D", data.string(), "-U", "zeph", "-A", "trust", "-E", "UTF8", "--locale=C", "-N"},
            m_folder / "initdb.log");
    if (initdb != 0) {
        m_why = "initdb failed (exit code " + std::to_string(initdb) +
                "): " + Tail(m_folder / "initdb.log");
        return;
    }
    std::string options = "-k " + m_folder.string() + " -p " + kPort + " -c listen_addresses=''";
    if (durability == Durability::Off) {
        options += " -c fsync=off -c synchronous_commit=off -c full_page_writes=off";
    }
    // With -w and -t 120, pg_ctl returns only once the server accepts connections or 120 s have
    // passed, so exit 0 means the server is ready.
    if (Run("pg_ctl",
            {"-D", data.string(), "-l", (m_folder / "server.log").string(), "-o", options, "-w",
             "-t", "120", "start"},
            m_folder / "pg_ctl.log") != 0) {
        m_why = "the PostgreSQL server did not start: " + Tail(m_folder / "server.log");
        return;
    }
    m_started = true;
}

PostgresCluster::~PostgresCluster() {
    if (m_started) {
        // An immediate stop skips a clean shutdown, since the data is removed next.
        Run("pg_ctl", {"-D", (m_folder / "data").string(), "-m", "immediate", "-w", "stop"},
            m_folder / "pg_ctl.log");
    }
    // Runs even when start failed, so a folder left by a failed initdb is removed too.
    if (!m_folder.empty()) {
        std::error_code ec;
        fs::remove_all(m_folder, ec);
    }
}

int PostgresCluster::Run(const std::string& program, const std::vector<std::string>& args,
                         const fs::path& log) const {
    std::vector<std::string> all = {(m_bin / program).string()};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& a : all) {
        argv.push_back(a.data());
    }
    argv.push_back(nullptr);
    // Built before the fork: the child only calls what is safe after one.
    std::vector<std::string> env = {"LC_ALL=C", "PATH=/usr/bin:/bin", "HOME=" + m_folder.string()};
    std::vector<char*> envp;
    for (auto& e : env) {
        envp.push_back(e.data());
    }
    envp.push_back(nullptr);
    const pid_t pid = fork();
    if (pid < 0) {
        return -1;
    }
    if (pid == 0) {
        // setgroups and setgid must come before setuid, which removes the right to change groups.
        if (m_asOtherUser &&
            (setgroups(0, nullptr) != 0 || setgid(m_gid) != 0 || setuid(m_uid) != 0)) {
            _exit(126);
        }
        // Opened after the user change, so the log belongs to the server's user. O_APPEND collects
        // each run's output, and O_CLOEXEC closes this descriptor at exec while 1 and 2 stay open.
        // If the log cannot be opened, the output goes to the inherited descriptors.
        const int fd = open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
        if (fd >= 0) {
            dup2(fd, 1);
            dup2(fd, 2);
        }
        if (chdir(m_folder.c_str()) != 0) {
            _exit(126);
        }
        execve(argv[0], argv.data(), envp.data());
        // Uses 126 for a failed setup and 127 for a failed exec, as shells do. Run returns these
        // as exit codes, while a child ended by a signal gives -1.
        _exit(127);
    }
    int status = 0;
    if (waitpid(pid, &status, 0) != pid) {
        return -1;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string PostgresCluster::Uri(const std::string& database) const {
    return "postgresql://zeph@/" + database + "?host=" + m_folder.string() + "&port=" + kPort;
}

bool PostgresCluster::CreateDatabase(const std::string& name, std::string& error) const {
    PGconn* conn = PQconnectdb(Uri("postgres").c_str());
    bool ok = conn != nullptr && PQstatus(conn) == CONNECTION_OK;
    if (ok) {
        PGresult* result = PQexec(conn, ("CREATE DATABASE \"" + name + "\"").c_str());
        ok = PQresultStatus(result) == PGRES_COMMAND_OK;
        PQclear(result);
    }
    if (!ok) {
        error = conn != nullptr ? PQerrorMessage(conn) : "out of memory";
    }
    PQfinish(conn);
    return ok;
}

}  // namespace zeph::server::test
