/*
 * Tests the logger from both ends: how one line is built (time stamp prefix, then the message cut
 * to 499 bytes on a code page character boundary), and what reaches the log file through a started
 * Logger. Covered are the file's location, rotation to a backup at half a mebibyte, pausing
 * through a named event another process sets or resets, a bounded queue while the file cannot be
 * opened, and appends that leave no partial text. Each fixture test starts a Logger, logs through
 * the free Log function or the member, and calls Stop before reading the file back. Reading
 * helpers split the file on CR LF and strip the time stamp, so checks compare messages only.
 */
#include "app/logger.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>

#include <filesystem>
#include <string>
#include <vector>

#include "base/log.h"
#include "base/strings.h"
#include "platform/machine/clock.h"
#include "platform/machine/files.h"
#include "platform/machine/paths.h"
#include "platform/machine/system_info.h"
#include "platform/processes/process.h"
#include "tests/support/profile_fixture.h"
#include "tests/support/temp_dir.h"

namespace zeph {
namespace {

// The log file's lines without their CR LF; fails on a line without one.
std::vector<std::string> FileLines(const std::u16string& path) {
    std::string bytes;
    // A missing or unreadable file gives no lines, so the caller's size or content check is what
    // fails.
    if (platform::ReadWholeFile(path, bytes) != platform::WinError::Success) {
        return {};
    }
    std::vector<std::string> lines;
    size_t pos = 0;
    // Trace for "ab\r\ncd\r\n": the first pass keeps "ab" and moves pos to 4, the second keeps
    // "cd" and moves pos to 8, which ends the loop.
    while (pos < bytes.size()) {
        const size_t end = bytes.find("\r\n", pos);
        if (end == std::string::npos) {
            ADD_FAILURE() << "line without CR LF: " << bytes.substr(pos);
            break;
        }
        lines.push_back(bytes.substr(pos, end - pos));
        pos = end + 2;
    }
    return lines;
}

// The length of the time stamp at the start of `line` ("2024-3-7 09:05:01
// 042" and two blanks), or 0 when there is none. In the shape, '9' is one
// digit, '+' one or two digits.
size_t PrefixLength(const std::string& line) {
    static const std::string kShape = "9999-+-+ 99:99:99 999  ";
    // `at` walks the line in step with the shape, so after the last blank it is the prefix length:
    // "2024-3-7 09:05:01 042  " gives 23.
    size_t at = 0;
    for (char want : kShape) {
        // False past the end of the line, so a line shorter than the shape returns 0 instead of
        // reading out of range.
        auto digit = [&] { return at < line.size() && line[at] >= '0' && line[at] <= '9'; };
        if (want == '9' || want == '+') {
            if (!digit()) {
                return 0;
            }
            ++at;
            // A '+' takes a second digit only when one follows, so "12-" is read whole and "3-"
            // stops at the dash.
            if (want == '+' && digit()) {
                ++at;
            }
        } else if (at < line.size() && line[at] == want) {
            ++at;
        } else {
            return 0;
        }
    }
    return at;
}

// The message part of a line, after the time stamp and its two blanks.
std::string MessageOf(const std::string& line) {
    const size_t prefix = PrefixLength(line);
    // The whole line is returned so the failing comparison still shows what was written.
    if (prefix == 0) {
        ADD_FAILURE() << "no time stamp: " << line;
        return line;
    }
    return line.substr(prefix);
}

// Every message in the file, in file order.
std::vector<std::string> Messages(const std::u16string& path) {
    std::vector<std::string> out;
    for (const auto& line : FileLines(path)) {
        out.push_back(MessageOf(line));
    }
    return out;
}

// profile is declared before path, so it is constructed before LogPath() runs for path's
// initializer.
class LoggerTest : public ::testing::Test {
  protected:
    test::ProfileFixture profile;
    std::u16string path = LogPath();
};

TEST(LogLine, PrefixHasUnpaddedDateAndTwoTrailingBlanks) {
    struct Case {
        platform::SystemTime time;
        std::string prefix;
    };
    // The third field is not printed: 4, 0 and 1 show up in no prefix. Month and day are unpadded,
    // hour, minute and second have two digits, milliseconds three.
    const Case cases[] = {
        {{2024, 3, 4, 7, 9, 5, 1, 42}, "2024-3-7 09:05:01 042  "},
        {{2025, 12, 0, 31, 23, 59, 59, 999}, "2025-12-31 23:59:59 999  "},
        {{2026, 1, 1, 1, 0, 0, 0, 0}, "2026-1-1 00:00:00 000  "},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(LogLinePrefix(c.time), c.prefix);
    }
}

TEST(LogLine, MessageIsCutAt499BytesOnACharacterBoundary) {
    const std::string ascii(600, 'a');
    // Text longer than 499 bytes keeps its first 499; exactly 499 bytes pass unchanged.
    EXPECT_EQ(LogMessageText(ascii, kCodePageGbk), std::string(499, 'a'));
    EXPECT_EQ(LogMessageText(std::string(499, 'b'), kCodePageGbk), std::string(499, 'b'));

    // 300 Chinese characters are 600 bytes in GBK; 249 of them fit.
    std::string chinese;
    for (int i = 0; i < 300; ++i) {
        chinese += "检";
    }
    const std::string cut = LogMessageText(chinese, kCodePageGbk);
    // Keeping a 250th character would need bytes 498 and 499, one past the limit, so only its
    // whole predecessors stay and 498 bytes remain.
    EXPECT_EQ(cut.size(), 498u);
    EXPECT_EQ(CodePageToUtf16(cut, kCodePageGbk), std::u16string(249, u'检'));

    // One ASCII byte ahead shifts the boundary: 1 + 2 * 249 = 499.
    const std::string shifted = LogMessageText("x" + chinese, kCodePageGbk);
    EXPECT_EQ(shifted.size(), 499u);
}

TEST_F(LoggerTest, LogPathIsInTheTemporaryFolder) {
    EXPECT_EQ(path, platform::GetTempPath() + u"vudaz.log");
}

TEST_F(LoggerTest, WritesTimeStampedLinesInTheCodePage) {
    Logger logger;
    ASSERT_TRUE(logger.Start(path));
    EXPECT_TRUE(logger.IsStarted());
    // The free Log reaches the started logger, and both forms take printf-style formats.
    Log("KMain::_Init nCompanyID = %d nTrynoID = %d", 222, 716);
    Log("检测器启动");
    logger.Log("加载配置结束 nRet = %d", 0);
    logger.Stop();

    const auto lines = FileLines(path);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(MessageOf(lines[0]), "KMain::_Init nCompanyID = 222 nTrynoID = 716");
    // Non-ASCII text is stored in the GBK code page, not UTF-8, so expected messages are converted
    // before comparing.
    EXPECT_EQ(MessageOf(lines[1]), Utf16ToCodePage(U16("检测器启动"), kCodePageGbk));
    EXPECT_EQ(MessageOf(lines[2]), Utf16ToCodePage(U16("加载配置结束 nRet = 0"), kCodePageGbk));
}

TEST_F(LoggerTest, LongMessageIsCut) {
    Logger logger;
    ASSERT_TRUE(logger.Start(path));
    Log("%s", std::string(600, 'z').c_str());
    logger.Stop();
    // The cut applies to the formatted text as written to the file, not only to LogMessageText.
    EXPECT_EQ(Messages(path), std::vector<std::string>{std::string(499, 'z')});
}

TEST_F(LoggerTest, NothingIsWrittenBeforeStartOrAfterStop) {
    Logger logger;
    Log("before start");
    logger.Log("before start, directly");
    // Logging before Start does not even create the file.
    EXPECT_FALSE(platform::FileExists(path));

    ASSERT_TRUE(logger.Start(path));
    Log("while started");
    logger.Stop();
    EXPECT_FALSE(logger.IsStarted());
    Log("after stop");
    logger.Log("after stop, directly");
    // Both the free function and the member write nothing once Stop has run.
    EXPECT_EQ(Messages(path), std::vector<std::string>{"while started"});
}

TEST_F(LoggerTest, RotatesAtHalfAMebibyte) {
    struct Case {
        size_t size;
        bool rotated;
    };
    // 524288 bytes is half a mebibyte: an old log of exactly that size is moved aside, one byte
    // less is appended to.
    const Case cases[] = {{524288, true}, {524287, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.size);
        const std::u16string backup = path + u"0";
        // Removes the previous case's backup, so hasBackup reflects only this run.
        platform::DeleteFile(backup);
        const std::string old(c.size, 'o');
        {
            platform::File file;
            ASSERT_EQ(
                platform::File::Open(path, platform::FileAccess::Write, platform::FileShare::None,
                                     platform::Disposition::CreateAlways, file),
                platform::WinError::Success);
            ASSERT_EQ(file.Write(old.data(), old.size()), platform::WinError::Success);
        }
        Logger logger;
        ASSERT_TRUE(logger.Start(path));
        Log("fresh");
        logger.Stop();

        std::string current;
        ASSERT_EQ(platform::ReadWholeFile(path, current), platform::WinError::Success);
        std::string moved;
        const bool hasBackup =
            platform::ReadWholeFile(backup, moved) == platform::WinError::Success;
        EXPECT_EQ(hasBackup, c.rotated);
        if (c.rotated) {
            EXPECT_EQ(moved, old);
            // After rotation the log holds just the new line; its trailing CR LF is cut off before
            // the stamp is stripped.
            EXPECT_EQ(MessageOf(current.substr(0, current.size() - 2)), "fresh");
        } else {
            // Without rotation the old bytes stay untouched at the start and the new line follows
            // them.
            EXPECT_EQ(current.substr(0, old.size()), old);
            EXPECT_EQ(MessageOf(current.substr(old.size(), current.size() - old.size() - 2)),
                      "fresh");
        }
        // Each case starts without a log file.
        platform::DeleteFile(path);
    }
}

TEST_F(LoggerTest, RotationReplacesAnOldReadOnlyBackup) {
    const std::u16string backup = path + u"0";
    {
        platform::File file;
        ASSERT_EQ(
            platform::File::Open(backup, platform::FileAccess::Write, platform::FileShare::None,
                                 platform::Disposition::CreateAlways, file),
            platform::WinError::Success);
        file.Write("older", 5);
    }
    // A read-only backup must not stop rotation from replacing it.
    ASSERT_EQ(platform::SetFileAttributes(backup, platform::kFileAttributeReadOnly),
              platform::WinError::Success);
    {
        platform::File file;
        ASSERT_EQ(platform::File::Open(path, platform::FileAccess::Write, platform::FileShare::None,
                                       platform::Disposition::CreateAlways, file),
                  platform::WinError::Success);
        const std::string big(Logger::kRotateSize, 'b');
        file.Write(big.data(), big.size());
    }
    Logger logger;
    ASSERT_TRUE(logger.Start(path));
    // No line is logged, so after the move no new log file appears, which is why the path is
    // expected not to exist.
    logger.Stop();
    EXPECT_EQ(platform::GetFileSize(backup), Logger::kRotateSize);
    EXPECT_FALSE(platform::FileExists(path));
}

// Runs the test helper with `args` and returns its exit code, or ~0u when the helper has no
// Windows path, does not start, or has not finished within 30 seconds (it is then terminated).
uint32_t RunHelper(const std::string& args) {
    const auto helper = platform::ToWindowsPath(ZEPH_APP_TEST_HELPER);
    if (!helper) {
        ADD_FAILURE() << "no Windows path for the helper";
        return ~0u;
    }
    platform::Process process;
    // The quotes keep a helper path with blanks as one argument.
    if (platform::StartProcess(u"\"" + *helper + u"\" " + U16(args), {}, process) !=
        platform::WinError::Success) {
        ADD_FAILURE() << "helper did not start";
        return ~0u;
    }
    if (process.Wait(30000) != platform::WaitResult::Signaled) {
        process.Terminate();
        return ~0u;
    }
    return process.ExitCode();
}

TEST_F(LoggerTest, AnotherProcessPausesAndResumesLogging) {
    Logger logger;
    ASSERT_TRUE(logger.Start(path));
    const std::string eventName = U8(Logger::EnableEventName(platform::GetCurrentProcessId()));
    // rfind at position 0 tests for a prefix; the full name ends in the process id passed to
    // EnableEventName.
    EXPECT_EQ(eventName.rfind("Global\\BFD88F2D-0990-4de4-AD0F-764F5894389A-", 0), 0u);

    Log("one");
    // Resetting the event from another process turns logging off, so "two" never reaches the file.
    ASSERT_EQ(RunHelper("event-reset " + eventName), 0u);
    EXPECT_FALSE(logger.Enabled());
    Log("two");
    ASSERT_EQ(RunHelper("event-set " + eventName), 0u);
    EXPECT_TRUE(logger.Enabled());
    Log("three");
    logger.Stop();
    EXPECT_EQ(Messages(path), (std::vector<std::string>{"one", "three"}));
}

TEST_F(LoggerTest, LinesWaitWhileTheFileCannotBeOpenedAndTheQueueIsBounded) {
    // The folder does not exist yet, so the writer cannot open the file and the lines wait in
    // memory.
    const std::u16string folder = platform::GetTempPath() + u"later";
    const std::u16string late = folder + u"\\vudaz.log";
    Logger logger;
    ASSERT_TRUE(logger.Start(late));
    const int total = 25000;
    for (int i = 0; i < total; ++i) {
        Log("line %d", i);
    }
    // On a loaded machine the writer may not have tried yet; the notice is
    // only owed once a pass has failed.
    for (int i = 0; i < 1000 && logger.FailedWritePasses() == 0; ++i) {
        platform::Sleep(10);
    }
    ASSERT_GT(logger.FailedWritePasses(), 0u);
    // Creating the folder lets the next write pass succeed.
    ASSERT_EQ(platform::CreateDirectory(folder), platform::WinError::Success);
    Log("last");
    logger.Stop();

    const auto messages = Messages(late);
    ASSERT_FALSE(messages.empty());
    size_t dropped = 0;
    size_t kept = 0;
    size_t notices = 0;
    int previous = -1;
    for (const auto& message : messages) {
        size_t n = 0;
        int number = 0;
        // Drop notices carry the count of lines they stand for; these are summed rather than
        // counted as kept lines.
        if (std::sscanf(message.c_str(), "%zu log lines were dropped", &n) == 1) {
            dropped += n;
        } else if (message.starts_with("the log file could not be written for a while")) {
            ++notices;
        } else {
            ++kept;
            // Lines that waited keep their order.
            if (std::sscanf(message.c_str(), "line %d", &number) == 1) {
                EXPECT_GT(number, previous) << message;
                previous = number;
            }
        }
    }
    // Nothing is lost without being counted, and the memory held stays bounded.
    EXPECT_EQ(messages.back(), "last");
    EXPECT_GT(dropped, 0u);
    EXPECT_EQ(notices, 1u);  // said once, when writing worked again
    // 25000 numbered lines plus "last": each one is either written or counted in a drop notice.
    EXPECT_EQ(kept + dropped, static_cast<size_t>(total) + 1);
    // The lines actually written stay within twice the queue limit plus one, however many were
    // logged.
    EXPECT_LE(kept, 2 * Logger::kMaxQueuedLines + 1);
}

// A full disk: the text goes in whole or not at all, and the caller hears of
// it (the writer keeps the lines pending and writes them, or the count of
// those it had to drop, once the disk has room again).
TEST_F(LoggerTest, AFailedOrShortWriteLeavesNoPartOfTheText) {
    namespace fs = std::filesystem;
    // The host path is needed to swap the file for a device and to read it back directly.
    const auto host = platform::ToHostPath(path);
    ASSERT_TRUE(host.has_value());
    ASSERT_TRUE(AppendLogText(path, "first\r\n"));

    // No room at all.
    fs::rename(*host, *host + ".kept");
    // Every write to /dev/full fails for lack of space, so the append must report failure.
    fs::create_symlink("/dev/full", *host);
    EXPECT_FALSE(AppendLogText(path, "lost?\r\n"));
    fs::remove(*host);
    // The real file, holding "first\r\n", is put back.
    fs::rename(*host + ".kept", *host);

    // Room for part of the text only: the file may not grow past 20 bytes.
    struct sigaction ignore = {};
    struct sigaction previousAction = {};
    ignore.sa_handler = SIG_IGN;
    // With SIGXFSZ ignored, a write past RLIMIT_FSIZE returns an error or a short count instead of
    // ending the process.
    ASSERT_EQ(sigaction(SIGXFSZ, &ignore, &previousAction), 0);
    rlimit previousLimit = {};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &previousLimit), 0);
    rlimit limit = previousLimit;
    // The file holds 7 bytes, so only 13 of the 34 bytes to append fit, a short write.
    limit.rlim_cur = 20;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
    const bool shortWrite = AppendLogText(path, "a line longer than the room left\r\n");
    // Limit and signal action are restored before checking, so later tests run with the process's
    // usual settings.
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &previousLimit), 0);
    sigaction(SIGXFSZ, &previousAction, nullptr);
    EXPECT_FALSE(shortWrite);
    // The part that did fit is not left behind.
    EXPECT_EQ(test::ReadFile(*host), "first\r\n");

    // Once room is back, appends work again and land right after the first line.
    EXPECT_TRUE(AppendLogText(path, "second\r\n"));
    EXPECT_EQ(test::ReadFile(*host), "first\r\nsecond\r\n");
}

TEST_F(LoggerTest, StartTwiceKeepsTheFirstPath) {
    Logger logger;
    ASSERT_TRUE(logger.Start(path));
    // A second Start on a started logger succeeds but keeps the first path, and the other file is
    // never created.
    ASSERT_TRUE(logger.Start(path + u".other"));
    Log("once");
    logger.Stop();
    EXPECT_EQ(Messages(path), std::vector<std::string>{"once"});
    EXPECT_FALSE(platform::FileExists(path + u".other"));
}

}  // namespace
}  // namespace zeph
