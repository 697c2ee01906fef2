// The fault matrix: every transfer the installer makes, against `zephctl
// serve --faults` with each kind of bad network. Every cell must end in its
// expected code within its time limit, leave no partial file behind, and the
// same transfer must then succeed against a good server.
//
// The table in docs/reliability.md is what this test measures; it fails when
// the two differ (apart from the seconds). After a deliberate change,
// regenerate it with
//
//   ZEPH_UPDATE_FAULT_MATRIX=1 ctest --test-dir build -R driver.FaultMatrix
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "base/strings.h"
#include "net/curl_easy.h"
#include "net/downloader.h"
#include "net/http_request.h"
#include "report/install_report.h"
#include "report/report_blocks.h"
#include "report/report_objects.h"
#include "rules/install_config.h"
#include "tests/driver/channel_server.h"
#include "tests/net/net_test_util.h"
#include "tests/support/temp_dir.h"

namespace zeph {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// The time limits of this run: every transfer's limit is capped at
// kCeiling seconds; the resumable download makes short attempts.
constexpr long kCeiling = 3;
const net::DownloadLimits kResumeLimits{
    .attempts = 8, .attemptSeconds = 2, .pauseMs = 100, .probeSeconds = 3, .pause = nullptr};

// Scheduling slack on top of a documented limit: the cells run at once on a
// loaded machine.
constexpr double kSlackSeconds = 3.0;

enum class Row : uint8_t { Config, Package, Resumable, Picture, Update, Telemetry };

struct RowInfo {
    Row row;
    const char* name;
    double limitSeconds;  // the longest this transfer may take in this run
};

const RowInfo kRows[] = {
    {Row::Config, "configuration fetch", kCeiling},
    // Header probe, then the GET.
    {Row::Package, "package download", 2.0 * kCeiling},
    {Row::Resumable, "resumable download",
     kCeiling + kResumeLimits.attempts*(kResumeLimits.attemptSeconds + 0.1)},
    {Row::Picture, "screen picture", 2.0 * kCeiling},
    {Row::Update, "update check", kCeiling},
    {Row::Telemetry, "telemetry", kCeiling},
};

struct Fault {
    const char* name;
    const char* rules;
};

// Bodies: the package is 48 KiB, the resumable file 3 KiB, the signed
// configuration about 3 KB, the update document 338 bytes. At 512 bytes a
// second the large ones cannot arrive within the 3-second limit and the
// update document can; the resumable download gets there piece by piece.
const Fault kFaults[] = {
    {"delay 500 ms", "* delay=500ms\n"},
    {"stall", "* stall-after=0\n"},
    {"connection reset", "* reset\n"},
    {"Content-Length too long", "* length=1m\n"},
    {"no Content-Length", "* no-length\n"},
    {"404", "* status=404\n"},
    {"500", "* status=500\n"},
    // A first transfer cut short makes the resumable download ask for a range.
    {"Range ignored",
     "/sem/installer/resume.bin method=GET times=1 reset-after=1k\n* ignore-range\n"},
    {"trickle 512 B/s", "* rate=512\n"},
    {"redirect loop", "* redirect=/loop\n"},
};

std::string Bytes(size_t size, uint32_t seed) {
    std::string bytes(size, '\0');
    for (auto& b : bytes) {
        seed = seed * 1103515245u + 12345u;
        b = static_cast<char>(seed >> 16);
    }
    return bytes;
}

std::string Url(int port, const std::string& path) {
    return "http://127.0.0.1:" + std::to_string(port) + path;
}

std::vector<uint8_t> TelemetryRecord() {
    KInstallReport report;
    auto pub = std::make_unique<KPublicBlock>();
    pub->FillPublicBlock(u"222", u"716", u"1", u"0123456789ABCDEF0123456789ABCDEF");
    report.AddBlock(std::move(pub));
    ZEdozureRare::ZEdozureRareReport r;
    r.what = 1;
    auto block = std::make_unique<ZEdozureRareBlock>();
    block->FillStatus(r);
    report.AddBlock(std::move(block));
    return report.BuildRecord().value_or(std::vector<uint8_t>{});
}

struct Outcome {
    std::string code;
    double seconds = 0;
    size_t filesLeft = 0;
    std::string body;  // a small request's reply, a download's file
};

size_t CountFiles(const fs::path& folder) {
    size_t count = 0;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(folder, ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
        count += it->is_regular_file() ? 1 : 0;
    }
    return count;
}

std::string ReadWhole(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// One transfer of `row` against the server on `port`, into `folder` (a
// folder of the test's own, empty before the first run).
Outcome RunCell(Row row, int port, const test::ScopedProfile& profile, const std::string& folder,
                const std::vector<uint8_t>& record) {
    Outcome out;
    const auto start = Clock::now();
    const std::string file = folder + "/file";
    const fs::path host = profile.Host(folder);
    const std::u16string target = profile.Win(folder + "\\file");
    std::string body;
    switch (row) {
        case Row::Config:
        case Row::Update: {
            const std::string path = row == Row::Config ? "/seminstall/222/716.xml?time=1700000000"
                                                        : "/defend/o1/jcqgx.ini";
            out.code = std::to_string(net::HttpGet(U16(Url(port, path)), body));
            out.body = body;
            break;
        }
        case Row::Telemetry:
            out.code = std::to_string(
                net::HttpPost(U16(Url(port, "/c/")), record.data(), record.size(), body));
            out.body = body;
            break;
        case Row::Package:
        case Row::Picture: {
            const std::string path =
                row == Row::Package ? "/sem/installer/big.bin" : "/sem/installer/716.png";
            int aux = 0;
            // The installer's limits (300 s and more) are capped by the ceiling.
            const auto code =
                net::DownloadUrlToFile(U16(Url(port, path)), target, aux, nullptr, 300);
            out.code = std::to_string(net::ToInt(code));
            if (code != net::DownloadCode::Ok) {
                out.code += "/" + std::to_string(aux);
            }
            break;
        }
        case Row::Resumable: {
            int resultCode = 0;
            net::KCurlDownloader downloader(kResumeLimits);
            const auto code = downloader.Download(U16(Url(port, "/sem/installer/resume.bin")),
                                                  target, resultCode, nullptr);
            out.code = std::to_string(net::ToInt(code));
            if (code != net::DownloadCode::Ok) {
                out.code += "/" + std::to_string(resultCode);
                // The install driver deletes what a failed download left.
                std::error_code ec;
                fs::remove(host / "file", ec);
            }
            break;
        }
    }
    out.seconds = std::chrono::duration<double>(Clock::now() - start).count();
    out.filesLeft = CountFiles(host);
    if (row == Row::Package || row == Row::Picture || row == Row::Resumable) {
        out.body = ReadWhole(host / "file");
    }
    return out;
}

struct Cell {
    const RowInfo* row;
    const Fault* fault;
    Outcome faulty;
    Outcome good;  // the same transfer on a good network afterwards
};

std::string Table(const std::vector<Cell>& cells, bool withSeconds) {
    std::ostringstream out;
    out << "| transfer | fault | code | limit (s) | seconds | files left |\n"
        << "|---|---|---|---|---|---|\n";
    for (const auto& c : cells) {
        char seconds[32];
        std::snprintf(seconds, sizeof seconds, "%.1f", c.faulty.seconds);
        out << "| " << c.row->name << " | " << c.fault->name << " | " << c.faulty.code << " | "
            << c.row->limitSeconds << " | " << (withSeconds ? seconds : "") << " | "
            << c.faulty.filesLeft << " |\n";
    }
    return out.str();
}

// The table between the markers of docs/reliability.md.
constexpr std::string_view kBegin = "<!-- fault matrix: begin -->\n";
constexpr std::string_view kEnd = "<!-- fault matrix: end -->\n";

// The table without its seconds, for comparing.
std::string WithoutSeconds(const std::string& table) {
    std::istringstream in(table);
    std::string result;
    for (std::string line; std::getline(in, line);) {
        // The fifth column holds the seconds.
        size_t bar = 0;
        for (int i = 0; i < 4 && bar != std::string::npos; ++i) {
            bar = line.find('|', bar + 1);
        }
        const size_t next = bar == std::string::npos ? bar : line.find('|', bar + 1);
        if (next != std::string::npos && line.rfind("|---", 0) != 0) {
            line = line.substr(0, bar + 1) + line.substr(next);
        }
        result += line + "\n";
    }
    return result;
}

TEST(FaultMatrix, EveryTransferAgainstEveryFault) {
    test::ScopedProfile profile;
    net::SetTimeLimitCeiling(kCeiling);
    const std::string package = Bytes(48 * 1024, 1);
    const std::string resume = Bytes(3 * 1024, 2);

    test::ChannelServerProcess good;
    ASSERT_TRUE(good.Started());
    std::vector<std::unique_ptr<test::ChannelServerProcess>> servers;
    for (const auto& fault : kFaults) {
        servers.push_back(std::make_unique<test::ChannelServerProcess>(
            test::ChannelServerProcess::Options{.faults = fault.rules}));
        ASSERT_TRUE(servers.back()->Started()) << fault.name;
    }
    good.WriteFile("sem/installer/big.bin", package);
    good.WriteFile("sem/installer/resume.bin", resume);
    for (auto& server : servers) {
        server->WriteFile("sem/installer/big.bin", package);
        server->WriteFile("sem/installer/resume.bin", resume);
    }
    const std::string picture =
        ReadWhole(test::RepoRoot() / "resources/sample-channel/sem/installer/716.png");
    const auto record = TelemetryRecord();
    ASSERT_FALSE(record.empty());

    // Every cell in parallel: the slowest one sets the pace.
    std::vector<Cell> cells;
    for (const auto& row : kRows) {
        for (const auto& fault : kFaults) {
            cells.push_back({&row, &fault, {}, {}});
        }
    }
    std::vector<std::future<void>> running;
    for (size_t i = 0; i < cells.size(); ++i) {
        const size_t faultIndex = static_cast<size_t>(cells[i].fault - kFaults);
        const int faultyPort = servers[faultIndex]->Port();
        const std::string folder = "cell" + std::to_string(i);
        fs::create_directories(profile.Host(folder));
        running.push_back(std::async(std::launch::async, [&, i, faultyPort, folder] {
            Cell& cell = cells[i];
            cell.faulty = RunCell(cell.row->row, faultyPort, profile, folder, record);
            cell.good = RunCell(cell.row->row, good.Port(), profile, folder, record);
        }));
    }
    for (auto& r : running) {
        r.wait();
    }
    net::SetTimeLimitCeiling(0);

    for (const auto& c : cells) {
        const std::string where = std::string(c.row->name) + " / " + c.fault->name;
        EXPECT_LE(c.faulty.seconds, c.row->limitSeconds + kSlackSeconds) << where;
        const bool failed = c.faulty.code != "0";
        const bool isFile = c.row->row == Row::Package || c.row->row == Row::Picture ||
                            c.row->row == Row::Resumable;
        if (failed) {
            EXPECT_EQ(c.faulty.filesLeft, 0u) << where << ": a failure leaves no file";
        } else if (isFile) {
            EXPECT_EQ(c.faulty.filesLeft, 1u) << where;
        }
        // The next run on a good network succeeds, whatever the last one left.
        EXPECT_EQ(c.good.code, "0") << where;
        // A download that succeeded holds all of the file, on either network.
        auto expectWhole = [&](const std::string& whole) {
            EXPECT_TRUE(c.good.body == whole) << where;
            if (!failed) {
                EXPECT_TRUE(c.faulty.body == whole) << where << ": success means all of it";
            }
        };
        switch (c.row->row) {
            case Row::Package:
                expectWhole(package);
                break;
            case Row::Resumable:
                expectWhole(resume);
                break;
            case Row::Picture:
                expectWhole(picture);
                break;
            case Row::Config: {
                KInstallConfigMgr manager;
                EXPECT_EQ(manager.LoadFromBody(c.good.body), ConfigResult::Ok) << where;
                break;
            }
            case Row::Update:
                EXPECT_NE(c.good.body.find("[UiExe]"), std::string::npos) << where;
                break;
            case Row::Telemetry:
                EXPECT_FALSE(c.good.body.empty()) << where;
                break;
        }
    }

    const std::string table = Table(cells, true);
    const fs::path doc = test::RepoRoot() / "docs/reliability.md";
    std::string text = ReadWhole(doc);
    const size_t begin = text.find(kBegin);
    const size_t end = text.find(kEnd);
    ASSERT_NE(begin, std::string::npos) << doc << " lacks the fault matrix markers";
    ASSERT_NE(end, std::string::npos);
    const size_t from = begin + kBegin.size();
    if (std::getenv("ZEPH_UPDATE_FAULT_MATRIX") != nullptr) {
        text.replace(from, end - from, table);
        std::ofstream(doc, std::ios::binary | std::ios::trunc) << text;
        return;
    }
    EXPECT_EQ(WithoutSeconds(text.substr(from, end - from)), WithoutSeconds(table))
        << "the measured matrix differs from docs/reliability.md; after a deliberate change "
           "run with ZEPH_UPDATE_FAULT_MATRIX=1. Measured:\n"
        << table;
}

}  // namespace
}  // namespace zeph
