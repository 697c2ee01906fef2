// Tests of the message boxes and the partner flow's screens on the headless
// backend, with the program's own definition set: window effects that never
// sleep, and a watcher that acts on each screen when it has appeared
// (press an element, a key, or look at it) and remembers what it saw.
#pragma once

#include <deque>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "platform/windows/input.h"
#include "platform/windows/ui_thread.h"
#include "platform/windows/window.h"
#include "screens/alt_screen_watch.h"
#include "tests/ui/ui_fixture.h"
#include "ui/bk_window.h"

namespace zeph::test {

// Counts the effect frames' waits and returns at once.
class CountingPacer : public ui::effect::IEffectPacer {
  public:
    void Wait(unsigned) override {
        std::lock_guard lock(m_lock);
        ++m_waits;
    }
    int Waits() {
        std::lock_guard lock(m_lock);
        return m_waits;
    }

  private:
    std::mutex m_lock;
    int m_waits = 0;
};

// One screen as the watcher found it when it appeared.
struct SeenScreen {
    screens::AltScreen screen;
    platform::WindowHandle hwnd = 0;
    bool visible = false;
    platform::WindowHandle owner = 0;
    bool ownerEnabled = false;
    platform::Rect windowRect;
    int effectWaits = 0;
};

class ScriptedWatcher : public screens::IAltScreenWatcher {
  public:
    using Action =
        std::function<void(screens::AltScreen, platform::WindowHandle, ui::CBkViewImpl&)>;

    explicit ScriptedWatcher(CountingPacer* pacer) : m_pacer(pacer) {}

    // The next screen to appear gets `action`; screens without one are left
    // alone.
    void Then(Action action) { m_actions.push_back(std::move(action)); }

    void OnScreenShown(screens::AltScreen screen, platform::WindowHandle hwnd,
                       ui::CBkViewImpl& view) override {
        const platform::WindowHandle owner = platform::GetParent(hwnd);
        seen.push_back({screen, hwnd, platform::IsWindowVisible(hwnd), owner,
                        owner != 0 && platform::IsWindowEnabled(owner),
                        platform::GetWindowRect(hwnd), m_pacer ? m_pacer->Waits() : 0});
        if (!m_actions.empty()) {
            Action action = std::move(m_actions.front());
            m_actions.pop_front();
            action(screen, hwnd, view);
        }
    }

    std::vector<SeenScreen> seen;

  private:
    std::deque<Action> m_actions;
    CountingPacer* m_pacer;
};

// The centre of an element in the client coordinates of its window.
inline platform::Point CentreOf(ui::CBkViewImpl& view, int id) {
    ui::CBkWindow* element = view.FindElementById(id);
    EXPECT_NE(element, nullptr) << id;
    if (element == nullptr) {
        return {};
    }
    const platform::Rect r = element->GetRect();
    return {(r.left + r.right) / 2, (r.top + r.bottom) / 2};
}

// Actions: a click on an element (over, down, up, as a mouse does), a key.
inline ScriptedWatcher::Action Click(int id) {
    return [id](screens::AltScreen, platform::WindowHandle hwnd, ui::CBkViewImpl& view) {
        const platform::Point p = CentreOf(view, id);
        platform::InjectMouseMove(hwnd, p);
        platform::InjectClick(hwnd, p);
    };
}
inline ScriptedWatcher::Action Press(std::uint32_t key) {
    return [key](screens::AltScreen, platform::WindowHandle hwnd, ui::CBkViewImpl&) {
        platform::InjectKey(hwnd, key, true);
        platform::InjectKey(hwnd, key, false);
    };
}
// Runs `look` and then `then`.
inline ScriptedWatcher::Action LookThen(ScriptedWatcher::Action look,
                                        ScriptedWatcher::Action then) {
    return [look, then](screens::AltScreen s, platform::WindowHandle hwnd, ui::CBkViewImpl& view) {
        look(s, hwnd, view);
        then(s, hwnd, view);
    };
}

class AltScreenTest : public UiTest {
  protected:
    void SetUp() override {
        UiTest::SetUp();
        platform::InitWindowSystem(platform::BackendKind::Headless);
        platform::SetUiThread();
        ui::BkFontPool::Instance().Reset(u"Microsoft YaHei");
        LoadInstallerSet(InstallerSet::Program);
        screens::SetAltScreenEffectPacer(m_pacer);
        screens::SetAltScreenWatcher(&watcher);
    }
    void TearDown() override {
        screens::SetAltScreenWatcher(nullptr);
        screens::SetAltScreenEffectPacer(nullptr);
        platform::PumpPendingMessages();
        platform::ClearUiThread();
    }

    // A shown top-level window to own the boxes.
    platform::WindowHandle OpenOwner(platform::Rect rect = {200, 150, 802, 552}) {
        platform::WindowParams p;
        p.rect = rect;
        p.proc = &platform::DefWindowProc;
        const platform::WindowHandle hwnd = platform::CreateWindow(p);
        platform::ShowWindow(hwnd, platform::SW_SHOW);
        platform::PumpPendingMessages();
        return hwnd;
    }

    // With ZEPH_SCREEN_SNAPSHOTS set, the window as shown on a white desktop
    // with every window around it (its shadow too) is written there as
    // `name`.png (scripts/regenerate-art --previews puts them in docs/).
    static void Snapshot(platform::WindowHandle hwnd, const std::string& name) {
        const char* folder = std::getenv("ZEPH_SCREEN_SNAPSHOTS");
        if (folder == nullptr) {
            return;
        }
        constexpr int kMargin = 16;
        const platform::Rect r = platform::GetWindowRect(hwnd);
        const platform::Rect area{r.left - kMargin, r.top - kMargin, r.right + kMargin,
                                  r.bottom + kMargin};
        platform::Bitmap desktop(area.Width(), area.Height());
        desktop.Clear(kWhite);
        platform::DeviceContext dc(desktop);
        std::vector<platform::WindowHandle> windows = platform::GetTopLevelWindows();
        for (auto it = windows.rbegin(); it != windows.rend(); ++it) {
            if (!platform::IsWindowVisible(*it)) {
                continue;
            }
            const platform::Bitmap shot = platform::CaptureWindow(*it);
            const platform::Rect w = platform::GetWindowRect(*it);
            if (!shot.IsEmpty()) {
                dc.AlphaBlend(shot, {0, 0, shot.Width(), shot.Height()},
                              w.Offset(-area.left, -area.top), 255);
            }
        }
        EXPECT_TRUE(desktop.WritePng(std::filesystem::path(folder) / (name + ".png"))) << name;
    }

    std::shared_ptr<CountingPacer> m_pacer = std::make_shared<CountingPacer>();
    ScriptedWatcher watcher{m_pacer.get()};
};

}  // namespace zeph::test
