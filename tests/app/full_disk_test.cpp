// A full disk under a download, the packet extraction and the log writer:
// each fails cleanly, leaves no partial file and says so in the log. The
// disk is a small tmpfs, so these tests need root (they skip otherwise).
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/logger.h"
#include "app/packet_reader.h"
#include "base/log.h"
#include "base/strings.h"
#include "net/downloader.h"
#include "platform/machine/clock.h"
#include "platform/machine/files.h"
#include "platform/machine/paths.h"
#include "tests/app/packet_test_support.h"
#include "tests/support/log_capture.h"
#include "tests/support/loopback_server.h"
#include "tests/support/profile_fixture.h"
#include "tests/support/small_disk.h"

namespace zeph {
namespace {

namespace fs = std::filesystem;

constexpr size_t kDiskBytes = 64 * 1024;

// Bytes that do not compress, so the archive cannot make them small.
std::string Noise(size_t size) {
    std::string bytes(size, '\0');
    uint32_t seed = 12345;
    for (auto& b : bytes) {
        seed = seed * 1103515245u + 12345u;
        b = static_cast<char>(seed >> 16);
    }
    return bytes;
}

std::u16string Win(const fs::path& host) {
    const auto path = platform::ToWindowsPath(host.string());
    EXPECT_TRUE(path.has_value()) << host;
    return path.value_or(u"");
}

bool AnyLineHas(const test::LogCapture& log, const std::string& a, const std::string& b) {
    for (const auto& line : log.Lines()) {
        if (line.find(a) != std::string::npos && line.find(b) != std::string::npos) {
            return true;
        }
    }
    return false;
}

const std::string kDiskFull = "There is not enough space on the disk.";

class FullDisk : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!disk.Mounted()) {
            GTEST_SKIP() << disk.Reason();
        }
    }

    test::ProfileFixture profile;
    test::SmallDisk disk{kDiskBytes};
};

TEST_F(FullDisk, DownloadFailsWithAWriteErrorAndLeavesNoFile) {
    test::LoopbackServer server;
    server.ServeBytes("/pkg.exe", Noise(4 * kDiskBytes));
    test::LogCapture log;
    const std::u16string target = Win(disk.Path() / "pkg.exe");
    int aux = 0;
    EXPECT_EQ(net::DownloadUrlToFile(U16(server.Url("/pkg.exe")), target, aux, nullptr, 0),
              net::DownloadCode::RequestFailed);
    EXPECT_EQ(aux, 23);  // CURLE_WRITE_ERROR
    EXPECT_FALSE(fs::exists(disk.Path() / "pkg.exe"));
    EXPECT_TRUE(AnyLineHas(log, "DownloadUrlToFile cannot write", kDiskFull));
}

// The resumable downloader retried a full disk 605 times, half a second
// apart: five minutes before the failure the user has to act on.
TEST_F(FullDisk, ResumableDownloadStopsAtTheFirstFullDisk) {
    test::LoopbackServer server;
    server.ServeBytes("/pkg.exe", Noise(4 * kDiskBytes));
    test::LogCapture log;
    int pauses = 0;
    static int* counter = nullptr;
    counter = &pauses;
    net::DownloadLimits limits;
    limits.pause = [](uint32_t) { ++*counter; };
    net::KCurlDownloader downloader(limits);
    int code = 0;
    EXPECT_EQ(downloader.Download(U16(server.Url("/pkg.exe")), Win(disk.Path() / "pkg.exe"), code,
                                  nullptr),
              net::DownloadCode::AttemptsExhausted);
    EXPECT_EQ(code, 23);  // CURLE_WRITE_ERROR
    EXPECT_EQ(pauses, 0);
    EXPECT_TRUE(AnyLineHas(log, "DownloadControl -- ExE", "Count = 1,"));
    EXPECT_FALSE(AnyLineHas(log, "DownloadControl -- ExE", "Count = 2,"));
    EXPECT_TRUE(AnyLineHas(log, "DownloadControl cannot write", kDiskFull));
}

TEST_F(FullDisk, PacketExtractionStopsAndRemovesTheHalfFile) {
    // The small file fits; the large one cannot.
    const std::string packed = test::Packed(
        test::FakeElf(), {{"a_small.txt", "small"}, {"b_large.bin", Noise(4 * kDiskBytes)}});
    const fs::path installer = profile.Root() / "setup.exe";
    std::ofstream(installer, std::ios::binary) << packed;
    test::LogCapture log;
    EXPECT_FALSE(UnpackPacket(Win(installer), Win(disk.Path() / "out")));
    EXPECT_EQ(platform::GetFileSize(Win(disk.Path() / "out" / "a_small.txt")), 5u);
    EXPECT_FALSE(fs::exists(disk.Path() / "out" / "b_large.bin"));
    EXPECT_TRUE(AnyLineHas(log, "Extract cannot write", kDiskFull));
    EXPECT_TRUE(log.Contains("Extract return:0"));
}

// The log file's text split at CR LF; a torn last line fails the test.
std::vector<std::string> LogLines(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<std::string> lines;
    size_t pos = 0;
    while (pos < bytes.size()) {
        const size_t end = bytes.find("\r\n", pos);
        if (end == std::string::npos) {
            ADD_FAILURE() << "a torn line: " << bytes.substr(pos);
            break;
        }
        lines.push_back(bytes.substr(pos, end - pos));
        pos = end + 2;
    }
    return lines;
}

bool EndsWith(const std::string& line, const std::string& tail) {
    return line.size() >= tail.size() &&
           line.compare(line.size() - tail.size(), tail.size(), tail) == 0;
}

TEST_F(FullDisk, LogWriterKeepsItsLinesWholeAndCatchesUpWhenSpaceReturns) {
    const fs::path file = disk.Path() / "vudaz.log";
    Logger logger;
    ASSERT_TRUE(logger.Start(Win(file)));
    Log("before the disk filled");
    // The first line reaches the file before the disk fills.
    for (int i = 0; i < 500 && LogLines(file).empty(); ++i) {
        platform::Sleep(10);
    }
    ASSERT_EQ(LogLines(file).size(), 1u);

    ASSERT_GT(disk.Fill(), 0u);
    // More than the page the file already has: this pass cannot write.
    const std::string filler(400, 'x');
    for (int i = 0; i < 20; ++i) {
        Log("while full %02d %s", i, filler.c_str());
    }
    for (int i = 0; i < 500 && logger.FailedWritePasses() == 0; ++i) {
        platform::Sleep(10);
    }
    ASSERT_GT(logger.FailedWritePasses(), 0u);
    // The writer may take a few lines into the file's last, half-used page
    // before a pass fails; whatever is there is whole lines.
    const auto whileFull = LogLines(file);  // also fails on a torn line
    ASSERT_GE(whileFull.size(), 1u);
    const size_t early = whileFull.size() - 1;
    ASSERT_LT(early, 20u);

    disk.Free();
    Log("after the disk was freed");
    logger.Stop();

    // Every line once and in order, with one notice where writing resumed.
    const auto lines = LogLines(file);
    ASSERT_EQ(lines.size(), 23u);
    EXPECT_TRUE(EndsWith(lines[0], "before the disk filled"));
    const std::string notice =
        "the log file could not be written for a while (" + kDiskFull + "); ";
    // The notice counts the lines of the pass that resumed writing. That
    // pass may have taken its lines before the last ones were logged (its
    // write only got through once the disk was freed): the rest follow in
    // the next pass, so it counts at least one line and at most all of them.
    const std::string& resumed = lines[1 + early];
    const size_t at = resumed.find(notice);
    ASSERT_NE(at, std::string::npos) << resumed;
    ASSERT_TRUE(EndsWith(resumed, " lines waited")) << resumed;
    const size_t waited = std::stoul(resumed.substr(at + notice.size()));
    EXPECT_GE(waited, 1u) << resumed;
    EXPECT_LE(waited, 21 - early) << resumed;
    size_t next = 1;
    for (int i = 0; i < 20; ++i, ++next) {
        if (next == 1 + early) {
            ++next;  // the notice
        }
        char expected[32];
        std::snprintf(expected, sizeof expected, "while full %02d ", i);
        EXPECT_TRUE(EndsWith(lines[next], expected + filler)) << next << ": " << lines[next];
    }
    EXPECT_TRUE(EndsWith(lines[22], "after the disk was freed"));
}

}  // namespace
}  // namespace zeph
