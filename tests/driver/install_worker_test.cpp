// The install worker against the real channel server: the milestones each
// outcome reports to the sink, in order, and the thread's end.
#include "app/install_worker.h"

#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <string>
#include <vector>

#include "base/install_settings.h"
#include "base/strings.h"
#include "report/report_context.h"
#include "tests/driver/channel_server.h"
#include "tests/support/profile_fixture.h"

namespace zeph {
namespace {

using namespace std::chrono_literals;

// Records each call as a word; progress only as its first and last
// percentage.
class RecordingSink : public IInstallSink {
  public:
    // Each override reduces its call to one string, so a test compares the whole sequence with one
    // vector; the end kind and codes are printed as numbers.
    void OnInitDone(const std::u16string& title) override { Add("init " + U8(title)); }
    void OnFailed(FailureKind kind, int32_t code) override {
        Add(std::string(kind == FailureKind::Download ? "failed download " : "failed install ") +
            std::to_string(code));
    }
    void OnInstallStarted() override { Add("install started"); }
    void OnFinished() override { Add("finished"); }
    void OnEnded(InstallEnd end, int32_t code) override {
        Add("ended " + std::to_string(static_cast<int>(end)) + " " + std::to_string(code));
    }
    // Component notifications and titles are dropped, so they never appear in Calls.
    void PostComponentNotification(ComponentNotification, intptr_t) override {}
    void PostComponentTitle(std::u16string) override {}
    // The recommendation pop-up is answered at once as timed out.
    int32_t ShowRecommendPopup(const std::u16string&, const std::u16string&) override {
        return kTimedOut;
    }
    // The checks require that progress goes to the progressWindow given at construction (7) as
    // kProgressMessage, with the percentage in wParam; only the latest value is kept.
    void PostWindowMessage(net::WindowHandle window, uint32_t message, uintptr_t wParam,
                           intptr_t) override {
        std::lock_guard lock(m_lock);
        EXPECT_EQ(window, 7u);
        EXPECT_EQ(message, kProgressMessage);
        lastPercent = static_cast<int>(wParam);
    }

    // Returns a copy under the lock, because the worker's thread may still be appending.
    std::vector<std::string> Calls() {
        std::lock_guard lock(m_lock);
        return calls;
    }
    int lastPercent = -1;

  private:
    // Every append takes m_lock, because the worker thread calls the sink while the test thread
    // reads it.
    void Add(std::string call) {
        std::lock_guard lock(m_lock);
        calls.push_back(std::move(call));
    }
    std::mutex m_lock;
    std::vector<std::string> calls;
};

// Builds the same text that OnEnded records, so expectations match its format exactly.
std::string Ended(InstallEnd end, int code) {
    return "ended " + std::to_string(static_cast<int>(end)) + " " + std::to_string(code);
}

class InstallWorkerTest : public ::testing::Test {
  protected:
    // Settings, Flags and the report context are process-wide and would carry over between tests,
    // so they are reset first. The profile has one fixed drive C with 50000 MB free, and the
    // package log goes to the scratch folder.
    InstallWorkerTest()
        : m_profile({.drivesIni = "[C]\npath=drive_c\ntype=fixed\nbus=sata\nfree_mb=50000\n"}) {
        Settings() = InstallSettings{};
        Flags() = ProcessFlags{};
        ReportContext::Instance().Clear();
        Settings().workFolder = u"C:\\work\\";
        ::setenv("ZEPH_DEMO_PACKAGE_LOG", (m_profile.Scratch().Path() / "packages.log").c_str(), 1);
    }
    // Clears the package-log variable and resets the globals again, so the next test starts from
    // defaults.
    ~InstallWorkerTest() override {
        ::unsetenv("ZEPH_DEMO_PACKAGE_LOG");
        Settings() = InstallSettings{};
        Flags() = ProcessFlags{};
    }
    // Every test needs the channel server running.
    void SetUp() override { ASSERT_TRUE(m_server.Started()); }

    // The sample channel's document with its text replaced.
    void ChangeDocument(const std::string& from, const std::string& to) {
        // Rewrites the served file in place, so each edit applies to the runs that follow it.
        m_server.ReplaceInFile("seminstall/222/716.xml", from, to);
    }

    // Runs the worker on its thread as the window does and returns the calls.
    std::vector<std::string> RunOnThread(int32_t tid = 716) {
        // The sink is shared with the worker. The order follows the window: Start launches the
        // thread, WaitInitDone blocks until initialisation, BeginInstall releases the install into
        // the default folder, and Finish must end the thread within 120 seconds.
        auto sink = std::make_shared<RecordingSink>();
        InstallWorker worker(sink, {.ids = {.cid = 222, .tid = tid, .kid = 1},
                                    .progressWindow = 7,
                                    .title = kDefaultTitle});
        worker.Start();
        worker.WaitInitDone();
        // OnInitDone must already have reached the sink when WaitInitDone returns.
        EXPECT_FALSE(sink->Calls().empty()) << "init done before the sink heard of it";
        worker.BeginInstall(DefaultInstallFolder());
        EXPECT_TRUE(worker.Finish(120s));
        // The percentage is read after Finish, once the worker thread has stopped posting.
        m_lastPercent = sink->lastPercent;
        return sink->Calls();
    }

    test::ProfileFixture m_profile;
    test::ChannelServerProcess m_server;
    int m_lastPercent = -1;
};

TEST_F(InstallWorkerTest, EachOutcomeReportsItsMilestones) {
    EXPECT_EQ(RunOnThread(), (std::vector<std::string>{"init 塔威泽斐", "install started",
                                                       Ended(InstallEnd::Launched, 0)}));
    // The download's part of the bar filled.
    EXPECT_EQ(m_lastPercent, 20);
}

TEST_F(InstallWorkerTest, RefusedInstallShowsTheFinishPage) {
    // A condition item that never holds.
    ChangeDocument("value=\"~1&amp;~2\"", "value=\"1&amp;~1\"");
    // A refused install reports no "install started": it goes straight to finished and ends
    // Refused with code 200.
    EXPECT_EQ(RunOnThread(), (std::vector<std::string>{"init 塔威泽斐", "finished",
                                                       Ended(InstallEnd::Refused, 200)}));
}

TEST_F(InstallWorkerTest, FailuresLeadToTheirPage) {
    // The configuration document is missing: the driver cannot start.
    EXPECT_EQ(RunOnThread(999), (std::vector<std::string>{"init 软件", "failed download 50"}));
    // Both package files are missing: the download phase fails.
    ChangeDocument("ZephSetup_core.exe\" md5", "missing_core.exe\" md5");
    ChangeDocument("ZephSetup_guard.exe\" md5", "missing_guard.exe\" md5");
    // With both package names changed, every download hits a missing file; only the "failed
    // install" prefix is checked, not the code.
    const std::vector<std::string> calls = RunOnThread();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0], "init 塔威泽斐");
    // rfind with position 0 is a prefix test: it returns 0 only when the call starts with "failed
    // install ".
    EXPECT_EQ(calls[1].rfind("failed install ", 0), 0u) << calls[1];
}

TEST_F(InstallWorkerTest, SilentRunsEndAfterAFailure) {
    // In a silent run a failure also ends the thread, as Failed with the same code 50.
    Settings().silent = true;
    EXPECT_EQ(RunOnThread(999), (std::vector<std::string>{"init 软件", "failed download 50",
                                                          Ended(InstallEnd::Failed, 50)}));
}

TEST_F(InstallWorkerTest, LongTitlesStayTheDefault) {
    // A six-character softname is not shown: init reports the same title as when no document
    // loads, while the four-character name is shown.
    ChangeDocument("softname=\"塔威泽斐\"", "softname=\"塔威泽斐安全套件\"");
    EXPECT_EQ(RunOnThread().front(), "init 软件");
}

TEST_F(InstallWorkerTest, CancelledDownloadFailsTheInstall) {
    auto sink = std::make_shared<RecordingSink>();
    // Cancel comes before the run, and RunHere does the work on the calling thread, so no Start or
    // Finish is needed; only the second call, the failed install, is checked.
    InstallWorker worker(
        sink,
        {.ids = {.cid = 222, .tid = 716, .kid = 1}, .progressWindow = 7, .title = kDefaultTitle});
    worker.Cancel();
    worker.BeginInstall(DefaultInstallFolder());
    worker.RunHere();
    const std::vector<std::string> calls = sink->Calls();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[1].rfind("failed install ", 0), 0u) << calls[1];
}

TEST_F(InstallWorkerTest, AWorkerWaitingForTheStartIsReleased) {
    auto sink = std::make_shared<RecordingSink>();
    InstallWorker worker(
        sink,
        {.ids = {.cid = 222, .tid = 716, .kid = 1}, .progressWindow = 7, .title = kDefaultTitle});
    // The thread is started and initialised, but BeginInstall is never called.
    worker.Start();
    worker.WaitInitDone();
    // The front-end goes away without starting the install.
    EXPECT_TRUE(worker.Finish(30s));
    // Finish alone releases the waiting worker: it ends Abandoned with code 0, and no package
    // request reaches the server.
    EXPECT_EQ(sink->Calls(),
              (std::vector<std::string>{"init 塔威泽斐", Ended(InstallEnd::Abandoned, 0)}));
    EXPECT_EQ(m_server.CountRequests("/sem/installer/"), 0u);
}

TEST(InstallFolder, DefaultIsUnderProgramFiles) {
    test::ProfileFixture profile;
    const std::u16string folder = DefaultInstallFolder();
    // The expected ending is written in lower case.
    EXPECT_TRUE(folder.ends_with(u"\\tarnwell\\tarnwell antivirus\\")) << U8(folder);
    EXPECT_NE(folder.find(u"Program Files"), std::u16string::npos) << U8(folder);
}

}  // namespace
}  // namespace zeph
