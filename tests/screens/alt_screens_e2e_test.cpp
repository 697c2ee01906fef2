// The installer's own boxes and pop-ups in whole runs against zephctl serve,
// headless: the recommendation pop-up the driver asks for from its worker
// thread, the component toast beside the main window, the exit confirmation
// during a download and the restart reminder of start-up. A watcher plays
// the user on each screen as it appears.
#include <gtest/gtest.h>
#include <json/json.h>

#include <algorithm>
#include <sstream>
#include <thread>

#include "app/installer.h"
#include "app/kmain.h"
#include "base/strings.h"
#include "platform/machine/files.h"
#include "platform/machine/registry.h"
#include "platform/machine/system_info.h"
#include "platform/windows/timer.h"
#include "rules/registry_places.h"
#include "screens/installer_windows.h"
#include "screens/recommend_pop_dlg.h"
#include "screens/speed_download_dlg.h"
#include "tests/driver/channel_server.h"
#include "tests/screens/alt_screens_fixture.h"
#include "tests/screens/channel_screen_fixture.h"
#include "tests/support/tool_run.h"

namespace zeph::test {
namespace {

namespace fs = std::filesystem;
using screens::AltScreen;

// Keeps the element look of the screen that appears, then does `then`.
struct ElementSeen {
    bool visible = false;
    std::u16string text;
};
ScriptedWatcher::Action Remember(std::map<int, ElementSeen>& into, std::vector<int> ids,
                                 ScriptedWatcher::Action then = nullptr) {
    return [&into, ids, then](AltScreen s, platform::WindowHandle hwnd, ui::CBkViewImpl& view) {
        for (int id : ids) {
            ui::CBkWindow* e = view.FindElementById(id);
            ASSERT_NE(e, nullptr) << id;
            into[id] = {e->IsVisible(), e->Text()};
        }
        if (then) {
            then(s, hwnd, view);
        }
    };
}

class AltScreensRunTest : public ChannelScreenTest {
  protected:
    explicit AltScreensRunTest(ChannelServerProcess::Options server = {})
        : ChannelScreenTest(server) {}

    void SetUp() override {
        ChannelScreenTest::SetUp();
        screens::SetAltScreenWatcher(&watcher);
        screens::SetAltScreenEffectPacer(m_pacer);
    }
    void TearDown() override {
        screens::SetAltScreenWatcher(nullptr);
        screens::SetAltScreenEffectPacer(nullptr);
        ChannelScreenTest::TearDown();
    }

    // The packed installer's install routine with the windows; `script`
    // plays the user on the main window from a thread of its own.
    void RunPacked(const std::function<void(UiScript&)>& script = [](UiScript&) {}) {
        ASSERT_NO_FATAL_FAILURE(PackInstaller());
        ChannelScreenTest::RunPacked(script);
    }

    // Removes the packages of an earlier case, so that the next one
    // downloads them again instead of taking the remembered copies.
    void ForgetDownloads() const {
        fs::remove_all(HostTemp() / "ZephSetup");
        fs::remove(m_packages);
    }

    // Waits on the UI thread for the screen's watcher entry.
    bool WaitForScreen(UiScript& ui, AltScreen screen) {
        return ui.WaitFor([&] {
            return std::any_of(watcher.seen.begin(), watcher.seen.end(),
                               [&](const SeenScreen& s) { return s.screen == screen; });
        });
    }

    WindowWatcher window;
    std::shared_ptr<CountingPacer> m_pacer = std::make_shared<CountingPacer>();
    ScriptedWatcher watcher{m_pacer.get()};
};

// The core package has the pop-up; the guard package is fetched only after
// it was accepted (scene 1: a restart is pending from an earlier install).
class RecommendPopupRunTest : public AltScreensRunTest {
  protected:
    void SetUp() override {
        AltScreensRunTest::SetUp();
        ChangeDocument("showpop=\"0\" delaydownload=\"0\" semtype", "showpop=\"1\" semtype");
        ChangeDocument("showpop=\"0\" delaydownload=\"0\"/>", "delaydownload=\"1\"/>");
        // Scene 1 has a document of its own.
        m_server.WriteFile("seminstall/222/716_1.xml",
                           ReadFile(m_server.Channel() / "seminstall/222/716.xml"));
        Settings().workFolder = u"C:\\work\\";
        Settings().scene = 1;
        Settings().recommendPopChickText = u"马上安装";
        platform::CreateDirectories(u"C:\\work\\install_res");
    }

    // The driver's phases on a worker thread, as the main window runs them;
    // this thread is the UI thread meanwhile.
    int32_t RunDriver() {
        class Popup : public IRecommendPopup {
          public:
            int32_t ShowRecommendPopup(const std::u16string& picture,
                                       const std::u16string& text) override {
                return screens::Boxes().recommendPopup(picture, text);
            }
        } popup;
        std::atomic<bool> done{false};
        int32_t result = -1;
        std::thread worker([&] {
            KMain driver(1);
            driver.SetRecommendPopup(&popup);
            result = driver.Init(222, 716);
            if (result == 0) {
                result = driver.RunDetector(kActionDownload | kActionVerify | kActionLoad);
            }
            driver.Uninit();
            done = true;
        });
        const auto deadline = std::chrono::steady_clock::now() + 60s;
        while (!done && std::chrono::steady_clock::now() < deadline) {
            platform::PumpPendingMessages();
            std::this_thread::sleep_for(2ms);
        }
        EXPECT_TRUE(done.load()) << "the driver did not end";
        worker.join();
        return result;
    }
};

TEST_F(RecommendPopupRunTest, EachAnswerDecidesOverThePackageAndTheDelayedOne) {
    const std::u16string picture = u"C:\\work\\install_res\\RecommdPopBackground.png";
    struct Case {
        const char* what;
        ScriptedWatcher::Action answer;  // null: let it time out
        int32_t result;
        std::vector<std::string> launched;
        bool guardFetched;
    } cases[] = {
        {"accepted", Click(2003), 1, {"ZephSetup_core.exe", "ZephSetup_guard.exe"}, true},
        {"closed", Click(2002), 2, {}, false},
        {"Esc", Press(platform::VK_ESCAPE), 2, {}, false},
        {"timed out", nullptr, 3, {}, false},
    };
    size_t statusSeen = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ForgetDownloads();
        Flags().delayedDownload = false;
        const size_t guardBefore = m_server.CountRequests("ZephSetup_guard.exe");
        platform::ManualTimerClock clock;
        std::map<int, ElementSeen> looks;
        bool shown = false;
        const auto look = [&](AltScreen s, platform::WindowHandle hwnd, ui::CBkViewImpl& view) {
            shown = true;
            const platform::Rect r = platform::GetWindowRect(hwnd);
            const platform::Rect work = platform::GetWorkArea();
            EXPECT_EQ(r.right, work.right);
            EXPECT_EQ(r.bottom, work.bottom);
            EXPECT_EQ(r.Width(), 387);
            // The offer does not take the keyboard from what the user does.
            EXPECT_NE(platform::GetForegroundWindow(), hwnd);
            EXPECT_TRUE(platform::FileExists(picture));
            if (c.answer) {
                c.answer(s, hwnd, view);
                return;
            }
            // A millisecond early it is still up.
            clock.Advance(screens::KRecommendPopDlg::kTimeoutMs - 1);
            platform::PumpPendingMessages();
            EXPECT_TRUE(platform::IsWindowVisible(hwnd));
            clock.Advance(1);
        };
        watcher.Then(Remember(looks, {20030}, look));
        const int32_t result = RunDriver();
        EXPECT_TRUE(shown) << result;
        EXPECT_EQ(looks[20030].text, u"马上安装");
        ASSERT_FALSE(watcher.closed.empty());
        EXPECT_EQ(watcher.closed.back(), std::pair(AltScreen::RecommendPopup, c.result));
        watcher.closed.clear();
        EXPECT_EQ(Flags().delayedDownload, c.result == 1);
        // Declined: neither the package nor the delayed one is started, and
        // the delayed one is never fetched.
        // Each package writes its line from a process of its own, so the
        // lines come in whatever order the processes got to them.
        const std::vector<std::string> lines = PackageLines(c.launched.size());
        ASSERT_EQ(lines.size(), c.launched.size());
        for (const std::string& package : c.launched) {
            EXPECT_TRUE(test::AnyLineHas(lines, package)) << package;
        }
        EXPECT_EQ(m_server.CountRequests("ZephSetup_guard.exe") > guardBefore, c.guardFetched);
        EXPECT_EQ(result, c.launched.empty() ? 305 : 0);
        // The status report around the pop-up: before, then the answer.
        const auto status = m_server.Records(5847);
        ASSERT_EQ(status.size(), statusSeen + 2);
        EXPECT_EQ(FieldsOf(status[statusSeen])[2].asInt(), 0);
        EXPECT_EQ(FieldsOf(status[statusSeen + 1])[2].asInt(), c.result);
        statusSeen = status.size();
    }
}

// The core package waits at the server, so the user has time to act.
const ChannelServerProcess::Options kSlowCore = {
    .faults = "/sem/installer/ZephSetup_core.exe method=GET delay=4s\n"};

// The component toast beside the main window: the core package asks for it
// with a cancel button (speedcomponentpop 2).
class ToastRunTest : public AltScreensRunTest {
  protected:
    explicit ToastRunTest(ChannelServerProcess::Options server = kSlowCore)
        : AltScreensRunTest(server) {}
    void SetUp() override {
        AltScreensRunTest::SetUp();
        ChangeDocument("speedcomponentpop=\"0\"", "speedcomponentpop=\"2\"");
    }
    // The window's UI events (table 7213: title, component number, value,
    // kind, ...) as (value, kind).
    std::vector<std::pair<int, int>> UiEvents() const {
        std::vector<std::pair<int, int>> events;
        for (const StoredRecord& r : m_server.Records(7213)) {
            const Json::Value f = FieldsOf(r);
            events.emplace_back(f[2].asInt(), f[3].asInt());
        }
        return events;
    }
};

TEST_F(ToastRunTest, WhileWorkingCloseLetsTheInstallGoOnAndCancelEndsIt) {
    struct Case {
        const char* what;
        int button;
        int32_t code;
        size_t packages;  // started after the toast went
        std::pair<int, int> event;
    } cases[] = {
        {"closed", 1001, 1004, 3, {1, 2}},
        {"cancelled", 1008, 1003, 0, {1, 1}},
    };
    size_t eventsSeen = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ForgetDownloads();
        std::map<int, ElementSeen> looks;
        watcher.Then(Remember(looks, {1004, 1006, 1007, 1008}, Click(c.button)));
        RunPacked();
        ASSERT_FALSE(watcher.seen.empty());
        const SeenScreen& toast = watcher.seen.back();
        EXPECT_EQ(toast.screen, AltScreen::SpeedDownload);
        // In the corner, without taking the focus from the main window.
        const platform::Rect work = platform::GetWorkArea();
        EXPECT_EQ(toast.windowRect.right, work.right - 10);
        EXPECT_EQ(toast.windowRect.bottom, work.bottom - 10);
        EXPECT_EQ(looks[1004].text, u"塔威泽斐安全套件");  // the package's title
        EXPECT_TRUE(looks[1008].visible);
        EXPECT_FALSE(looks[1007].visible);
        ASSERT_FALSE(watcher.closed.empty());
        EXPECT_EQ(watcher.closed.back(), std::pair(AltScreen::SpeedDownload, c.code));
        EXPECT_EQ(PackageLines(c.packages).size(), c.packages);
        const auto events = UiEvents();
        ASSERT_EQ(events.size(), eventsSeen + 1);
        EXPECT_EQ(events.back(), c.event);
        eventsSeen = events.size();
        watcher.seen.clear();
        watcher.closed.clear();
    }
}

// Every package download fails, so the install fails with the toast up.
class FailingToastRunTest : public ToastRunTest {
  protected:
    FailingToastRunTest() : ToastRunTest({.faults = "/sem/installer/ZephSetup_* status=503\n"}) {}
};

TEST_F(FailingToastRunTest, AfterAFailureCloseOrTimeOutEndsTheWindow) {
    struct Case {
        const char* what;
        bool timeOut;
        int32_t code;
        std::pair<int, int> event;
    } cases[] = {
        {"closed", false, 1006, {2, 2}},
        {"timed out", true, 1005, {2, 3}},
    };
    size_t eventsSeen = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        platform::ManualTimerClock clock;
        platform::WindowHandle toast = 0;
        ui::CBkViewImpl* view = nullptr;
        watcher.Then([&](AltScreen, platform::WindowHandle hwnd, ui::CBkViewImpl& v) {
            toast = hwnd;
            view = &v;
        });
        std::map<int, ElementSeen> failed;
        RunPacked([&](UiScript& ui) {
            ASSERT_TRUE(WaitForScreen(ui, AltScreen::SpeedDownload));
            ASSERT_TRUE(ui.WaitFor([&] {
                return platform::IsWindow(toast) && view->FindElementById(1007)->IsVisible();
            }));
            ui.OnUi([&] {
                for (int id : {1004, 1005, 1006, 1007, 1008}) {
                    ui::CBkWindow* e = view->FindElementById(id);
                    failed[id] = {e->IsVisible(), e->Text()};
                }
            });
            if (c.timeOut) {
                clock.Advance(screens::KSpeedDowndloadDlg::kFailedTimeoutMs - 1);
                ui.OnUi([] { platform::PumpPendingMessages(); });
                ui.OnUi([&] { EXPECT_TRUE(platform::IsWindow(toast)); });
                clock.Advance(1);
            } else {
                ui.OnUi([&] { ClickElement(*view, toast, 1001); });
            }
        });
        EXPECT_EQ(failed[1004].text, u"安全组件初始化失败");
        EXPECT_TRUE(failed[1007].visible);
        for (int id : {1005, 1006, 1008}) {
            EXPECT_FALSE(failed[id].visible) << id;
        }
        EXPECT_EQ(window.pages, (std::vector<int>{200, 500}));
        EXPECT_TRUE(window.ended);
        ASSERT_FALSE(watcher.closed.empty());
        EXPECT_EQ(watcher.closed.back(), std::pair(AltScreen::SpeedDownload, c.code));
        const auto events = UiEvents();
        ASSERT_EQ(events.size(), eventsSeen + 1);
        EXPECT_EQ(events.back(), c.event);
        eventsSeen = events.size();
        window.pages.clear();
        watcher.seen.clear();
        watcher.closed.clear();
    }
}

class SlowRunTest : public AltScreensRunTest {
  protected:
    SlowRunTest() : AltScreensRunTest(kSlowCore) {}
};

TEST_F(SlowRunTest, TheExitConfirmationDuringADownload) {
    struct Case {
        const char* what;
        ScriptedWatcher::Action answer;
        size_t packages;
        int closedByUser;
        int declined;
    } cases[] = {
        {"declined", Click(110), 3, 0, 1},
        {"declined with Enter", Press(platform::VK_RETURN), 3, 0, 1},
        {"confirmed", Click(108), 0, 1, 0},
    };
    size_t summariesSeen = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ForgetDownloads();
        watcher.Then(c.answer);
        RunPacked([&](UiScript& ui) {
            ASSERT_TRUE(ui.WaitFor([&] {
                return window.window != nullptr &&
                       platform::IsWindowVisible(window.window->Hwnd()) &&
                       window.window->Page() == screens::MainPage::Progress;
            }));
            ui.OnUi([&] { ClickElement(*window.window, window.window->Hwnd(), 1); });
        });
        ASSERT_EQ(watcher.seen.size(), 1u);
        EXPECT_EQ(watcher.seen[0].screen, AltScreen::LiteMsgbox);
        // Over the main window, which waits meanwhile.
        EXPECT_NE(watcher.seen[0].owner, 0u);
        EXPECT_FALSE(watcher.seen[0].ownerEnabled);
        EXPECT_EQ(PackageLines(c.packages).size(), c.packages);
        const auto summaries = m_server.Records(5010);
        ASSERT_EQ(summaries.size(), summariesSeen + 1);
        const Json::Value f = FieldsOf(summaries.back());
        EXPECT_EQ(f[1].asInt(), c.closedByUser);
        EXPECT_EQ(f[5].asInt(), c.declined);
        summariesSeen = summaries.size();
        watcher.seen.clear();
        watcher.closed.clear();
    }
}

TEST_F(AltScreensRunTest, ARestartPendingFromAnEarlierInstallIsSaidAndTheRunEnds) {
    platform::RegKey key;
    ASSERT_EQ(platform::RegKey::Create(platform::Hive::LocalMachine, kRebootMarkerKey,
                                       platform::RegView::Default, key),
              platform::WinError::Success);
    std::map<int, ElementSeen> looks;
    watcher.Then(Remember(looks, {1003, 1004, 1008, 1010, 1011}, Click(1010)));
    RunPacked();
    ASSERT_EQ(watcher.seen.size(), 1u);
    EXPECT_EQ(watcher.seen[0].screen, AltScreen::NewMsgbox);
    EXPECT_EQ(looks[1003].text, u"您安装塔威泽斐后尚未重新启动系统，重启后即可");
    EXPECT_EQ(looks[1004].text, u"享受塔威泽斐的全面保护！");
    EXPECT_FALSE(looks[1008].visible);
    EXPECT_TRUE(looks[1010].visible);
    EXPECT_EQ(looks[1011].text, u"我知道了");
    EXPECT_EQ(watcher.closed, (std::vector{std::pair(AltScreen::NewMsgbox, 2)}));
    // No main window, nothing downloaded or started.
    EXPECT_TRUE(window.pages.empty());
    EXPECT_TRUE(PackageLines().empty());
    EXPECT_EQ(m_server.CountRequests("ZephSetup_core.exe"), 0u);
}

}  // namespace
}  // namespace zeph::test
