/*
 * Starts a server program as a child process with its standard output and error sent to
 * "server.out" in the given folder, then polls the "port" file it writes until a port number shows
 * up. Polling gives up after about ten seconds (500 tries, 20 ms apart) or as soon as the child
 * has exited, and records a test failure with the output file's text. The destructor signals and
 * reaps the child only while a pid is still held.
 */
#include "tests/support/serve_child.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <thread>

#include "base/numbers.h"
#include "tests/support/temp_dir.h"

extern char** environ;

namespace zeph::test {

namespace fs = std::filesystem;

ServeChild::ServeChild(std::vector<std::string> args, const fs::path& folder) {
    const fs::path portFile = folder / "port";
    const fs::path out = folder / "server.out";
    args.push_back("--port-file");
    args.push_back(portFile.string());
    std::vector<char*> argv;
    for (auto& a : args) {
        argv.push_back(a.data());
    }
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Descriptor 1 is opened on the output file first, so that the following dup2 makes descriptor
    // 2 share that same file.
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    // posix_spawn does not search PATH, so args[0] must be a usable path to the program.
    const int spawned = posix_spawn(&m_pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
        ADD_FAILURE() << args[0] << " could not be started";
        m_pid = -1;
        return;
    }
    // The port file appears once the server listens; a server that ends
    // first has said why in its output.
    for (int i = 0; i < 500; ++i) {
        std::string text = ReadFile(portFile);
        while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) {
            text.pop_back();
        }
        // Text that does not parse, or a port of 0, keeps the loop polling; this covers a port
        // file that is not yet written or only partly written.
        if (const auto port = ParseDecimal(text, 5); port && *port > 0) {
            m_port = static_cast<int>(*port);
            return;
        }
        // The child has ended and is reaped here, so the destructor must not signal or wait for
        // it.
        if (waitpid(m_pid, nullptr, WNOHANG) == m_pid) {
            m_pid = -1;
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ADD_FAILURE() << "zephctl serve did not start: " << ReadFile(out);
}

ServeChild::~ServeChild() {
    if (m_pid > 0) {
        kill(m_pid, SIGTERM);
        int status = 0;
        waitpid(m_pid, &status, 0);
    }
}

}  // namespace zeph::test
