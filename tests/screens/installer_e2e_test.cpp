// The packed installer end to end, headless, against zephctl serve in a
// temporary machine profile: zephctl pack puts the sample packet on the
// installer, and its install routine runs with the windows — in this
// process, where a script plays the user, and once as a process of its own.
// Each case checks the pages, the memos, the packages that were started and
// the reports the server stored, in order.
#include <glib.h>
#include <gtest/gtest.h>
#include <json/json.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "app/installer.h"
#include "app/kmain.h"
#include "app/report_hooks.h"
#include "base/format.h"
#include "base/strings.h"
#include "platform/machine/files.h"
#include "platform/machine/registry.h"
#include "platform/machine/system_info.h"
#include "rules/registry_places.h"
#include "screens/installer_windows.h"
#include "screens/main_window_messages.h"
#include "tests/driver/channel_server.h"
#include "tests/screens/channel_screen_fixture.h"
#include "tests/support/session_bus.h"
#include "tests/support/test_desktop.h"
#include "tests/support/tool_run.h"

namespace zeph::screens {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// One stored report in a few words: the table and the fields that tell
// what happened.
std::string Describe(int table, const Json::Value& f) {
    switch (table) {
        case 7988:  // step, result, file
            return Format("7988 %d %d %d", f[2].asInt(), f[3].asInt(), f[14].asInt());
        case 5010:  // flags, action, declined, scene
            return Format("5010 %d%d%d%d %d %d %d", f[0].asInt(), f[1].asInt(), f[2].asInt(),
                          f[3].asInt(), f[4].asInt(), f[5].asInt(), f[6].asInt());
        case 8179:  // stage
            return Format("8179 %d", f[2].asInt());
        case 4680:  // code, subcode
            return Format("4680 %d %d", f[1].asInt(), f[2].asInt());
        default:
            return Format("%d", table);
    }
}

class InstallerE2eTest : public test::MainWindowRunTest {
  protected:
    using MainWindowRunTest::MainWindowRunTest;

    void SetUp() override {
        MainWindowRunTest::SetUp();
        ASSERT_NO_FATAL_FAILURE(PackInstaller());
        InstallRuleReports();
    }

    static bool Visible(KDetectorMainDlg& w) { return platform::IsWindowVisible(w.Hwnd()); }

    // The stored reports in arrival order, without the launch provenance,
    // which its own thread sends at any moment.
    std::vector<std::string> Reports() const {
        std::map<int64_t, std::string> byId;
        for (int table : {7988, 4680, 5847, 7213, 5010, 8179, 4033}) {
            for (const auto& r : m_server.Records(table)) {
                byId[r.id] = Describe(table, test::FieldsOf(r));
            }
        }
        std::vector<std::string> out;
        for (const auto& [id, text] : byId) {
            out.push_back(text);
        }
        return out;
    }
};

// The steps of a whole install with both files; the VPN leaf of condition 1
// reports each time the condition is checked: for the tryno, for file 1
// before its download and its launch, and for the run list's first item.
const std::vector<std::string> kInstallSteps = {
    "7988 0 0 0",  "7988 11 0 0", "7988 20 0 0", "4680 30 2",   "7988 21 0 0", "7988 30 0 0",
    "4680 30 2",   "7988 31 0 1", "7988 31 0 2", "7988 40 0 0", "7988 41 0 1", "7988 41 0 2",
    "7988 50 0 0", "4680 30 2",   "7988 51 0 1", "7988 51 0 2", "4680 30 2"};

std::vector<std::string> Concat(std::initializer_list<std::vector<std::string>> parts) {
    std::vector<std::string> out;
    for (const auto& p : parts) {
        out.insert(out.end(), p.begin(), p.end());
    }
    return out;
}

TEST_F(InstallerE2eTest, ANormalInstall) {
    RunPacked([](test::UiScript&) {});
    EXPECT_EQ(watcher.pages, (std::vector<int>{200}));
    EXPECT_TRUE(watcher.ended);
    const auto lines = PackageLines(3);
    ASSERT_EQ(lines.size(), 3u);
    for (const char* expected :
         {"ZephSetup_core.exe [&-rs:5] [-channel:sample]", "ZephSetup_guard.exe [&-rs:5]",
          "ZephSetup_core.exe [-after-install]"}) {
        EXPECT_TRUE(test::AnyLineHas(lines, expected)) << expected;
    }
    EXPECT_EQ(ReadPackagePathMemo(222, 716, 1),
              platform::GetTempPath() + u"ZephSetup\\ZephSetup_core.exe");
    EXPECT_EQ(ReadPackagePathMemo(222, 716, 2),
              platform::GetTempPath() + u"ZephSetup\\ZephSetup_guard.exe");
    EXPECT_EQ(Reports(), Concat({{"8179 1", "8179 3"}, kInstallSteps, {"5010 0001 0 0 0"}}));
    EXPECT_EQ(m_server.Records(3769).size(), 1u);
    // What was unpacked is gone again.
    EXPECT_FALSE(platform::DirectoryExists(platform::GetTempPath() + u"install_res"));
}

TEST_F(InstallerE2eTest, ARefusedConditionRunsOnlyTheRunListAndFinishes) {
    ChangeDocument("value=\"~1&amp;~2\"", "value=\"1&amp;~1\"");
    // A program of the run list from an earlier install.
    fs::create_directories(HostTemp() / "ZephSetup");
    fs::copy_file(m_server.Channel() / "sem/installer/ZephSetup_guard.exe",
                  HostTemp() / "ZephSetup/not-downloaded.exe");
    fs::permissions(HostTemp() / "ZephSetup/not-downloaded.exe", fs::perms::owner_all);
    RunPacked([](test::UiScript&) {});
    EXPECT_EQ(watcher.pages, (std::vector<int>{200, 400}));
    const auto lines = PackageLines(1);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("not-downloaded.exe [-never-started]"), std::string::npos) << lines[0];
    EXPECT_EQ(ReadPackagePathMemo(222, 716, 1), std::nullopt);
    EXPECT_EQ(Reports(),
              (std::vector<std::string>{"8179 1", "8179 3", "7988 0 0 0", "7988 11 0 0",
                                        "7988 20 0 0", "7988 21 200 0", "5010 0001 0 0 0"}));
}

class ConfigDownE2eTest : public InstallerE2eTest {
  protected:
    ConfigDownE2eTest() : InstallerE2eTest({.faults = "/seminstall/* status=503\n"}) {}
};

TEST_F(ConfigDownE2eTest, ADownloadFailureShowsRowZero) {
    RunPacked([&](test::UiScript& ui) {
        EXPECT_TRUE(When(
            ui, [](KDetectorMainDlg& w) { return w.Page() == MainPage::Error && Visible(w); },
            [](KDetectorMainDlg& w) {
                EXPECT_EQ(w.ErrorRow(), 0);
                EXPECT_EQ(w.TrayState(), 3);
                Click(w, 501);
            }));
    });
    EXPECT_EQ(watcher.pages, (std::vector<int>{200, 500}));
    EXPECT_TRUE(PackageLines(0).empty());
    EXPECT_EQ(ReadPackagePathMemo(222, 716, 1), std::nullopt);
    // Step 11 with the failed fetch's code (50).
    EXPECT_EQ(Reports(), (std::vector<std::string>{"8179 1", "8179 3", "7988 0 0 0", "7988 11 50 0",
                                                   "5010 0001 0 0 0"}));
}

class NoRoomE2eTest : public InstallerE2eTest {
  protected:
    NoRoomE2eTest()
        : InstallerE2eTest({},
                           "[C]\npath=drive_c\ntype=fixed\nbus=sata\nfree_mb=900\n"
                           "[Z]\npath=/\ntype=remote\n") {}
};

TEST_F(NoRoomE2eTest, Code261ShowsTheDiskRow) {
    RunPacked([&](test::UiScript& ui) {
        EXPECT_TRUE(When(
            ui, [](KDetectorMainDlg& w) { return w.Page() == MainPage::Error && Visible(w); },
            [](KDetectorMainDlg& w) {
                EXPECT_EQ(w.ErrorRow(), 3);
                EXPECT_EQ(w.TrayState(), 7);
                Click(w, 501);
            }));
    });
    EXPECT_EQ(watcher.pages, (std::vector<int>{200, 500}));
    EXPECT_EQ(opened.size(), 1u);
    EXPECT_TRUE(PackageLines(0).empty());
    EXPECT_EQ(ReadPackagePathMemo(222, 716, 1), std::nullopt);
    EXPECT_EQ(Reports(), (std::vector<std::string>{"8179 1", "8179 3", "7988 0 0 0",
                                                   "7988 11 261 0", "5010 0001 0 0 0"}));
}

// The core package waits at the server, so the user has time to act.
class SlowE2eTest : public InstallerE2eTest {
  protected:
    SlowE2eTest()
        : InstallerE2eTest({.faults = "/sem/installer/ZephSetup_core.exe method=GET delay=4s\n"}) {}
};

TEST_F(SlowE2eTest, HiddenToTrayAndRestored) {
    RunPacked([&](test::UiScript& ui) {
        EXPECT_TRUE(When(ui, Visible, [](KDetectorMainDlg& w) { Click(w, 2); }));
        EXPECT_TRUE(When(
            ui, [](KDetectorMainDlg& w) { return !Visible(w); },
            [](KDetectorMainDlg& w) {
                EXPECT_TRUE(platform::ClickTrayIcon(w.Hwnd(), KDetectorMainDlg::kTrayIconId,
                                                    platform::TrayButton::Left));
            }));
        EXPECT_TRUE(When(ui, Visible));
    });
    EXPECT_EQ(watcher.pages, (std::vector<int>{200}));
    EXPECT_EQ(PackageLines(3).size(), 3u);
    EXPECT_EQ(ReadPackagePathMemo(222, 716, 2),
              platform::GetTempPath() + u"ZephSetup\\ZephSetup_guard.exe");
    EXPECT_EQ(Reports(), Concat({{"8179 1", "8179 3"}, kInstallSteps, {"5010 1011 0 0 0"}}));
}

TEST_F(SlowE2eTest, CloseDeclinedTheInstallGoesOn) {
    int asked = 0;
    Boxes().exitConfirm = [&](platform::WindowHandle, bool) {
        ++asked;
        return kBoxSecondButton;
    };
    RunPacked([&](test::UiScript& ui) {
        EXPECT_TRUE(When(ui, Visible, [](KDetectorMainDlg& w) { Click(w, 1); }));
    });
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(watcher.pages, (std::vector<int>{200}));
    EXPECT_EQ(PackageLines(3).size(), 3u);
    EXPECT_EQ(ReadPackagePathMemo(222, 716, 2),
              platform::GetTempPath() + u"ZephSetup\\ZephSetup_guard.exe");
    EXPECT_EQ(Reports(), Concat({{"8179 1", "8179 3"}, kInstallSteps, {"5010 0001 0 1 0"}}));
}

TEST_F(SlowE2eTest, CloseConfirmedTheDownloadStops) {
    Boxes().exitConfirm = [](platform::WindowHandle, bool) { return kBoxFirstButton; };
    RunPacked([&](test::UiScript& ui) {
        EXPECT_TRUE(When(ui, Visible, [](KDetectorMainDlg& w) { Click(w, 1); }));
    });
    EXPECT_EQ(watcher.pages, (std::vector<int>{200}));
    EXPECT_TRUE(PackageLines(0).empty());
    EXPECT_EQ(ReadPackagePathMemo(222, 716, 1), std::nullopt);
    const auto reports = Reports();
    // Both downloads were cancelled; nothing was verified or launched.
    for (const auto& r : reports) {
        EXPECT_NE(r, "7988 31 0 1");
        EXPECT_NE(r, "7988 31 0 2");
        EXPECT_NE(r, "7988 40 0 0");
    }
    EXPECT_NE(std::find(reports.begin(), reports.end(), "5010 0101 0 0 0"), reports.end());
}

TEST_F(SlowE2eTest, TheCustomPathChecksWhatIsTypedOrBrowsed) {
    // Typing stops at 150 characters; a long folder comes from the browser.
    const std::u16string deep = u"C:\\" + std::u16string(140, u'a');
    Boxes().browseFolder = [&](platform::WindowHandle) { return std::optional(deep); };
    struct Case {
        std::u16string text;  // empty: browse
        int shown;            // the error element, 0 for none
    };
    const std::vector<Case> cases = {
        {u"C", 151}, {u"D:\\games", 152},  {u"C:\\a|b", 153}, {u"E:\\tarnwell", 154},
        {u"", 155},  {u"F:\\tarnwell", 0},
    };
    RunPacked([&](test::UiScript& ui) {
        EXPECT_TRUE(When(ui, Visible, [](KDetectorMainDlg& w) {
            w.SetElementVisible(200, false);
            w.SetElementVisible(100, true);
            Click(w, 102);
        }));
        EXPECT_TRUE(When(ui, [](KDetectorMainDlg& w) {
            return w.Area().Expanded() && platform::IsWindowVisible(w.Edit().Hwnd());
        }));
        for (const auto& c : cases) {
            SCOPED_TRACE(U8(c.text));
            if (c.text.empty()) {
                ui.OnUi([&] { Click(*watcher.window, 104); });
            } else {
                ui.OnUi([&] {
                    KDetectorMainDlg& w = *watcher.window;
                    // Into the edit, everything selected, then the new text.
                    const platform::Rect edit = platform::GetWindowRect(w.Edit().Hwnd());
                    const platform::Point at = platform::ScreenToClient(
                        w.Hwnd(), {(edit.left + edit.right) / 2, (edit.top + edit.bottom) / 2});
                    platform::InjectClick(w.Hwnd(), at);
                    platform::InjectKey(w.Hwnd(), platform::VK_CONTROL, true);
                    platform::InjectKey(w.Hwnd(), 'A', true);
                    platform::InjectKey(w.Hwnd(), 'A', false);
                    platform::InjectKey(w.Hwnd(), platform::VK_CONTROL, false);
                    platform::InjectText(w.Hwnd(), c.text);
                });
            }
            const std::u16string expected =
                c.text.empty() ? deep + u"\\tarnwell antivirus\\" : c.text;
            ASSERT_TRUE(When(ui, [&](KDetectorMainDlg& w) {
                if (w.Edit().Text() != expected) {
                    return false;
                }
                for (int id = 151; id <= 155; ++id) {
                    if (w.FindElementById(id)->IsVisible() != (id == c.shown)) {
                        return false;
                    }
                }
                return w.FindElementById(101)->IsDisabledDeep() == (c.shown != 0);
            }));
        }
    });
    EXPECT_EQ(watcher.pages, (std::vector<int>{200}));
    EXPECT_EQ(PackageLines(3).size(), 3u);
    // The summary carries both actions: the area was expanded and a folder
    // was browsed.
    EXPECT_EQ(Reports(), Concat({{"8179 1", "8179 3"}, kInstallSteps, {"5010 0001 3 0 0"}}));
}

// The tray of a desktop: a private session bus with a watcher and a
// notification server of the test's own.
class DesktopTrayE2eTest : public InstallerE2eTest {
  protected:
    void SetUp() override {
        InstallerE2eTest::SetUp();
        ASSERT_FALSE(m_bus.Address().empty()) << m_bus.Error();
        m_env.emplace("DBUS_SESSION_BUS_ADDRESS", m_bus.Address().c_str());
        m_desktop = std::make_unique<test::TestDesktop>(m_bus.Address(), test::TestDesktopParts{});
        ASSERT_TRUE(m_desktop->Error().empty()) << m_desktop->Error();
        ASSERT_EQ(platform::InitTray(platform::TrayBackendKind::Desktop),
                  platform::TrayBackendKind::Desktop);
    }
    void TearDown() override {
        platform::ShutdownTray();
        InstallerE2eTest::TearDown();
    }

    test::PrivateSessionBus m_bus;
    std::optional<test::ScopedEnv> m_env;
    std::unique_ptr<test::TestDesktop> m_desktop;
};

TEST_F(DesktopTrayE2eTest, TheTrayCallsReachTheDesktop) {
    RunPacked([&](test::UiScript& ui) {
        // While the window is up its icon is registered with the watcher.
        EXPECT_TRUE(When(ui, Visible, [&](KDetectorMainDlg&) {
            platform::FlushTray();
            const auto registrations = m_desktop->Record().registrations;
            ASSERT_EQ(registrations.size(), 1u);
            // It shows the program's tray icon: one 32x32 ARGB picture.
            GVariant* pixmaps = m_desktop->ItemProperty(registrations[0], "IconPixmap");
            ASSERT_NE(pixmaps, nullptr);
            ASSERT_EQ(g_variant_n_children(pixmaps), 1u);
            int32_t width = 0;
            int32_t height = 0;
            GVariant* data = nullptr;
            g_variant_get_child(pixmaps, 0, "(ii@ay)", &width, &height, &data);
            EXPECT_EQ(width, 32);
            EXPECT_EQ(height, 32);
            EXPECT_EQ(g_variant_n_children(data), 32u * 32u * 4u);
            g_variant_unref(data);
            g_variant_unref(pixmaps);
        }));
    });
    platform::FlushTray();
    const test::DesktopRecord record = m_desktop->WaitFor(
        [](const test::DesktopRecord& r) { return r.items.empty() && !r.notifications.empty(); });
    EXPECT_EQ(record.registrations.size(), 1u);
    // The icon went with the window.
    EXPECT_TRUE(record.items.empty());
    ASSERT_FALSE(record.notifications.empty());
    EXPECT_EQ(record.notifications[0].summary, "安装");
    EXPECT_EQ(record.notifications[0].body, "塔威泽斐正在安装请勿中断");
    EXPECT_EQ(PackageLines(3).size(), 3u);
    EXPECT_EQ(Reports(), Concat({{"8179 1", "8179 3"}, kInstallSteps, {"5010 0001 0 0 0"}}));
}

// The installer as a process of its own, as a user starts it without a
// display: the window lives in memory, snapshots and the tray's calls go to
// the snapshot folder.
TEST_F(InstallerE2eTest, AsAProcessOfItsOwn) {
    const fs::path shots = profile.Scratch().Path() / "shots";
    const fs::path endpoints = profile.Scratch().Write(
        "endpoints.ini", "[endpoints]\nconfig=127.0.0.1:" + std::to_string(m_server.Port()) +
                             "\npictures=127.0.0.1:" + std::to_string(m_server.Port()) +
                             "\ntelemetry=127.0.0.1:" + std::to_string(m_server.Port()) +
                             "\nupdate=\ncatalogue=\ncity1=\ncity2=\ncity3=\ncityid=\nprobe=\n");
    const std::string env = "ZEPH_UI=headless ZEPH_SHOTS='" + shots.string() +
                            "' ZEPH_ENDPOINTS='" + endpoints.string() +
                            "' ZEPH_DEMO_PACKAGE_LOG='" + m_packages.string() + "'";
    fs::create_directories(shots);
    const test::ToolRun run = test::RunTool(
        "/usr/bin/env", env + " '" + (profile.DriveC() / "dl/ZephSetup.exe").string() + "'",
        profile.Scratch().Path());
    EXPECT_EQ(run.exitCode, 0) << run.out << run.err;
    EXPECT_EQ(PackageLines(3).size(), 3u);
    size_t pictures = 0;
    for (const auto& entry : fs::directory_iterator(shots)) {
        pictures += entry.path().extension() == ".png" ? 1 : 0;
    }
    EXPECT_GT(pictures, 0u);
    const std::string trayLog = test::ReadFile(shots / "tray.log");
    EXPECT_EQ(trayLog.rfind("add ", 0), 0u) << trayLog;
    EXPECT_NE(trayLog.find("delete "), std::string::npos) << trayLog;
    // The update check asked nobody; the rest is the whole install.
    EXPECT_EQ(Reports(),
              Concat({{"4033", "8179 1", "8179 3"}, kInstallSteps, {"5010 0001 0 0 0"}}));
}

}  // namespace
}  // namespace zeph::screens
