// Shared pieces of the screen tests: a machine profile with drives of every
// kind, the headless backend with the program's definition set, a recording
// tray (the platform's recording one) and shell opener, and a script that drives a modal screen
// from a second thread, doing each step on the UI thread.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "base/install_settings.h"
#include "platform/desktop/tray.h"
#include "platform/desktop/tray_recording.h"
#include "platform/windows/input.h"
#include "platform/windows/message.h"
#include "platform/windows/ui_thread.h"
#include "platform/windows/window.h"
#include "report/report_context.h"
#include "screens/basic_boxes.h"
#include "screens/main_window.h"
#include "tests/support/profile_fixture.h"
#include "ui/bk_dpi.h"
#include "ui/bk_font.h"
#include "ui/bk_skin.h"
#include "ui/bk_string.h"
#include "ui/bk_style.h"
#include "ui/image_pools.h"
#include "ui/resource_locator.h"
#include "ui/system_access.h"

namespace zeph::test {

using namespace std::chrono_literals;

// C: a fixed disk with room, D: removable, E: fixed with 1023 MiB free,
// F: fixed with exactly 1024 MiB, Z: the host's root as a network drive.
inline const std::string kScreenDrives =
    "[C]\npath=drive_c\ntype=fixed\nbus=sata\nfree_mb=50000\n"
    "[D]\npath=drive_d\ntype=removable\nbus=usb\nfree_mb=50000\n"
    "[E]\npath=drive_e\ntype=fixed\nbus=sata\nfree_mb=1023\n"
    "[F]\npath=drive_f\ntype=fixed\nbus=sata\nfree_mb=1024\n"
    "[Z]\npath=/\ntype=remote\n";

// The centre of an element, in its host's client coordinates.
inline platform::Point Centre(ui::CBkWindow& element) {
    const platform::Rect& r = element.GetRect();
    return {(r.left + r.right) / 2, (r.top + r.bottom) / 2};
}

// A click on the element of `view` hosted by the top-level window `hwnd`,
// as a user makes it: the mouse arrives, then presses and lets go. UI
// thread; the input is routed at the next message retrieval.
inline bool ClickElement(ui::CBkViewImpl& view, platform::WindowHandle hwnd, int id) {
    ui::CBkWindow* element = view.FindElementById(id);
    if (element == nullptr) {
        return false;
    }
    const platform::Point p = Centre(*element);
    platform::InjectMouseMove(hwnd, p);
    return platform::InjectClick(hwnd, p);
}

// Runs `script` on a thread of its own while the test's thread runs a modal
// screen; the script does its steps on the UI thread with OnUi and waits for
// states with WaitFor.
class UiScript {
  public:
    explicit UiScript(std::function<void(UiScript&)> script)
        : m_thread([this, script = std::move(script)] {
              script(*this);
              m_done = true;
          }) {}
    ~UiScript() { Finish(); }
    UiScript(const UiScript&) = delete;
    UiScript& operator=(const UiScript&) = delete;

    // `fn` on the UI thread; returns when it ran.
    void OnUi(const std::function<void()>& fn) {
        if (!platform::RunOnUiThread(fn)) {
            ADD_FAILURE() << "the UI thread is gone";
        }
    }
    // Asks `condition` on the UI thread until it holds; false on time-out.
    bool WaitFor(const std::function<bool()>& condition, std::chrono::milliseconds limit = 60s) {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < deadline) {
            bool holds = false;
            OnUi([&] { holds = condition(); });
            if (holds) {
                return true;
            }
            std::this_thread::sleep_for(10ms);
        }
        return false;
    }
    // Keeps the UI thread answering until the script ended.
    void Finish() {
        const auto deadline = std::chrono::steady_clock::now() + 60s;
        while (!m_done && std::chrono::steady_clock::now() < deadline) {
            platform::PumpPendingMessages();
            std::this_thread::sleep_for(2ms);
        }
        if (m_thread.joinable()) {
            if (m_done) {
                m_thread.join();
            } else {
                ADD_FAILURE() << "the script did not end";
                m_thread.detach();
            }
        }
    }

  private:
    std::atomic<bool> m_done{false};
    std::thread m_thread;
};

// Hands the main window to a script as soon as it is initialised, and keeps
// the pages and tray states it went through.
class WindowWatcher : public screens::IMainWindowObserver {
  public:
    WindowWatcher() { screens::SetMainWindowObserver(this); }
    ~WindowWatcher() override { screens::SetMainWindowObserver(nullptr); }

    void OnMainWindowEvent(screens::KDetectorMainDlg& window, screens::MainWindowEvent event,
                           int value) override {
        switch (event) {
            case screens::MainWindowEvent::Initialised:
                this->window = &window;
                break;
            case screens::MainWindowEvent::FirstPaint:
                painted = true;
                break;
            case screens::MainWindowEvent::PageShown:
                pages.push_back(value);
                break;
            case screens::MainWindowEvent::TrayState:
                trayStates.push_back(value);
                break;
            case screens::MainWindowEvent::Ending:
                this->window = nullptr;
                ended = true;
                break;
        }
    }

    // From the script's thread: waits until the window is there and in
    // `state`, then runs `step` on it on the UI thread.
    bool When(UiScript& ui, const std::function<bool(screens::KDetectorMainDlg&)>& state,
              const std::function<void(screens::KDetectorMainDlg&)>& step = nullptr) {
        const bool reached = ui.WaitFor([&] { return window != nullptr && state(*window); });
        if (reached && step) {
            ui.OnUi([&] {
                if (window != nullptr) {
                    step(*window);
                }
            });
        }
        return reached;
    }

    // UI thread only, like the window.
    screens::KDetectorMainDlg* window = nullptr;
    bool painted = false;
    bool ended = false;
    std::vector<int> pages;
    std::vector<int> trayStates;
};

class ScreenTest : public ::testing::Test {
  protected:
    explicit ScreenTest(const std::string& drives = kScreenDrives)
        : profile({.drivesIni = drives}) {}

    void SetUp() override {
        platform::InitWindowSystem(platform::BackendKind::Headless);
        platform::SetUiThread();
        Settings() = InstallSettings{};
        Flags() = ProcessFlags{};
        ReportContext::Instance().Clear();
        ui::BkDpi::SetFactor(std::nullopt);
        ui::BkFontPool::Instance().Reset(u"SimSun");
        ui::BkStylePool::Instance().Reset();
        ui::BkSkinPool::Instance().Clear();
        ui::BkString::Instance().Clear();
        ui::ResourceLocator& locator = ui::ResourceLocator::Instance();
        locator.SetFolder(u"");
        ui::BkPngPool::Instance().Clear();
        ASSERT_TRUE(locator.LoadSkins(10000));
        ASSERT_TRUE(locator.LoadStyles(10001));
        ASSERT_TRUE(locator.LoadStrings(10002));
        screens::ResetBoxes();
        platform::InitTray(platform::TrayBackendKind::Recording);
        platform::ClearRecordedTrayCalls();
        ui::SetShellOpener([this](std::u16string_view target) { opened.emplace_back(target); });
    }
    void TearDown() override {
        platform::PumpPendingMessages();
        ui::SetShellOpener(nullptr);
        platform::ShutdownTray();
        screens::ResetBoxes();
        platform::ClearUiThread();
        Settings() = InstallSettings{};
        Flags() = ProcessFlags{};
    }

    ProfileFixture profile;
    std::vector<std::u16string> opened;
};

}  // namespace zeph::test
