// A private session bus for tests: a dbus-daemon of its own on a socket in a
// scratch folder, ended with the object (or with the test program).
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>

#include "tests/support/temp_dir.h"

namespace zeph::test {

class PrivateSessionBus {
  public:
    PrivateSessionBus();
    ~PrivateSessionBus();
    PrivateSessionBus(const PrivateSessionBus&) = delete;
    PrivateSessionBus& operator=(const PrivateSessionBus&) = delete;

    // Empty when the daemon did not start; Error() says why.
    const std::string& Address() const { return m_address; }
    const std::string& Error() const { return m_error; }
    // The folder that holds the bus socket, named "bus", as a session's
    // $XDG_RUNTIME_DIR does.
    const std::filesystem::path& Folder() const { return m_dir.Path(); }

  private:
    TempDir m_dir;
    pid_t m_pid = -1;
    std::string m_address;
    std::string m_error;
};

// Sets an environment variable (or unsets it, with nothing) for the
// object's life.
class ScopedEnv {
  public:
    ScopedEnv(const char* name, const char* value);
    ~ScopedEnv();
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

  private:
    std::string m_name;
    bool m_had = false;
    std::string m_old;
};

}  // namespace zeph::test
