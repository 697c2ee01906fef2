// Host windows on the headless backend for tests: a top-level host and a
// dialog screen that record their notifications, mouse and key steps that
// are routed at once, a dialog run in scripted stages, and a shell opener
// that records instead of opening.
#pragma once

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "platform/windows/cursor.h"
#include "platform/windows/input.h"
#include "platform/windows/window.h"
#include "tests/ui/ui_fixture.h"
#include "ui/host/dialog_impl.h"
#include "ui/host/dialog_view_ex.h"
#include "ui/system_access.h"

namespace zeph::test {

// One notification as a screen saw it.
struct Noted {
    std::uint32_t code = 0;
    std::uint32_t item = 0;
    std::string tag;
    std::uintptr_t idFrom = 0;
    int action = 0;
    platform::Rect rect;
};

class NoteLog {
  public:
    void Add(const ui::ElementNotify& n) {
        notes.push_back(
            {n.code, n.itemId, n.tagName != nullptr ? n.tagName : "", n.idFrom, n.action, n.rect});
    }
    // The notes of one code, in order.
    std::vector<Noted> Of(std::uint32_t code) const {
        std::vector<Noted> out;
        for (const Noted& n : notes) {
            if (n.code == code) {
                out.push_back(n);
            }
        }
        return out;
    }
    // The items of one code, in order.
    std::vector<std::uint32_t> Items(std::uint32_t code) const {
        std::vector<std::uint32_t> out;
        for (const Noted& n : Of(code)) {
            out.push_back(n.item);
        }
        return out;
    }
    void Clear() { notes.clear(); }
    std::vector<Noted> notes;
};

class RecordingHost : public ui::CBkDialogViewEx {
  public:
    NoteLog log;

  protected:
    void OnElementNotify(const ui::ElementNotify& n) override { log.Add(n); }
};

class RecordingDialog : public ui::CBkDialogImpl {
  public:
    explicit RecordingDialog(int layout = 0) : CBkDialogImpl(layout) {}
    NoteLog log;
    // Ends the dialog with the item id of a command for items 1 and 2.
    bool endOnOkCancel = true;

  protected:
    void OnElementNotify(const ui::ElementNotify& n) override {
        log.Add(n);
        if (endOnOkCancel && n.code == ui::kNotifyCommand && (n.itemId == 1 || n.itemId == 2)) {
            EndDialog(n.itemId);
        }
    }
};

inline constexpr std::uint32_t kMsgScript = platform::WM_APP + 1;

// A dialog that runs a script in stages once its modal loop is going: each
// stage runs when a message posted after the previous one comes through the
// loop, so the input a stage injects is handled before the next stage.
class ScriptedDialog : public RecordingDialog {
  public:
    explicit ScriptedDialog(const std::string& layer) { View().LoadLayoutText(layer); }
    std::function<void(ScriptedDialog&)> init;
    std::vector<std::function<void(ScriptedDialog&)>> stages;
    // Commands from real child windows: (control id, notification code).
    std::vector<std::pair<unsigned, unsigned>> childCommands;

  protected:
    bool OnInitDialog() override {
        if (init) {
            init(*this);
        }
        platform::PostMessage(Hwnd(), kMsgScript);
        return true;
    }
    std::optional<platform::LResult> OnDialogMessage(std::uint32_t message, platform::WParam wParam,
                                                     platform::LParam lParam) override {
        if (message == platform::WM_COMMAND && lParam != 0) {
            childCommands.emplace_back(platform::LoWord(wParam), platform::HiWord(wParam));
            return 0;
        }
        if (message != kMsgScript) {
            return std::nullopt;
        }
        if (m_next < stages.size()) {
            stages[m_next++](*this);
            platform::PostMessage(Hwnd(), kMsgScript);
        }
        return 0;
    }

  private:
    std::size_t m_next = 0;
};

class HostTest : public UiTest {
  protected:
    void SetUp() override {
        UiTest::SetUp();
        platform::InitWindowSystem(platform::BackendKind::Headless);
        ui::SetShellOpener([this](std::u16string_view target) { opened.emplace_back(target); });
    }
    void TearDown() override {
        ui::SetShellOpener(nullptr);
        Pump();
    }

    static void Pump() { platform::PumpPendingMessages(); }

    // A shown top-level host of `w` x `h` at (100, 100).
    platform::WindowHandle Open(RecordingHost& host, const std::string& layer, int w = 200,
                                int h = 100) {
        EXPECT_TRUE(host.LoadLayoutText(layer));
        const platform::WindowHandle hwnd =
            host.Create(0, platform::Rect{100, 100, 100 + w, 100 + h});
        EXPECT_NE(hwnd, 0u);
        platform::ShowWindow(hwnd, platform::SW_SHOW);
        Pump();
        return hwnd;
    }

    // Mouse steps in client coordinates of `hwnd`, routed at once.
    static void Move(platform::WindowHandle hwnd, platform::Point p) {
        platform::InjectMouseMove(hwnd, p);
        Pump();
    }
    static void Down(platform::WindowHandle hwnd, platform::Point p) {
        platform::InjectMouseButton(hwnd, p, platform::MouseButton::Left, true);
        Pump();
    }
    static void Up(platform::WindowHandle hwnd, platform::Point p) {
        platform::InjectMouseButton(hwnd, p, platform::MouseButton::Left, false);
        Pump();
    }
    static void Key(platform::WindowHandle hwnd, std::uint32_t key) {
        platform::InjectKey(hwnd, key, true);
        platform::InjectKey(hwnd, key, false);
        Pump();
    }

    std::vector<std::u16string> opened;
};

}  // namespace zeph::test
