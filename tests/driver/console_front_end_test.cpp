// The console front-end runs the install as the main window's worker does
// and prints what the window would show.
#include "app/console_front_end.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <tuple>

#include "base/install_settings.h"
#include "report/report_context.h"
#include "tests/driver/channel_server.h"
#include "tests/support/profile_fixture.h"

namespace zeph {
namespace {

// Resets the process-wide settings, flags and report context before each test and again after it,
// so tests do not leak state. ZEPH_DEMO_PACKAGE_LOG points at a scratch file, and every started
// program adds one line there.
class ConsoleFrontEndTest : public ::testing::Test {
  protected:
    ConsoleFrontEndTest()
        : m_profile({.drivesIni = "[C]\npath=drive_c\ntype=fixed\nbus=sata\nfree_mb=50000\n"}) {
        Settings() = InstallSettings{};
        Flags() = ProcessFlags{};
        ReportContext::Instance().Clear();
        Settings().workFolder = u"C:\\work\\";
        m_record = m_profile.Scratch().Path() / "packages.log";
        ::setenv("ZEPH_DEMO_PACKAGE_LOG", m_record.c_str(), 1);
    }
    // The destructor body runs before members are destroyed, so the server is still alive here.
    ~ConsoleFrontEndTest() override {
        ::unsetenv("ZEPH_DEMO_PACKAGE_LOG");
        Settings() = InstallSettings{};
        Flags() = ProcessFlags{};
    }

    struct Printed {
        std::string text;
        ConsoleOutcome outcome = ConsoleOutcome::NotRun;
        int32_t code = 0;
    };

    // Runs the main window's part and returns what it printed.
    Printed Run(ConsoleFrontEnd::Options options, const ChannelIds& ids) {
        // The temporary file is closed by the unique_ptr deleter on every path out of Run.
        std::unique_ptr<std::FILE, int (*)(std::FILE*)> out(std::tmpfile(), &std::fclose);
        options.out = out.get();
        ConsoleFrontEnd frontEnd(options);
        // RunMainWindow returns 0 even when the install fails; the result is read from Outcome()
        // and OutcomeCode().
        EXPECT_EQ(frontEnd.RunMainWindow(ids, u"C:\\work\\install_res\\"), 0);
        Printed printed{"", frontEnd.Outcome(), frontEnd.OutcomeCode()};
        // Writing left the position at the end; without the rewind nothing would be read.
        std::rewind(out.get());
        // c is an int so that EOF stays distinct from a 0xFF byte.
        for (int c; (c = std::fgetc(out.get())) != EOF;) {
            printed.text += static_cast<char>(c);
        }
        return printed;
    }

    test::ProfileFixture m_profile;
    test::ChannelServerProcess m_server;
    std::filesystem::path m_record;
};

TEST_F(ConsoleFrontEndTest, PrintsProgressAndTheOutcome) {
    // Channel 222/716 matches the sample channel's seminstall/222/716.xml that the server serves.
    const Printed printed = Run({}, ChannelIds{.cid = 222, .tid = 716, .kid = 1});
    const std::string& out = printed.text;
    EXPECT_EQ(printed.outcome, ConsoleOutcome::Finished);
    EXPECT_NE(out.find("zephsetup: main window: channel cid=222 tid=716 kid=1\n"),
              std::string::npos)
        << out;
    EXPECT_NE(out.find("zephsetup: installing 塔威泽斐\n"), std::string::npos) << out;
    // Downloads fill the first fifth of the bar; the install the rest.
    EXPECT_NE(out.find("zephsetup: progress: 20%, "), std::string::npos) << out;
    EXPECT_NE(out.find("zephsetup: installing, please do not interrupt\n"), std::string::npos)
        << out;
    EXPECT_NE(out.find("zephsetup: finished: the packages were started\n"), std::string::npos)
        << out;
    // Both packages and the run list's program, each its own process.
    std::string record;
    // Programs start in their own processes and may write after Run returns, so the file is polled
    // up to 500 × 20 ms, ten seconds, until three lines appear.
    for (int i = 0; i < 500 && std::count(record.begin(), record.end(), '\n') < 3; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        record = test::ReadFile(m_record);
    }
    EXPECT_EQ(std::count(record.begin(), record.end(), '\n'), 3) << record;
}

TEST_F(ConsoleFrontEndTest, FailuresEndOnTheirPage) {
    // With tid 999 the install fails at start with code 50, and nothing is started.
    const Printed printed = Run({}, ChannelIds{.cid = 222, .tid = 999, .kid = 1});
    const std::string& out = printed.text;
    EXPECT_EQ(printed.outcome, ConsoleOutcome::InitFailed);
    EXPECT_EQ(printed.code, 50);
    EXPECT_NE(out.find("zephsetup: failed: the install could not start (code 50)\n"),
              std::string::npos)
        << out;
    // An empty record shows that no package or program was launched.
    EXPECT_TRUE(test::ReadFile(m_record).empty());
}

TEST_F(ConsoleFrontEndTest, ThePopupGetsThePresetAnswer) {
    // Turns the pop-up on in the served configuration; if the text is missing, the test stops
    // here.
    ASSERT_NO_FATAL_FAILURE(
        m_server.ReplaceInFile("seminstall/222/716.xml", "showpop=\"0\"", "showpop=\"1\""));
    // Accepting starts one program more than timing out does: three lines against two.
    for (const auto& [answer, word, started] :
         {std::tuple{IRecommendPopup::kAccepted, "accepted", true},
          std::tuple{IRecommendPopup::kTimedOut, "timed out", false}}) {
        // Each round starts from a missing file, so the line count is only this round's.
        std::filesystem::remove(m_record);
        const std::string out =
            Run({.popupAnswer = answer}, ChannelIds{.cid = 222, .tid = 716, .kid = 1}).text;
        EXPECT_NE(out.find(std::string("zephsetup: recommendation pop-up: ") + word + "\n"),
                  std::string::npos)
            << out;
        // The guard and the run list's program start either way.
        const long lines = started ? 3 : 2;
        std::string record;
        for (int i = 0; i < 500 && std::count(record.begin(), record.end(), '\n') < lines; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            record = test::ReadFile(m_record);
        }
        EXPECT_EQ(std::count(record.begin(), record.end(), '\n'), lines) << record;
        // The accepted answer is the only one that launches the core program with its argument.
        EXPECT_EQ(record.find("ZephSetup_core.exe [&-rs:5]") != std::string::npos, started) << word;
    }
}

// Matching is exact and case-sensitive: "Accept" and an empty word both give nullopt.
TEST(ConsoleFrontEndOptions, ParsesThePopupAnswer) {
    EXPECT_EQ(ConsoleFrontEnd::ParsePopupAnswer("accept"), IRecommendPopup::kAccepted);
    EXPECT_EQ(ConsoleFrontEnd::ParsePopupAnswer("close"), IRecommendPopup::kClosed);
    EXPECT_EQ(ConsoleFrontEnd::ParsePopupAnswer("timeout"), IRecommendPopup::kTimedOut);
    EXPECT_EQ(ConsoleFrontEnd::ParsePopupAnswer("Accept"), std::nullopt);
    EXPECT_EQ(ConsoleFrontEnd::ParsePopupAnswer(""), std::nullopt);
}

}  // namespace
}  // namespace zeph
