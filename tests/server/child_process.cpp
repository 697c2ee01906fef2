/*
 * Starts the programs the server tests drive and collects their results. Spawn launches a program
 * with its standard output and error in numbered files of a folder, Wait polls it to an exit code
 * or kills it at a deadline, and RunZephctl chains the two for one zephctl command and reads both
 * files back. ServeProcess runs `zephctl serve` on a port the system picks and learns that port
 * from a file the server writes.
 */
#include "tests/server/child_process.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <sstream>
#include <thread>

#include "base/strings.h"
#include "report/install_report.h"
#include "report/serialize.h"
#include "tests/server/server_test_util.h"
#include "tests/support/temp_dir.h"

extern char** environ;

namespace zeph::server::test {

namespace fs = std::filesystem;

std::string Zephctl() {
    return ZEPHCTL_PATH;
}

Child Spawn(const std::vector<std::string>& args, const fs::path& folder,
            const std::vector<std::string>& env) {
    // The counter keeps each child's files apart: out1.txt and err1.txt, then out2.txt and
    // err2.txt.
    static int serial = 0;
    Child child;
    child.out = folder / ("out" + std::to_string(++serial) + ".txt");
    child.err = folder / ("err" + std::to_string(serial) + ".txt");
    // posix_spawn takes writable char* strings, so the arguments are copied and pointed into.
    std::vector<std::string> all = args;
    std::vector<char*> argv;
    for (auto& a : all) {
        argv.push_back(a.data());
    }
    argv.push_back(nullptr);
    std::vector<std::string> environment = env;
    // Overrides come first, then each inherited entry whose "NAME=" prefix no override starts
    // with. The '=' in the prefix keeps "PATHX=1" from dropping an inherited PATH.
    for (char** e = environ; *e != nullptr; ++e) {
        const std::string entry = *e;
        const std::string name = entry.substr(0, entry.find('=') + 1);
        bool replaced = false;
        for (const auto& mine : env) {
            replaced = replaced || mine.starts_with(name);
        }
        if (!replaced) {
            environment.push_back(entry);
        }
    }
    std::vector<char*> envp;
    for (auto& e : environment) {
        envp.push_back(e.data());
    }
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, child.out.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
    posix_spawn_file_actions_addopen(&actions, 2, child.err.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
    // posix_spawn does not search PATH, so argv[0] must be the program's path; on failure the
    // child keeps pid -1.
    EXPECT_EQ(posix_spawn(&child.pid, argv[0], &actions, nullptr, argv.data(), envp.data()), 0)
        << argv[0];
    posix_spawn_file_actions_destroy(&actions);
    return child;
}

int Wait(const Child& child, std::chrono::seconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (true) {
        int status = 0;
        // WNOHANG returns 0 while the child still runs, so the child is checked every 10 ms.
        const pid_t r = waitpid(child.pid, &status, WNOHANG);
        if (r == child.pid) {
            // As a shell reports it: a child ended by SIGKILL (9) gives 137.
            return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        }
        if (r < 0) {
            return -1;
        }
        if (std::chrono::steady_clock::now() > deadline) {
            // The killed child is reaped so it is not left as a zombie.
            kill(child.pid, SIGKILL);
            waitpid(child.pid, &status, 0);
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

CommandRun RunZephctl(const std::vector<std::string>& args, const fs::path& folder,
                      const std::vector<std::string>& env) {
    std::vector<std::string> argv = {Zephctl()};
    argv.insert(argv.end(), args.begin(), args.end());
    const Child child = Spawn(argv, folder, env);
    CommandRun run;
    // On a timeout the code is -1, and the output written so far is still read.
    run.code = Wait(child);
    run.out = zeph::test::ReadFile(child.out);
    run.err = zeph::test::ReadFile(child.err);
    return run;
}

// A final newline adds no empty line: "a\nb\n" gives {"a", "b"}, and "" gives none.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

ServeProcess::ServeProcess(const fs::path& folder, const std::string& name, const fs::path& root,
                           const std::string& db, const std::vector<std::string>& extra)
    : m_folder(folder), m_name(name) {
    const fs::path portFile = folder / (name + ".port");
    // Port 0 lets the system pick a free port, which the server writes to the port file.
    std::vector<std::string> args = {Zephctl(),      "serve",
                                     "--root",       root.string(),
                                     "--listen",     "127.0.0.1:0",
                                     "--db",         db,
                                     "--key",        SampleKeyPath(true),
                                     "--port-file",  portFile.string(),
                                     "--access-log", AccessLog().string()};
    args.insert(args.end(), extra.begin(), extra.end());
    m_child = Spawn(args, folder);
    m_running = m_child.pid > 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    // Waits up to 60 s. A server that exits first, for example on a bad option, ends the wait at
    // once so its error output shows.
    while (m_running && !fs::exists(portFile) && std::chrono::steady_clock::now() < deadline) {
        int status = 0;
        if (waitpid(m_child.pid, &status, WNOHANG) == m_child.pid) {
            m_running = false;
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // With no port file, or an empty one, atoi yields 0 and the check below fails.
    m_port = std::atoi(zeph::test::ReadFile(portFile).c_str());
    EXPECT_GT(m_port, 0) << name << ": " << zeph::test::ReadFile(m_child.err);
}

ServeProcess::~ServeProcess() {
    if (m_running) {
        kill(m_child.pid, SIGKILL);
        Wait(m_child);
    }
}

int ServeProcess::Stop(int signal) {
    if (!m_running) {
        return -1;
    }
    kill(m_child.pid, signal);
    // Cleared before waiting so the destructor does not signal again; a second Stop returns -1.
    m_running = false;
    return Wait(m_child);
}

std::string StatusRecord(int kid) {
    KPublicBlock header;
    header.FillPublicBlock(u"222", u"716", U16(std::to_string(kid)),
                           u"00112233445566778899AABBCCDDEEFF", 1765450000);
    KInstallSerialize block;
    block.SetTableNumber(5847);
    block.WriteU8(1);
    block.WriteU8(2);
    block.WriteU8(3);
    block.FinishBlock();
    const auto bytes = BuildRecordBytes(header, block);
    return std::string(bytes->begin(), bytes->end());
}

}  // namespace zeph::server::test
