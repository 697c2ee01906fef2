/*
 * Starts programs given as Windows command lines on Linux. StartProcess splits the line, maps the
 * program to a host path, checks that it is an ELF binary or a #! script, builds argv and the
 * environment, and hands a SpawnRequest to Spawn, which forks and execs. A Process then tracks the
 * child by pid and, when the kernel gives one, a pidfd. Reap is the single place that collects the
 * exit status, and Wait, ExitCode and the destructor all go through it. FindInteractiveUser lets a
 * root process start programs as the logged-in graphical user, and the file also lists processes
 * from /proc and wraps dlopen.
 */
#include "platform/processes/process.h"

#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <grp.h>
#include <linux/close_range.h>
#include <poll.h>
#include <pwd.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <map>
#include <thread>

#include "base/ascii.h"
#include "base/strings.h"
#include "platform/machine/host_io.h"
#include "platform/machine/paths.h"
#include "platform/machine/profile.h"
#include "platform/processes/command_line.h"
#include "platform/processes/process_spawn.h"

extern char** environ;

namespace zeph::platform {
namespace {

std::vector<std::string> OwnEnvironment() {
    std::vector<std::string> env;
    for (char** e = environ; e && *e; ++e) {
        env.emplace_back(*e);
    }
    return env;
}

// Erases every entry starting with "NAME=" and appends one new entry, so duplicates collapse and
// the variable moves to the end: {"A=1","B=2","A=3"} with A set to 9 becomes {"B=2","A=9"}. The
// match includes the '=', so setting A leaves "AB=..." alone.
void SetVariable(std::vector<std::string>& env, const std::string& name, const std::string& value) {
    const std::string prefix = name + "=";
    std::erase_if(env, [&](const std::string& entry) { return entry.rfind(prefix, 0) == 0; });
    env.push_back(prefix + value);
}

// The first entry starting with "NAME=" wins; a present but empty variable gives an empty string,
// not nullopt.
std::optional<std::string> GetVariable(const std::vector<std::string>& env,
                                       const std::string& name) {
    const std::string prefix = name + "=";
    for (const auto& entry : env) {
        if (entry.rfind(prefix, 0) == 0) {
            return entry.substr(prefix.size());
        }
    }
    return std::nullopt;
}

// An unreadable file gives an empty map, and a line without '=' is skipped. Each line is split at
// its first '=', so "A=b=c" maps A to "b=c". A key repeated later overwrites the earlier value.
std::map<std::string, std::string> ReadKeyValues(const std::string& path) {
    std::map<std::string, std::string> values;
    std::string text;
    if (ReadHostFile(path, text) != 0) {
        return values;
    }
    size_t pos = 0;
    while (pos < text.size()) {
        size_t end = text.find('\n', pos);
        if (end == std::string::npos) {
            end = text.size();
        }
        const std::string line = text.substr(pos, end - pos);
        if (const size_t eq = line.find('='); eq != std::string::npos) {
            values[line.substr(0, eq)] = line.substr(eq + 1);
        }
        pos = end + 1;
    }
    return values;
}

// Accepts only non-empty runs of at most ten ASCII digits, with no sign or spaces; it also picks
// the numeric /proc entries. uid is untouched on false.
bool ParseUid(const std::string& text, uint32_t& uid) {
    if (text.empty() || text.size() > 10 ||
        !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        return false;
    }
    uid = static_cast<uint32_t>(std::strtoul(text.c_str(), nullptr, 10));
    return true;
}

bool Exists(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0;
}

}  // namespace

// ZEPH_PREFIX is always the current profile's root, replacing any value inherited from base.
std::vector<std::string> ChildEnvironment(const std::vector<std::string>& base) {
    std::vector<std::string> env = base;
    SetVariable(env, "ZEPH_PREFIX", CurrentProfile()->Root());
    return env;
}

// Searches the PATH of the given environment, not this process's, with a fixed list when PATH is
// unset. A candidate must pass access(X_OK) and be a regular file, so a same-named directory is
// skipped. Returns an empty string when nothing matches.
std::string FindInPath(const std::string& name, const std::vector<std::string>& environment) {
    const std::string path =
        GetVariable(environment, "PATH").value_or("/usr/local/bin:/usr/bin:/bin");
    size_t pos = 0;
    // The <= lets a trailing colon yield one more, empty element. For "/bin:" the elements are
    // "/bin" and "." (empty means the current directory), and then pos becomes 6 and ends the
    // loop.
    while (pos <= path.size()) {
        size_t end = path.find(':', pos);
        if (end == std::string::npos) {
            end = path.size();
        }
        std::string dir = path.substr(pos, end - pos);
        if (dir.empty()) {
            dir = ".";
        }
        const std::string candidate = dir + "/" + name;
        if (::access(candidate.c_str(), X_OK) == 0) {
            struct stat st {};
            if (::stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
                return candidate;
            }
        }
        pos = end + 1;
    }
    return {};
}

// Child failures come back through a close-on-exec pipe. A successful execve closes the write end,
// so the parent reads end-of-file and returns the pid. A failure writes errno there instead.
WinError Spawn(const SpawnRequest& request, pid_t& pid) {
    // Everything the child needs is prepared here: after fork it may only
    // make async-signal-safe calls.
    std::vector<char*> argv;
    // argv and envp point into request's strings, so request must outlive execve; both arrays end
    // with the null pointer execve requires.
    for (const auto& arg : request.argv) {
        argv.push_back(const_cast<char*>(arg.c_str()));
    }
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (const auto& entry : request.environment) {
        envp.push_back(const_cast<char*>(entry.c_str()));
    }
    envp.push_back(nullptr);
    std::vector<gid_t> groups;
    if (request.user) {
        int count = 64;
        groups.resize(static_cast<size_t>(count));
        // getgrouplist returns -1 when the buffer is too small and stores the needed size in
        // count, so the buffer is grown and the call repeated. The final resize trims to the
        // number filled, clamped at zero.
        if (::getgrouplist(request.user->name.c_str(), request.user->gid, groups.data(), &count) <
            0) {
            groups.resize(static_cast<size_t>(count));
            ::getgrouplist(request.user->name.c_str(), request.user->gid, groups.data(), &count);
        }
        groups.resize(static_cast<size_t>(std::max(count, 0)));
    }
    int errorPipe[2];
    if (::pipe2(errorPipe, O_CLOEXEC) != 0) {
        return WinErrorFromErrno(errno);
    }
    const pid_t child = ::fork();
    if (child < 0) {
        const int err = errno;
        ::close(errorPipe[0]);
        ::close(errorPipe[1]);
        return WinErrorFromErrno(err);
    }
    // Marks every descriptor from 3 up close-on-exec, so inherited files do not reach the program
    // but stay usable until exec. The signal mask and SIGPIPE are reset because both survive fork
    // and exec.
    if (child == 0) {
        ::syscall(SYS_close_range, 3u, ~0u, CLOSE_RANGE_CLOEXEC);
        sigset_t all;
        sigemptyset(&all);
        ::sigprocmask(SIG_SETMASK, &all, nullptr);
        ::signal(SIGPIPE, SIG_DFL);
        int err = 0;
        // setgroups and setgid need privileges that setuid to a non-root user gives up, so they
        // must come first.
        if (request.user) {
            if (::setgroups(groups.size(), groups.data()) != 0 ||
                ::setgid(request.user->gid) != 0 || ::setuid(request.user->uid) != 0) {
                err = errno;
            }
        }
        if (err == 0 && !request.directory.empty() && ::chdir(request.directory.c_str()) != 0) {
            err = errno;
        }
        if (err == 0) {
            ::execve(request.program.c_str(), argv.data(), envp.data());
            err = errno;
        }
        // Reached only when a step or execve failed: the errno goes to the parent, and the child
        // exits with 127 without running atexit handlers.
        ssize_t ignored = ::write(errorPipe[1], &err, sizeof err);
        (void)ignored;
        ::_exit(127);
    }
    ::close(errorPipe[1]);
    // The parent's write end was closed just above; otherwise this read would never see
    // end-of-file after a successful exec.
    int childError = 0;
    ssize_t got = 0;
    do {
        got = ::read(errorPipe[0], &childError, sizeof childError);
    } while (got < 0 && errno == EINTR);
    ::close(errorPipe[0]);
    // A full errno means the child failed and already exited, so it is reaped here and no pid is
    // handed out. A short or empty read counts as a successful start.
    if (got == static_cast<ssize_t>(sizeof childError)) {
        ::waitpid(child, nullptr, 0);
        switch (childError) {
            case ENOENT:
                return WinError::FileNotFound;
            case ENOEXEC:
            case ELIBBAD:
                return WinError::BadExeFormat;
            case EACCES:
            case EPERM:
                return WinError::AccessDenied;
            default:
                return WinErrorFromErrno(childError);
        }
    }
    pid = child;
    return WinError::Success;
}

// The assignment disposes of any previous child first. When pidfd_open fails, m_pidfd is -1 and
// Wait falls back to polling.
void AdoptProcess(int pid, Process& out) {
    out = Process();
    out.m_pid = pid;
    out.m_pidfd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
    out.m_ended = false;
    out.m_exitCode = kStillActive;
}

// Only a whole decimal number from 0 to 11 is taken. "3" gives ShowMaximized, while "3x", "-1",
// "12", or an unset or empty variable give ShowDefault.
ShowWindow GetStartupShowWindow() {
    if (const char* value = std::getenv("ZEPH_SHOW_WINDOW"); value && *value) {
        char* end = nullptr;
        const long number = std::strtol(value, &end, 10);
        if (*end == '\0' && number >= 0 && number <= 11) {
            return static_cast<ShowWindow>(number);
        }
    }
    return ShowWindow::ShowDefault;
}

Process::~Process() {
    // Reap(No) first collects a process that already ended. Only a running one gets the detached
    // thread, which blocks in waitpid so the child does not stay a zombie.
    if (m_pid > 0 && !m_ended && !Reap(ReapWait::No)) {
        // Windows processes outlive their handles; someone must still reap it.
        std::thread([pid = m_pid] { ::waitpid(pid, nullptr, 0); }).detach();
    }
    if (m_pidfd >= 0) {
        ::close(m_pidfd);
    }
}

// Zeroing pid and pidfd in other leaves its destructor with nothing to reap or close.
Process::Process(Process&& other) noexcept
    : m_pid(other.m_pid),
      m_pidfd(other.m_pidfd),
      m_ended(other.m_ended),
      m_exitCode(other.m_exitCode) {
    other.m_pid = 0;
    other.m_pidfd = -1;
}

Process& Process::operator=(Process&& other) noexcept {
    if (this != &other) {
        // The temporary takes the current state, and its destructor closes the old pidfd and reaps
        // or hands off the old process when this block ends.
        Process old(std::move(*this));
        m_pid = other.m_pid;
        m_pidfd = other.m_pidfd;
        m_ended = other.m_ended;
        m_exitCode = other.m_exitCode;
        other.m_pid = 0;
        other.m_pidfd = -1;
    }
    return *this;
}

// Once m_ended is set, later calls return true without calling waitpid again; a pid can be waited
// for only once. With No, WNOHANG makes waitpid return 0 for a running process, which gives false.
bool Process::Reap(ReapWait wait) {
    if (m_ended) {
        return true;
    }
    int status = 0;
    pid_t result = 0;
    do {
        result = ::waitpid(m_pid, &status, wait == ReapWait::UntilEnded ? 0 : WNOHANG);
    } while (result < 0 && errno == EINTR);
    if (result == 0) {
        return false;
    }
    m_ended = true;
    if (result < 0) {
        m_exitCode = 0;  // reaped elsewhere (SIGCHLD ignored)
    } else if (WIFEXITED(status)) {
        m_exitCode = static_cast<uint32_t>(WEXITSTATUS(status));
    } else if (WIFSIGNALED(status)) {
        // A death by signal maps to 128 plus its number, so SIGKILL from Terminate gives 137.
        m_exitCode = 128u + static_cast<uint32_t>(WTERMSIG(status));
    }
    return true;
}

WaitResult Process::Wait(uint32_t timeoutMs) {
    if (m_pid <= 0) {
        return WaitResult::Failed;
    }
    if (m_ended || Reap(ReapWait::No)) {
        return WaitResult::Signaled;
    }
    // The pidfd polls readable when the process ends, so the blocking Reap that follows returns at
    // once.
    if (m_pidfd >= 0) {
        pollfd pfd{m_pidfd, POLLIN, 0};
        // kInfinite becomes poll's -1. Other values are capped at the largest int, so the cast
        // cannot turn a large timeout negative.
        const int timeout = timeoutMs == kInfinite
                                ? -1
                                : static_cast<int>(std::min<uint32_t>(timeoutMs, 0x7FFFFFFF));
        int ready = 0;
        do {
            ready = ::poll(&pfd, 1, timeout);
        } while (ready < 0 && errno == EINTR);
        if (ready > 0) {
            Reap(ReapWait::UntilEnded);
            return WaitResult::Signaled;
        }
        return ready == 0 ? WaitResult::Timeout : WaitResult::Failed;
    }
    // This loop runs only without a pidfd. waited counts 5 ms steps, so the timeout rounds up:
    // with 12 ms the process is checked at 0, 5, 10 and 15 ms; with 0 it is checked once.
    for (uint32_t waited = 0;; waited += 5) {
        if (Reap(ReapWait::No)) {
            return WaitResult::Signaled;
        }
        if (timeoutMs != kInfinite && waited >= timeoutMs) {
            return WaitResult::Timeout;
        }
        ::usleep(5000);
    }
}

// A non-blocking reap lets a process that ended since the last call report its code. An empty
// handle gives 0.
uint32_t Process::ExitCode() {
    if (m_pid <= 0) {
        return 0;
    }
    Reap(ReapWait::No);
    return m_ended ? m_exitCode : kStillActive;
}

// Sends SIGKILL without reaping. Wait, ExitCode or the destructor collects the status later, which
// then reads 137.
WinError Process::Terminate() {
    if (m_pid <= 0) {
        return WinError::InvalidHandle;
    }
    if (m_ended) {
        return WinError::AccessDenied;  // as for a process that already ended
    }
    if (::kill(m_pid, SIGKILL) != 0) {
        return WinErrorFromErrno(errno);
    }
    return WinError::Success;
}

// Every failure before Spawn returns with out left as an empty Process.
WinError StartProcess(std::u16string_view commandLine, const StartOptions& options, Process& out) {
    out = Process();
    const std::vector<std::u16string> args = SplitCommandLine(commandLine);
    if (args.empty() || args[0].empty()) {
        return WinError::InvalidParameter;
    }
    SpawnRequest request;
    std::vector<std::string> base = OwnEnvironment();
    // The interactive user is used only when one is found and differs from the effective user.
    // Then the base environment is that user's, not a copy of this process's.
    if (options.as == StartAs::InteractiveUser) {
        if (auto user = FindInteractiveUser(); user && user->uid != ::geteuid()) {
            base = user->environment;
            request.user = std::move(user);
        }
    }
    request.environment = ChildEnvironment(base);
    const std::u16string& program = args[0];
    // A name with no backslash, slash or colon is looked up in the child environment's PATH;
    // anything else is a Windows path mapped to the host.
    if (program.find_first_of(u"\\/:") == std::u16string::npos) {
        request.program = FindInPath(U8(program), request.environment);
        if (request.program.empty()) {
            return WinError::FileNotFound;
        }
    } else {
        const auto host = ToHostPath(program);
        if (!host) {
            return WinError::PathNotFound;
        }
        request.program = *host;
    }
    // These checks give Windows-style errors for a missing file, a directory, or a file that is
    // neither ELF nor #!. If the file cannot be opened, the format check is skipped and execve
    // decides.
    struct stat st {};
    if (::stat(request.program.c_str(), &st) != 0) {
        return errno == ENOENT ? WinError::FileNotFound : WinErrorFromErrno(errno);
    }
    if (S_ISDIR(st.st_mode)) {
        return WinError::AccessDenied;
    }
    char magic[4] = {};
    if (const int fd = ::open(request.program.c_str(), O_RDONLY | O_CLOEXEC); fd >= 0) {
        const ssize_t got = ::read(fd, magic, sizeof magic);
        ::close(fd);
        const bool elf = got == 4 && std::memcmp(magic,
                                                 "\x7f"
                                                 "ELF",
                                                 4) == 0;
        const bool script = got >= 2 && magic[0] == '#' && magic[1] == '!';
        if (!elf && !script) {
            return WinError::BadExeFormat;
        }
    }
    // Each read bit gains its matching execute bit, because 0444 shifted right by two is 0111. For
    // example, 0644 becomes 0755 and 0600 becomes 0700.
    if ((st.st_mode & 0111) == 0) {
        // A Windows machine runs any .exe; give the file its run bit.
        ::chmod(request.program.c_str(), (st.st_mode & 07777) | ((st.st_mode & 0444) >> 2));
    }
    // argv[0] is the resolved host path, not the name as written.
    request.argv.push_back(request.program);
    for (size_t i = 1; i < args.size(); ++i) {
        request.argv.push_back(U8(args[i]));
    }
    // These are set after ChildEnvironment, so they replace any inherited values.
    SetVariable(request.environment, "ZEPH_COMMAND_LINE", U8(commandLine));
    SetVariable(request.environment, "ZEPH_SHOW_WINDOW",
                std::to_string(static_cast<int32_t>(options.show)));
    if (!options.currentDirectory.empty()) {
        const auto dir = ToHostPath(options.currentDirectory);
        if (!dir) {
            return WinError::DirectoryInvalid;
        }
        request.directory = *dir;
    }
    pid_t pid = 0;
    if (const WinError e = Spawn(request, pid); e != WinError::Success) {
        return e;
    }
    AdoptProcess(pid, out);
    return WinError::Success;
}

uint32_t GetCurrentProcessId() {
    return static_cast<uint32_t>(::getpid());
}

namespace {

// The program a process runs, without the " (deleted)" the kernel adds when
// the file was replaced.
std::string ReadLink(const std::string& path) {
    // The size test needs something before the suffix, so a target that is only " (deleted)" is
    // kept.
    std::string target = ReadHostLink(path);
    constexpr std::string_view kDeleted = " (deleted)";
    if (target.size() > kDeleted.size() &&
        target.compare(target.size() - kDeleted.size(), kDeleted.size(), kDeleted) == 0) {
        target.resize(target.size() - kDeleted.size());
    }
    return target;
}

}  // namespace

std::optional<std::string> GetProcessEnvironmentVariable(const char* name) {
    const char* value = std::getenv(name);
    if (value == nullptr || *value == '\0') {
        return std::nullopt;
    }
    return std::string(value);
}

// With no Windows form the host path is returned in UTF-16; an unreadable link gives an empty
// string.
std::u16string GetModuleFileName() {
    const std::string exe = ReadLink("/proc/self/exe");
    if (exe.empty()) {
        return {};
    }
    return ToWindowsPath(exe).value_or(Utf8ToUtf16(exe));
}

// Entries that vanish before their stat file is read are skipped. The result is sorted by pid
// because readdir gives no order.
std::vector<ProcessEntry> SnapshotProcesses() {
    std::vector<ProcessEntry> entries;
    DIR* proc = ::opendir("/proc");
    if (proc == nullptr) {
        return entries;
    }
    while (const dirent* entry = ::readdir(proc)) {
        const std::string name = entry->d_name;
        uint32_t pid = 0;
        if (!ParseUid(name, pid)) {
            continue;
        }
        std::string stat;
        if (ReadHostFile("/proc/" + name + "/stat", stat) != 0) {
            continue;  // ended meanwhile
        }
        ProcessEntry item;
        item.pid = pid;
        // The name in stat sits in parentheses and may hold spaces or ')', so the last ')' ends
        // it. In "42 (a b) S 1", close is 7, close+2 is the state 'S', the next space is 10, and
        // the parent id 1 is read from 11.
        const size_t open = stat.find('(');
        const size_t close = stat.rfind(')');
        if (close != std::string::npos && close + 2 < stat.size()) {
            // After ") S " comes the parent's id.
            const size_t start = stat.find(' ', close + 2);
            if (start != std::string::npos) {
                item.parentPid =
                    static_cast<uint32_t>(std::strtoul(stat.c_str() + start + 1, nullptr, 10));
            }
        }
        // When the exe link cannot be read, exeName falls back to the parenthesised name from stat
        // and exePath stays empty.
        const std::string exe = ReadLink("/proc/" + name + "/exe");
        if (!exe.empty()) {
            item.exePath = ToWindowsPath(exe).value_or(u"");
            // For a path without '/', npos + 1 wraps to 0 and the whole string is the name.
            item.exeName = Utf8ToUtf16(exe.substr(exe.find_last_of('/') + 1));
        } else if (open != std::string::npos && close != std::string::npos && close > open) {
            item.exeName = Utf8ToUtf16(stat.substr(open + 1, close - open - 1));
        }
        entries.push_back(std::move(item));
    }
    ::closedir(proc);
    std::sort(entries.begin(), entries.end(),
              [](const ProcessEntry& a, const ProcessEntry& b) { return a.pid < b.pid; });
    return entries;
}

std::vector<ProcessEntry> FindProcessesByName(std::u16string_view name) {
    std::vector<ProcessEntry> found;
    for (auto& entry : SnapshotProcesses()) {
        if (AsciiEqualsIgnoreCase(entry.exeName, name)) {
            found.push_back(std::move(entry));
        }
    }
    return found;
}

// Only root looks: first at logind sessions, then SUDO_UID, then PKEXEC_UID, rejecting uid 0 at
// each step. The uid must also exist in the password database.
std::optional<InteractiveUser> FindInteractiveUser(const InteractiveUserSources& sources) {
    if (::geteuid() != 0) {
        return std::nullopt;
    }
    uint32_t uid = 0;
    std::string source;
    std::map<std::string, std::string> session;
    if (DIR* dir = ::opendir(sources.sessionsDir.c_str())) {
        std::vector<std::string> names;
        while (const dirent* entry = ::readdir(dir)) {
            const std::string name = entry->d_name;
            // Skips names containing a dot; sorting makes the choice among several sessions the
            // same on every run.
            if (name[0] != '.' && name.find('.') == std::string::npos) {
                names.push_back(name);
            }
        }
        ::closedir(dir);
        std::sort(names.begin(), names.end());
        for (const auto& name : names) {
            auto values = ReadKeyValues(sources.sessionsDir + "/" + name);
            const std::string& type = values["TYPE"];
            uint32_t candidate = 0;
            // A session must be active, local and x11, wayland or mir, with a non-root uid. The
            // first such session in sorted order wins, and its values are kept for DISPLAY.
            if (values["ACTIVE"] == "1" && values["REMOTE"] != "1" &&
                (type == "x11" || type == "wayland" || type == "mir") &&
                ParseUid(values["UID"], candidate) && candidate != 0) {
                uid = candidate;
                source = "logind session " + name;
                session = std::move(values);
                break;
            }
        }
    }
    if (uid == 0) {
        // A value given in sources wins; when sources gives none, the environment variable is
        // read.
        const std::optional<std::string> sudo =
            sources.sudoUid
                ? sources.sudoUid
                : (std::getenv("SUDO_UID") ? std::optional<std::string>(std::getenv("SUDO_UID"))
                                           : std::nullopt);
        const std::optional<std::string> pkexec =
            sources.pkexecUid
                ? sources.pkexecUid
                : (std::getenv("PKEXEC_UID") ? std::optional<std::string>(std::getenv("PKEXEC_UID"))
                                             : std::nullopt);
        // A value that fails to parse or is 0 falls through to the next source. When neither gives
        // a uid, there is no interactive user.
        if (sudo && ParseUid(*sudo, uid) && uid != 0) {
            source = "SUDO_UID";
        } else if (pkexec && ParseUid(*pkexec, uid) && uid != 0) {
            source = "PKEXEC_UID";
        } else {
            return std::nullopt;
        }
    }
    const passwd* pw = ::getpwuid(uid);
    if (pw == nullptr) {
        return std::nullopt;
    }
    InteractiveUser user;
    user.uid = uid;
    user.gid = pw->pw_gid;
    user.name = pw->pw_name;
    user.home = pw->pw_dir ? pw->pw_dir : "/";
    user.source = source;
    {
        int count = 64;
        std::vector<gid_t> groups(static_cast<size_t>(count));
        if (::getgrouplist(user.name.c_str(), user.gid, groups.data(), &count) < 0) {
            groups.resize(static_cast<size_t>(count));
            ::getgrouplist(user.name.c_str(), user.gid, groups.data(), &count);
        }
        groups.resize(static_cast<size_t>(std::max(count, 0)));
        // administrator is set when any of these groups exists and is among the user's groups.
        for (const char* admin : {"sudo", "wheel", "admin"}) {
            if (const group* g = ::getgrnam(admin);
                g && std::find(groups.begin(), groups.end(), g->gr_gid) != groups.end()) {
                user.administrator = true;
            }
        }
    }
    // The user's environment is built from scratch. It holds the account basics, a fixed PATH, the
    // runtime, bus and display settings when present, and LANG, LC_* and ZEPH_* copied from this
    // process.
    const std::vector<std::string> own = OwnEnvironment();
    auto& env = user.environment;
    env.push_back("HOME=" + user.home);
    env.push_back("USER=" + user.name);
    env.push_back("LOGNAME=" + user.name);
    env.push_back(std::string("SHELL=") +
                  (pw->pw_shell && *pw->pw_shell ? pw->pw_shell : "/bin/sh"));
    env.push_back("PATH=/usr/local/bin:/usr/bin:/bin");
    const std::string runtime = "/run/user/" + std::to_string(uid);
    if (Exists(runtime)) {
        env.push_back("XDG_RUNTIME_DIR=" + runtime);
        if (Exists(runtime + "/bus")) {
            env.push_back("DBUS_SESSION_BUS_ADDRESS=unix:path=" + runtime + "/bus");
        }
    }
    // The session's DISPLAY wins; this process's DISPLAY is used only when the session has none,
    // as when the user came from SUDO_UID.
    std::string display = session.count("DISPLAY") ? session["DISPLAY"] : "";
    if (display.empty()) {
        display = GetVariable(own, "DISPLAY").value_or("");
    }
    if (!display.empty()) {
        env.push_back("DISPLAY=" + display);
    }
    if (auto wayland = GetVariable(own, "WAYLAND_DISPLAY")) {
        env.push_back("WAYLAND_DISPLAY=" + *wayland);
    }
    if (Exists(user.home + "/.Xauthority")) {
        env.push_back("XAUTHORITY=" + user.home + "/.Xauthority");
    }
    for (const auto& entry : own) {
        if (entry.rfind("LANG=", 0) == 0 || entry.rfind("LC_", 0) == 0 ||
            entry.rfind("ZEPH_", 0) == 0) {
            env.push_back(entry);
        }
    }
    return user;
}

SharedLibrary::~SharedLibrary() {
    Unload();
}

SharedLibrary::SharedLibrary(SharedLibrary&& other) noexcept : m_handle(other.m_handle) {
    other.m_handle = nullptr;
}

// The current library is unloaded before other's is taken, and other is left empty.
SharedLibrary& SharedLibrary::operator=(SharedLibrary&& other) noexcept {
    if (this != &other) {
        Unload();
        m_handle = other.m_handle;
        other.m_handle = nullptr;
    }
    return *this;
}

void SharedLibrary::Unload() {
    if (m_handle) {
        ::dlclose(m_handle);
        m_handle = nullptr;
    }
}

// out is unloaded first, so it holds nothing after any failure. A path with no host form, or one
// that is not a regular file, gives ModNotFound; a file that fails dlopen gives BadExeFormat.
WinError SharedLibrary::Load(std::u16string_view path, SharedLibrary& out, std::string* detail) {
    out.Unload();
    const auto host = ToHostPath(path);
    if (!host) {
        return WinError::ModNotFound;
    }
    struct stat st {};
    if (::stat(host->c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
        return WinError::ModNotFound;
    }
    // RTLD_NOW resolves every symbol at load, so missing dependencies fail here, not at a later
    // call. RTLD_LOCAL keeps the library's symbols from resolving libraries loaded later.
    void* handle = ::dlopen(host->c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        if (detail) {
            const char* reason = ::dlerror();
            *detail = reason ? reason : "";
        }
        return WinError::BadExeFormat;
    }
    out.m_handle = handle;
    return WinError::Success;
}

// An unloaded library gives null rather than passing a null handle to dlsym.
void* SharedLibrary::Symbol(const char* name) const {
    return m_handle ? ::dlsym(m_handle, name) : nullptr;
}

}  // namespace zeph::platform
