// `zephctl serve` run by a test: its standard output and error in one file
// of a folder, its port read from the port file it writes once it listens,
// and SIGTERM when the object goes (the server's own clean stop).
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>
#include <vector>

namespace zeph::test {

class ServeChild {
  public:
    // `args` start with the program's path; "--port-file" is added. A server
    // that does not start is a test failure, with its output.
    ServeChild(std::vector<std::string> args, const std::filesystem::path& folder);
    ~ServeChild();
    ServeChild(const ServeChild&) = delete;
    ServeChild& operator=(const ServeChild&) = delete;

    // 0 when it did not start.
    int Port() const { return m_port; }

  private:
    pid_t m_pid = -1;
    int m_port = 0;
};

}  // namespace zeph::test
