/*
 * Checks that AccessLogFile adds lines to an existing file and that Flush makes every earlier
 * Write visible on disk. Destroying the log writes any lines still held back, and a failed Open
 * returns null with its message in the error argument. The second test writes from eight threads
 * at once and reads the file back after the log is destroyed. It checks that no line is split or
 * mixed with another, and that each thread's lines keep their order.
 */
#include "tools/server/access_log.h"

#include <gtest/gtest.h>

#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/temp_dir.h"

namespace zeph::server {
namespace {

// Splits text on '\n' with getline, so a trailing newline adds no empty last element, and "a\nb\n"
// gives two lines.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

TEST(AccessLogFile, FlushShowsEveryLineWrittenBeforeIt) {
    test::TempDir dir;
    const auto path = dir.Path() / "access.log";
    // The log is opened on a file that already holds a line, so the expected text proves Open
    // appends rather than truncates.
    dir.Write("access.log", "an older line\n");
    std::string error;
    auto log = AccessLogFile::Open(path.string(), error);
    ASSERT_TRUE(log) << error;
    log->Write("first");
    log->Write("second");
    log->Flush();
    // Flush alone must put both lines on disk while the log is still open.
    EXPECT_EQ(test::ReadFile(path), "an older line\nfirst\nsecond\n");
    log->Write("third");
    log.reset();  // closing writes the rest
    EXPECT_EQ(test::ReadFile(path), "an older line\nfirst\nsecond\nthird\n");

    // A path under folders that do not exist makes Open fail, and the error names the full path.
    EXPECT_FALSE(AccessLogFile::Open((dir.Path() / "no/such/dir/log").string(), error));
    EXPECT_EQ(error, "cannot open the access log " + (dir.Path() / "no/such/dir/log").string());
}

// Lines from many threads arrive whole, each thread's in its own order.
TEST(AccessLogFile, LinesFromManyThreadsStayWholeAndInOrder) {
    test::TempDir dir;
    const auto path = dir.Path() / "access.log";
    std::string error;
    auto log = AccessLogFile::Open(path.string(), error);
    ASSERT_TRUE(log) << error;
    constexpr int kThreads = 8, kEach = 2000;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < kEach; ++i) {
                // Each line is "<thread> <index>" followed by 40 'x', for example "3 17xxxx…". The
                // index and the x's run together, so `>>` reads the index as an int and stops at
                // the first 'x'.
                log->Write(std::to_string(t) + " " + std::to_string(i) + std::string(40, 'x'));
            }
        });
    }
    for (auto& t : threads) {
        t.join();
    }
    log.reset();
    std::vector<int> next(kThreads, 0);
    const auto lines = Lines(test::ReadFile(path));
    // 8 threads × 2000 lines gives 16000 lines in all, so none may be lost or merged.
    ASSERT_EQ(lines.size(), size_t{kThreads * kEach});
    for (const auto& line : lines) {
        std::istringstream in(line);
        int t = -1, i = -1;
        std::string rest;
        in >> t >> i >> rest;
        ASSERT_TRUE(t >= 0 && t < kThreads) << line;
        // next[t] holds the index each thread should show next, so any line out of order within
        // its thread fails here.
        EXPECT_EQ(i, next[t]++) << line;
        EXPECT_EQ(rest, std::string(40, 'x')) << line;
    }
}

}  // namespace
}  // namespace zeph::server
