// CheckFileMd5 on a 1 GiB package file against md5sum on the same file in
// the same run. Each round runs md5sum first, then our check, both on a warm
// page cache, so the figure compares the digest work and the reading, not
// the disk. The figure is vs_md5sum: our throughput over md5sum's (1.0 is
// as fast; the goal is at least 0.9). The file lives in the temporary
// folder (ZEPH_BENCH_SIZE_MIB changes its size) and is removed afterwards.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "base/md5.h"
#include "launch/md5_check.h"
#include "platform/machine/paths.h"
#include "platform/machine/profile.h"

namespace {

namespace fs = std::filesystem;
constexpr uint64_t kMiB = 1024 * 1024;

struct Bench {
    fs::path dir;
    fs::path file;
    std::u16string windowsPath;
    std::u16string expected;
    uint64_t bytes = 0;

    Bench() {
        uint64_t mib = 1024;
        if (const char* size = std::getenv("ZEPH_BENCH_SIZE_MIB")) {
            mib = std::strtoull(size, nullptr, 10);
        }
        bytes = mib * kMiB;
        dir = fs::temp_directory_path() / ("zeph-bench-launch-" + std::to_string(getpid()));
        fs::create_directories(dir);
        zeph::platform::SetCurrentProfile(zeph::platform::Profile::Open((dir / "prefix").string()));
        file = dir / "package.bin";
        std::ofstream out(file, std::ios::binary);
        std::mt19937_64 random(7);
        std::vector<uint64_t> block(kMiB / sizeof(uint64_t));
        zeph::Md5Hasher hasher;
        for (uint64_t written = 0; written < bytes; written += kMiB) {
            for (auto& word : block) {
                word = random();
            }
            out.write(reinterpret_cast<const char*>(block.data()), kMiB);
            hasher.Update(block.data(), kMiB);
        }
        out.close();
        expected = zeph::ToHexW(hasher.Final(), zeph::HexCase::Lower);
        windowsPath = zeph::platform::ToWindowsPath(file.string()).value();
    }
    ~Bench() {
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
};

double Seconds(std::chrono::steady_clock::duration d) {
    return std::chrono::duration<double>(d).count();
}

void BM_CheckFileMd5VsMd5sum(benchmark::State& state) {
    Bench bench;
    const std::string command = "md5sum '" + bench.file.string() + "' >/dev/null";
    // One untimed pass of each warms the page cache.
    if (std::system(command.c_str()) != 0 ||
        !zeph::CheckFileMd5(bench.windowsPath, bench.expected)) {
        state.SkipWithError("md5sum or CheckFileMd5 failed");
        return;
    }
    double ours = 0;
    double reference = 0;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        const int rc = std::system(command.c_str());
        const auto t1 = std::chrono::steady_clock::now();
        const bool matched = zeph::CheckFileMd5(bench.windowsPath, bench.expected);
        const auto t2 = std::chrono::steady_clock::now();
        if (rc != 0 || !matched) {
            state.SkipWithError("md5sum or CheckFileMd5 failed");
            return;
        }
        reference += Seconds(t1 - t0);
        ours += Seconds(t2 - t1);
        state.SetIterationTime(Seconds(t2 - t1));
    }
    const double mb =
        static_cast<double>(bench.bytes) / 1e6 * static_cast<double>(state.iterations());
    state.counters["ours_MB_per_s"] = mb / ours;
    state.counters["md5sum_MB_per_s"] = mb / reference;
    state.counters["vs_md5sum"] = reference / ours;
    state.SetBytesProcessed(static_cast<int64_t>(bench.bytes) * state.iterations());
}
BENCHMARK(BM_CheckFileMd5VsMd5sum)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace
