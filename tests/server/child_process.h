// Programs the server tests run as operators do: zephctl commands, zephctl
// serve until a signal, the installer. Output goes to files in a folder.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

namespace zeph::server::test {

std::string Zephctl();

// A child with its standard output and error in files.
struct Child {
    pid_t pid = -1;
    std::filesystem::path out, err;
};

// argv[0] is the program's path. `env` holds "NAME=value" entries that are
// added to (or replace those of) this process's environment.
Child Spawn(const std::vector<std::string>& argv, const std::filesystem::path& folder,
            const std::vector<std::string>& env = {});
// The exit code, 128 + the signal when one ended it, -1 when it did not
// end within `limit` (it is killed then).
int Wait(const Child& child, std::chrono::seconds limit = std::chrono::seconds(240));

struct CommandRun {
    int code = -1;
    std::string out, err;
};
CommandRun RunZephctl(const std::vector<std::string>& args, const std::filesystem::path& folder,
                      const std::vector<std::string>& env = {});

std::vector<std::string> Lines(const std::string& text);

// `zephctl serve` over `root` with the sample key, on a free loopback port,
// its access log and port file in `folder` under `name`.
class ServeProcess {
  public:
    ServeProcess(const std::filesystem::path& folder, const std::string& name,
                 const std::filesystem::path& root, const std::string& db,
                 const std::vector<std::string>& extra = {});
    ~ServeProcess();  // SIGKILL when still running
    ServeProcess(const ServeProcess&) = delete;
    ServeProcess& operator=(const ServeProcess&) = delete;

    int Port() const { return m_port; }
    const Child& Process() const { return m_child; }
    std::filesystem::path AccessLog() const { return m_folder / (m_name + ".access.log"); }
    // Sends `signal` and returns the exit code.
    int Stop(int signal);

  private:
    std::filesystem::path m_folder;
    std::string m_name;
    Child m_child;
    int m_port = 0;
    bool m_running = false;
};

// A short status record (table 5847); `kid` tells records apart.
std::string StatusRecord(int kid = 1);

}  // namespace zeph::server::test
