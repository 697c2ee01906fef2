// Unpacking the resource packet: the installer's reader (its own file mapped
// read-only, the archive read straight from the view, files written through
// the platform layer) against a bare libarchive extraction of the same 7z
// archive from a file, written with stdio, in the same run. The figures are
// the ratio of the two speeds (vs_bare: 1.0 is as fast as the bare
// extraction) and how much the process's peak memory grew during our
// extraction (peak_growth_MiB): the packet is never copied, so the growth
// stays far below the packet's size.
#include <archive.h>
#include <archive_entry.h>
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "app/packet_reader.h"
#include "app/packet_writer.h"
#include "base/strings.h"
#include "bench/process_memory.h"
#include "platform/machine/paths.h"
#include "platform/machine/profile.h"

namespace {

namespace fs = std::filesystem;
constexpr uint64_t kMiB = 1024 * 1024;

// Text-like content that LZMA packs about four to one.
std::string Content(size_t size, unsigned seed) {
    static const char* const kWords[] = {"install",  "zeph",      "channel",       "packet",
                                         "window",   "tryno",     "<skin name=\"", "\"/>\n",
                                         "progress", "0123456789"};
    std::mt19937 random(seed);
    std::string out;
    out.reserve(size + 32);
    while (out.size() < size) {
        out += kWords[random() % 10];
        out.push_back(static_cast<char>('a' + random() % 26));
    }
    out.resize(size);
    return out;
}

struct Bench {
    fs::path dir;
    std::u16string installer;  // Windows form
    fs::path archive;
    uint64_t packetBytes = 0;
    uint64_t unpackedBytes = 0;

    Bench() {
        dir = fs::temp_directory_path() / ("zeph-bench-app-" + std::to_string(getpid()));
        fs::create_directories(dir);
        zeph::platform::SetCurrentProfile(zeph::platform::Profile::Open((dir / "prefix").string()));
        std::vector<zeph::PacketFile> files;
        for (unsigned i = 0; i < 8; ++i) {
            files.push_back(
                {"install_res/file" + std::to_string(i) + ".bin", Content(4 * kMiB, i)});
            unpackedBytes += 4 * kMiB;
        }
        std::string error;
        const auto bytes = zeph::Build7zArchive(files, error);
        if (!bytes) {
            std::fprintf(stderr, "cannot build the archive: %s\n", error.c_str());
            std::exit(1);
        }
        archive = dir / "packet.7z";
        std::ofstream(archive, std::ios::binary) << *bytes;
        std::string image(
            "\x7f"
            "ELF",
            4);
        image.resize(4096, '\0');
        const auto packed = zeph::AttachPacket(image, zeph::BuildPacket({*bytes}), nullptr, error);
        packetBytes = packed->size();
        std::ofstream(dir / "setup.exe", std::ios::binary) << *packed;
        installer = zeph::platform::ToWindowsPath((dir / "setup.exe").string()).value();
    }
    ~Bench() {
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
};

Bench& Shared() {
    static Bench bench;
    return bench;
}

// The reference: libarchive reading the archive file, stdio writing.
bool BareExtract(const fs::path& archivePath, const fs::path& out) {
    std::unique_ptr<archive, int (*)(archive*)> reader(archive_read_new(), archive_read_free);
    archive_read_support_format_7zip(reader.get());
    if (archive_read_open_filename(reader.get(), archivePath.c_str(), 1 << 16) != ARCHIVE_OK) {
        return false;
    }
    archive_entry* entry = nullptr;
    while (archive_read_next_header(reader.get(), &entry) == ARCHIVE_OK) {
        const fs::path target = out / archive_entry_pathname(entry);
        fs::create_directories(target.parent_path());
        std::FILE* file = std::fopen(target.c_str(), "wb");
        if (file == nullptr) {
            return false;
        }
        const void* block = nullptr;
        size_t size = 0;
        la_int64_t offset = 0;
        while (archive_read_data_block(reader.get(), &block, &size, &offset) == ARCHIVE_OK) {
            std::fwrite(block, 1, size, file);
        }
        std::fclose(file);
    }
    return true;
}

void BM_UnpackPacket(benchmark::State& state) {
    Bench& bench = Shared();
    double ours = 0;
    double bare = 0;
    long peakGrowth = 0;
    int round = 0;
    for (auto _ : state) {
        const fs::path bareOut = bench.dir / ("bare" + std::to_string(round));
        const auto t0 = std::chrono::steady_clock::now();
        if (!BareExtract(bench.archive, bareOut)) {
            state.SkipWithError("bare extraction failed");
            return;
        }
        const auto t1 = std::chrono::steady_clock::now();
        const fs::path ourOut = bench.dir / ("ours" + std::to_string(round));
        const long before = zeph::bench::StatusKiB("VmHWM:");
        const auto t2 = std::chrono::steady_clock::now();
        if (!zeph::UnpackPacket(bench.installer,
                                zeph::platform::ToWindowsPath(ourOut.string()).value())) {
            state.SkipWithError("unpack failed");
            return;
        }
        const auto t3 = std::chrono::steady_clock::now();
        peakGrowth = std::max(peakGrowth, zeph::bench::StatusKiB("VmHWM:") - before);
        bare += std::chrono::duration<double>(t1 - t0).count();
        ours += std::chrono::duration<double>(t3 - t2).count();
        std::error_code ec;
        fs::remove_all(bareOut, ec);
        fs::remove_all(ourOut, ec);
        ++round;
    }
    state.counters["vs_bare"] = bare / ours;
    state.counters["MB_per_s"] = static_cast<double>(bench.unpackedBytes) * round / ours / 1e6;
    state.counters["packet_MiB"] = static_cast<double>(bench.packetBytes) / kMiB;
    state.counters["peak_growth_MiB"] = static_cast<double>(peakGrowth) / 1024;
}
BENCHMARK(BM_UnpackPacket)->Iterations(5)->Unit(benchmark::kMillisecond);

}  // namespace
