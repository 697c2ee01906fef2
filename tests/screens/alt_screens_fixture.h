// Tests of the message boxes and the partner flow's screens on the headless
// backend, with the program's own definition set: window effects that never
// sleep, and a watcher that acts on each screen when it has appeared
// (press an element, a key, or look at it) and remembers what it saw.
#pragma once

#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "platform/windows/input.h"
#include "platform/windows/ui_thread.h"
#include "platform/windows/window.h"
#include "screens/alt_screen_watch.h"
#include "tests/ui/ui_fixture.h"
#include "ui/bk_dialog.h"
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

    // Steps in order. Then: the next screen to appear gets `action`.
    // ThenOnClose: when the next screen has closed, `action` acts on the
    // screen of kind `on` that is still up. Screens without a step are left
    // alone.
    void Then(Action action) { m_steps.push_back({false, {}, std::move(action)}); }
    void ThenOnClose(screens::AltScreen on, Action action) {
        m_steps.push_back({true, on, std::move(action)});
    }
    bool Done() const { return m_steps.empty(); }

    void OnScreenShown(screens::AltScreen screen, platform::WindowHandle hwnd,
                       ui::CBkViewImpl& view) override {
        const platform::WindowHandle owner = platform::GetParent(hwnd);
        seen.push_back({screen, hwnd, platform::IsWindowVisible(hwnd), owner,
                        owner != 0 && platform::IsWindowEnabled(owner),
                        platform::GetWindowRect(hwnd), m_pacer ? m_pacer->Waits() : 0});
        m_up[screen] = {hwnd, &view};
        if (!m_steps.empty() && !m_steps.front().onClose) {
            Step step = std::move(m_steps.front());
            m_steps.pop_front();
            step.action(screen, hwnd, view);
        }
    }
    void OnScreenClosed(screens::AltScreen screen, int32_t result) override {
        closed.emplace_back(screen, result);
        m_up.erase(screen);
        if (!m_steps.empty() && m_steps.front().onClose) {
            Step step = std::move(m_steps.front());
            m_steps.pop_front();
            auto it = m_up.find(step.on);
            ASSERT_NE(it, m_up.end()) << "no such screen is up";
            step.action(step.on, it->second.first, *it->second.second);
        }
    }

    std::vector<SeenScreen> seen;
    std::vector<std::pair<screens::AltScreen, int32_t>> closed;

  private:
    struct Step {
        bool onClose;
        screens::AltScreen on;
        Action action;
    };
    std::deque<Step> m_steps;
    std::map<screens::AltScreen, std::pair<platform::WindowHandle, ui::CBkViewImpl*>> m_up;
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

// An element of a given tag with the id inside the container `panel`: a
// button that shares its id with an element found first.
inline ui::CBkWindow* ChildOf(ui::CBkViewImpl& view, int panel, int id) {
    auto* dialog = dynamic_cast<ui::CBkDialog*>(view.FindElementById(panel));
    if (dialog == nullptr) {
        return nullptr;
    }
    for (const auto& child : dialog->Children()) {
        if (child->Id() == id) {
            return child.get();
        }
    }
    return nullptr;
}

// Actions: a click on an element (over, down, up, as a mouse does), a key.
inline ScriptedWatcher::Action Click(int id) {
    return [id](screens::AltScreen, platform::WindowHandle hwnd, ui::CBkViewImpl& view) {
        const platform::Point p = CentreOf(view, id);
        platform::InjectMouseMove(hwnd, p);
        platform::InjectClick(hwnd, p);
    };
}
inline ScriptedWatcher::Action ClickChild(int panel, int id) {
    return [panel, id](screens::AltScreen, platform::WindowHandle hwnd, ui::CBkViewImpl& view) {
        ui::CBkWindow* element = ChildOf(view, panel, id);
        ASSERT_NE(element, nullptr) << panel << "/" << id;
        const platform::Rect r = element->GetRect();
        const platform::Point p{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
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
