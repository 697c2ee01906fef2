// The screen tests that run against the channel server: zephctl serve over
// the sample channel, the packages writing a line each to a log of the
// test's own when they start, and the packed installer in C:\dl.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "app/installer.h"
#include "base/strings.h"
#include "platform/machine/files.h"
#include "platform/machine/registry.h"
#include "platform/machine/system_info.h"
#include "rules/registry_places.h"
#include "screens/installer_windows.h"
#include "tests/driver/channel_server.h"
#include "tests/screens/screen_fixture.h"
#include "tests/support/tool_run.h"

namespace zeph::test {

inline const std::u16string kPackedInstaller = u"C:\\dl\\ZephSetup.exe";

class ChannelScreenTest : public ScreenTest {
  protected:
    explicit ChannelScreenTest(ChannelServerProcess::Options server = {},
                               const std::string& drives = kScreenDrives)
        : ScreenTest(drives), m_server(server) {}

    void SetUp() override {
        ScreenTest::SetUp();
        ASSERT_TRUE(m_server.Started());
        m_packages = profile.Scratch().Path() / "packages.log";
        ::setenv("ZEPH_DEMO_PACKAGE_LOG", m_packages.c_str(), 1);
    }
    void TearDown() override {
        ::unsetenv("ZEPH_DEMO_PACKAGE_LOG");
        ScreenTest::TearDown();
    }

    // zephctl pack puts the sample packet on the installer, at
    // kPackedInstaller; the memos' key is made as the self-update check
    // would have made it.
    void PackInstaller() {
        std::filesystem::create_directories(profile.DriveC() / "dl");
        const ToolRun pack =
            RunTool(ZEPHCTL_PATH,
                    "pack --installer '" + std::string(ZEPHSETUP_PATH) + "' --res '" +
                        (RepoRoot() / "resources/packet").string() + "' --out '" +
                        (profile.DriveC() / "dl/ZephSetup.exe").string() + "'",
                    profile.Scratch().Path());
        ASSERT_EQ(pack.exitCode, 0) << pack.err;
        platform::RegKey key;
        ASSERT_EQ(platform::RegKey::Create(platform::Hive::ClassesRoot, kDeviceIdKey,
                                           platform::RegView::Default, key),
                  platform::WinError::Success);
    }

    // The packed installer's install routine with the windows; `script`
    // plays the user from a thread of its own.
    static void RunPacked(const std::function<void(UiScript&)>& script) {
        screens::InstallerWindows windows;
        UiScript ui(script);
        RunInstaller(u"", windows, kPackedInstaller);
        ui.Finish();
    }

    // The sample channel's document with a text of it replaced.
    void ChangeDocument(const std::string& from, const std::string& to) {
        m_server.ReplaceInFile("seminstall/222/716.xml", from, to);
    }

    // The lines the started packages wrote, once there are `n` (they run
    // as processes of their own) or after a few seconds.
    std::vector<std::string> PackageLines(size_t n = 0) const {
        return WaitForLines(m_packages, n, std::chrono::seconds(5));
    }

    // The temporary folder's host path, where the packages go.
    std::filesystem::path HostTemp() const {
        std::string relative = U8(platform::GetTempPath().substr(3));
        std::replace(relative.begin(), relative.end(), '\\', '/');
        return profile.DriveC() / relative;
    }

    ChannelServerProcess m_server;
    std::filesystem::path m_packages;
};

// ... with the main window watched: When waits for it and one of its states.
class MainWindowRunTest : public ChannelScreenTest {
  protected:
    using ChannelScreenTest::ChannelScreenTest;

    bool When(UiScript& ui, const std::function<bool(screens::KDetectorMainDlg&)>& state,
              const std::function<void(screens::KDetectorMainDlg&)>& step = nullptr) {
        return watcher.When(ui, state, step);
    }
    static void Click(screens::KDetectorMainDlg& w, int id) { ClickElement(w, w.Hwnd(), id); }

    WindowWatcher watcher;
};

}  // namespace zeph::test
