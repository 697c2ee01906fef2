// A PostgreSQL server of the test's (or benchmark's) own: initdb in a
// temporary folder, the server on a Unix socket in that folder (no TCP
// port), stopped and removed with the object. PostgreSQL refuses to run as
// root, so as root the server runs as an unprivileged user: $ZEPH_PG_USER,
// else "nobody". The programs come from $ZEPH_PG_BIN, else the newest
// /usr/lib/postgresql/*/bin, else PATH.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace zeph::server::test {

class PostgresCluster {
  public:
    enum class Durability {
        Off,       // fsync and synchronous commit off: fast, for tests
        Defaults,  // the server's defaults, as a deployment would run it
    };

    explicit PostgresCluster(Durability durability = Durability::Off);
    ~PostgresCluster();
    PostgresCluster(const PostgresCluster&) = delete;
    PostgresCluster& operator=(const PostgresCluster&) = delete;

    // False with Why() saying what failed when the server could not start
    // (PostgreSQL not installed, no unprivileged user, initdb failed...).
    bool Started() const { return m_started; }
    const std::string& Why() const { return m_why; }

    // Creates an empty database; false with `error` set.
    bool CreateDatabase(const std::string& name, std::string& error) const;
    // The connection URI of a database (superuser "zeph", trusted).
    std::string Uri(const std::string& database) const;

  private:
    // Runs a PostgreSQL program as the server's user; its output goes to
    // `log`. The exit code, or -1 when it could not run.
    int Run(const std::string& program, const std::vector<std::string>& args,
            const std::filesystem::path& log) const;

    std::filesystem::path m_bin;
    std::filesystem::path m_folder;
    bool m_asOtherUser = false;
    unsigned m_uid = 0;
    unsigned m_gid = 0;
    bool m_started = false;
    std::string m_why;
};

}  // namespace zeph::server::test
