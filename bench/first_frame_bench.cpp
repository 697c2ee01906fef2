// From process start to the first painted frame of the main window: the
// packed installer (zephctl pack with the sample packet; the packet is
// unpacked, and every server is a closed port on 127.0.0.1, so the
// configuration fetch fails at once) against a bare program that opens a
// window of the same size and draws one line of text with cairo and pango,
// both on the headless backend, in the same run. A frame counts as painted
// when the headless backend has written its first snapshot (ZEPH_SHOTS),
// which both programs pay for alike. The figures are the medians of both
// (installer_ms, bare_ms) and their ratio (vs_bare: 1.0 is as fast as the
// bare program).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/inotify.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// A port nobody listens on: bound once, then let go.
int ClosedPort() {
    const int s = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    ::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
    ::getsockname(s, reinterpret_cast<sockaddr*>(&a), &len);
    ::close(s);
    return ntohs(a.sin_port);
}

struct Bench {
    fs::path dir;
    fs::path installer;
    std::vector<std::string> env;
    int runs = 0;

    Bench() {
        dir = fs::temp_directory_path() / ("zeph-bench-first-frame-" + std::to_string(getpid()));
        fs::create_directories(dir);
        installer = dir / "ZephSetup.exe";
        const std::string pack = std::string("'") + ZEPHCTL_PATH + "' pack --installer '" +
                                 ZEPHSETUP_PATH + "' --res '" + ZEPH_PACKET_DIR + "' --out '" +
                                 installer.string() + "' >/dev/null";
        if (std::system(pack.c_str()) != 0) {
            std::fprintf(stderr, "cannot pack the installer\n");
            std::exit(1);
        }
        const std::string host = "127.0.0.1:" + std::to_string(ClosedPort());
        std::ofstream ini(dir / "endpoints.ini");
        ini << "[endpoints]\n";
        for (const char* key : {"config", "pictures", "catalogue", "update", "city1", "city2",
                                "city3", "cityid", "telemetry", "probe"}) {
            ini << key << "=" << host << "\n";
        }
        for (char** e = environ; *e != nullptr; ++e) {
            const std::string_view v = *e;
            if (!v.starts_with("ZEPH_") && !v.starts_with("DISPLAY=") &&
                !v.starts_with("WAYLAND_DISPLAY=")) {
                env.emplace_back(v);
            }
        }
        env.push_back("ZEPH_UI=headless");
        env.push_back("ZEPH_PREFIX=" + (dir / "prefix").string());
        env.push_back("ZEPH_ENDPOINTS=" + (dir / "endpoints.ini").string());
    }
    ~Bench() {
        std::error_code ec;
        fs::remove_all(dir, ec);
    }

    // Seconds from the start of `program` to its first snapshot; the
    // program is ended then. Negative when none came within 60 s.
    double TimeToFirstFrame(const std::string& program) {
        const fs::path shots = dir / ("shots" + std::to_string(++runs));
        fs::create_directories(shots);
        std::vector<std::string> vars = env;
        vars.push_back("ZEPH_SHOTS=" + shots.string());
        std::vector<char*> envp;
        for (auto& v : vars) {
            envp.push_back(v.data());
        }
        envp.push_back(nullptr);
        std::string path = program;
        char* argv[] = {path.data(), nullptr};

        const int watch = inotify_init1(IN_CLOEXEC);
        inotify_add_watch(watch, shots.c_str(), IN_CLOSE_WRITE);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        pid_t pid = -1;
        const auto start = Clock::now();
        const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv, envp.data());
        posix_spawn_file_actions_destroy(&actions);
        double seconds = -1;
        if (spawned == 0) {
            const auto deadline = start + std::chrono::seconds(60);
            while (seconds < 0 && Clock::now() < deadline) {
                pollfd p{watch, POLLIN, 0};
                if (poll(&p, 1, 1000) <= 0) {
                    continue;
                }
                alignas(inotify_event) char buffer[4096];
                const ssize_t n = read(watch, buffer, sizeof buffer);
                for (ssize_t at = 0; at < n;) {
                    const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
                    if (event->len > 0 && std::string_view(event->name).ends_with(".png")) {
                        seconds = std::chrono::duration<double>(Clock::now() - start).count();
                        break;
                    }
                    at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
                }
            }
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
        close(watch);
        return seconds;
    }
};

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

void BM_FirstFrame(benchmark::State& state) {
    static Bench bench;
    // The first run makes the machine profile.
    bench.TimeToFirstFrame(bench.installer.string());
    bench.TimeToFirstFrame(ZEPH_FIRST_FRAME_BARE);
    std::vector<double> installer;
    std::vector<double> bare;
    for (auto _ : state) {
        const double b = bench.TimeToFirstFrame(ZEPH_FIRST_FRAME_BARE);
        const double i = bench.TimeToFirstFrame(bench.installer.string());
        if (b < 0 || i < 0) {
            state.SkipWithError("no frame within 60 seconds");
            return;
        }
        bare.push_back(b);
        installer.push_back(i);
        state.SetIterationTime(i);
    }
    const double i = Median(installer);
    const double b = Median(bare);
    state.counters["installer_ms"] = i * 1000;
    state.counters["bare_ms"] = b * 1000;
    state.counters["vs_bare"] = b > 0 ? i / b : 0;
}
BENCHMARK(BM_FirstFrame)->UseManualTime()->Iterations(15)->Unit(benchmark::kMillisecond);

}  // namespace
