/*
 * Starts a dbus-daemon of its own, using a written config that listens on the socket "bus" in the
 * temporary folder, and learns the bus address from the first line the daemon prints on a pipe.
 * Any failure leaves the address empty and sets an error text instead. The destructor ends the
 * daemon with SIGTERM and waits for it. ScopedEnv saves a variable's earlier value and restores
 * it, or unsets the variable, when the object goes.
 */
#include "tests/support/session_bus.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>

namespace zeph::test {

PrivateSessionBus::PrivateSessionBus() {
    const std::string socket = m_dir.Str() + "/bus";
    const auto config = m_dir.Write("session.conf", R"(<!DOCTYPE busconfig PUBLIC
 "-//freedesktop//DTD D-BUS Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:path=)" + socket + R"(</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
)");
    int out[2];
    if (pipe(out) != 0) {
        m_error = "pipe failed";
        return;
    }
    const std::string configArg = "--config-file=" + config.string();
    const std::string log = m_dir.Str() + "/daemon.log";
    m_pid = fork();
    if (m_pid == 0) {
        // The daemon goes with the test program, even when that crashes.
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        dup2(out[1], STDOUT_FILENO);
        // Its complaints (an fd limit it may not raise) stay out of the
        // test output.
        const int err = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (err >= 0) {
            dup2(err, STDERR_FILENO);
            close(err);
        }
        close(out[0]);
        close(out[1]);
        execlp("dbus-daemon", "dbus-daemon", configArg.c_str(), "--nofork", "--print-address=1",
               static_cast<char*>(nullptr));
        // Reached only when execlp fails; _exit keeps the forked copy from running the parent's
        // exit handlers.
        _exit(127);
    }
    // The parent closes its write end so that read returns end of file if the daemon dies without
    // printing, instead of blocking forever.
    close(out[1]);
    if (m_pid < 0) {
        close(out[0]);
        m_error = "fork failed";
        return;
    }
    // The address comes once the daemon listens.
    std::string line;
    char c = 0;
    // Reading one byte at a time stops exactly at the newline after the address; an empty line
    // means the daemon ended or printed nothing.
    while (read(out[0], &c, 1) == 1 && c != '\n') {
        line += c;
    }
    close(out[0]);
    if (line.empty()) {
        m_error = "dbus-daemon did not start (is the dbus-daemon package installed?)";
        return;
    }
    m_address = line;
}

PrivateSessionBus::~PrivateSessionBus() {
    if (m_pid > 0) {
        kill(m_pid, SIGTERM);
        waitpid(m_pid, nullptr, 0);
    }
}

// m_had tells a variable that was unset apart from one that was set to an empty value, so the
// destructor can restore either state.
ScopedEnv::ScopedEnv(const char* name, const char* value) : m_name(name) {
    if (const char* old = std::getenv(name)) {
        m_had = true;
        m_old = old;
    }
    if (value != nullptr) {
        ::setenv(name, value, 1);
    } else {
        ::unsetenv(name);
    }
}

ScopedEnv::~ScopedEnv() {
    if (m_had) {
        ::setenv(m_name.c_str(), m_old.c_str(), 1);
    } else {
        ::unsetenv(m_name.c_str());
    }
}

}  // namespace zeph::test
