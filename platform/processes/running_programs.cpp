#include "platform/processes/running_programs.h"

#include <dirent.h>
#include <limits.h>
#include <stdlib.h>

#include <atomic>
#include <filesystem>

#include "platform/machine/host_io.h"

namespace zeph::platform {
namespace {

// An interpreter's script comes within the first few arguments, after the
// interpreter's own options.
constexpr int kArgumentsLooked = 4;

std::atomic<uint64_t> g_taken{0};

std::string Lexical(const std::string& path) {
    return std::filesystem::path(path).lexically_normal().string();
}

}  // namespace

RunningPrograms RunningPrograms::Take() {
    g_taken.fetch_add(1, std::memory_order_relaxed);
    RunningPrograms snapshot;
    DIR* proc = ::opendir("/proc");
    if (proc == nullptr) {
        return snapshot;
    }
    while (const dirent* entry = ::readdir(proc)) {
        if (entry->d_name[0] < '0' || entry->d_name[0] > '9') {
            continue;
        }
        const std::string base = std::string("/proc/") + entry->d_name;
        // A program whose file was replaced reads "path (deleted)" and so
        // matches no file that is there now.
        if (std::string program = ReadHostLink(base + "/exe"); !program.empty()) {
            snapshot.m_paths.insert(std::move(program));
        }
        std::string arguments;
        if (ReadHostFile(base + "/cmdline", arguments) != 0) {
            continue;  // ended meanwhile
        }
        // A process in a chroot names paths from its own root.
        std::string root = ReadHostLink(base + "/root");
        if (root == "/") {
            root.clear();
        }
        const std::string folder = ReadHostLink(base + "/cwd");
        // Past the program's own name, NUL-separated.
        size_t at = arguments.find('\0');
        for (int i = 0; i < kArgumentsLooked && at != std::string::npos; ++i) {
            const size_t start = at + 1;
            at = arguments.find('\0', start);
            const std::string argument = arguments.substr(start, at - start);
            if (argument.empty()) {
                continue;
            }
            if (argument.front() == '/') {
                snapshot.m_paths.insert(Lexical(root + argument));
            } else if (!folder.empty()) {
                snapshot.m_paths.insert(Lexical(folder + "/" + argument));
            }
        }
    }
    ::closedir(proc);
    return snapshot;
}

bool RunningPrograms::Uses(const std::string& hostPath) const {
    if (m_paths.contains(Lexical(hostPath))) {
        return true;
    }
    char real[PATH_MAX];
    return ::realpath(hostPath.c_str(), real) != nullptr && m_paths.contains(real);
}

uint64_t RunningPrograms::TakenCount() {
    return g_taken.load(std::memory_order_relaxed);
}

}  // namespace zeph::platform
