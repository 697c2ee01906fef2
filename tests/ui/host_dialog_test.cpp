// Dialog screens run modally: Enter, Esc and Ctrl+Enter, keys taken by real
// child windows (the edit box among them), Tab between them, the owner while
// the dialog runs, size limits, real windows that follow their elements, and
// a pop-up asked for by a worker thread, also while the main window's modal
// loop runs.
#include <algorithm>
#include <functional>
#include <thread>

#include "platform/windows/edit_control.h"
#include "platform/windows/ui_thread.h"
#include "tests/support/ui_worker.h"
#include "tests/ui/host_fixture.h"

namespace zeph::ui {
namespace {

using platform::Point;
using platform::Rect;
using platform::WindowHandle;
using test::HostTest;
using test::RecordingDialog;
using test::ScriptedDialog;

// The buttons are 1 on the left (x 10 to 90) and 2 on the right (x 110 to 190), both at y 60 to
// 90. RecordingDialog ends the dialog with the item id when either one sends a command. So (50,75)
// answers 1 and (150,75) answers 2.
const char* const kOkCancel =
    "<layer width=\"200\" height=\"100\"><body>"
    "<dlgbtn id=\"1\" pos=\"10,60,90,90\"/><dlgbtn id=\"2\" pos=\"110,60,190,90\"/>"
    "</body></layer>";

// A plain child window that may take the dialog messages forwarded to it.
WindowHandle MakeChild(
    WindowHandle parent, Rect rect, int id,
    std::function<platform::LResult(std::uint32_t, platform::WParam, platform::LParam)> answer =
        nullptr) {
    // WS_TABSTOP lets Tab and Shift+Tab reach the child. Without `answer` it is a plain window.
    platform::WindowParams p;
    p.style = platform::WS_CHILD | platform::WS_VISIBLE | platform::WS_TABSTOP;
    p.parent = parent;
    p.controlId = id;
    p.rect = rect;
    p.proc = [answer](WindowHandle h, std::uint32_t m, platform::WParam w, platform::LParam l) {
        if (answer) {
            // A zero result counts as not taken and goes on to DefWindowProc, so `answer` cannot
            // return 0 as its own reply.
            if (platform::LResult r = answer(m, w, l)) {
                return r;
            }
        }
        return platform::DefWindowProc(h, m, w, l);
    };
    return platform::CreateWindow(p);
}

// Keys are injected in order with no pumping between them. When they are injected from a
// ScriptedDialog stage, they are handled before the next stage runs.
void InjectKeys(WindowHandle hwnd, std::initializer_list<std::pair<std::uint32_t, bool>> keys) {
    for (auto [key, down] : keys) {
        platform::InjectKey(hwnd, key, down);
    }
}

class HostDialog : public HostTest {};

// Enter answers 1 and Esc answers 2. Ctrl+Enter sends no command, so in the third case only the
// trailing Esc answers, giving 2.
TEST_F(HostDialog, EnterAndEscAnswerButCtrlEnterDoesNot) {
    struct Case {
        const char* what;
        std::vector<std::pair<std::uint32_t, bool>> keys;
        platform::LResult result;
    };
    using platform::VK_CONTROL;
    using platform::VK_ESCAPE;
    using platform::VK_RETURN;
    const Case cases[] = {
        {"Enter", {{VK_RETURN, true}, {VK_RETURN, false}}, 1},
        {"Esc", {{VK_ESCAPE, true}, {VK_ESCAPE, false}}, 2},
        {"Ctrl+Enter, then Esc",
         {{VK_CONTROL, true},
          {VK_RETURN, true},
          {VK_RETURN, false},
          {VK_CONTROL, false},
          {VK_ESCAPE, true},
          {VK_ESCAPE, false}},
         2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScriptedDialog dialog(kOkCancel);
        dialog.stages = {[&](ScriptedDialog& d) {
            for (auto [key, down] : c.keys) {
                platform::InjectKey(d.Hwnd(), key, down);
            }
        }};
        EXPECT_EQ(dialog.DoModal(), c.result);
        // Exactly one command must be logged. In the third case this shows that Ctrl+Enter added
        // none of its own.
        EXPECT_EQ(dialog.log.Items(kNotifyCommand),
                  std::vector<std::uint32_t>{static_cast<std::uint32_t>(c.result)});
        // A zero handle after DoModal returns shows that the dialog window is gone.
        EXPECT_EQ(dialog.Hwnd(), 0u);
    }
}

TEST_F(HostDialog, ClickingAButtonAndClosingTheWindowAnswerToo) {
    ScriptedDialog clicked(kOkCancel);
    clicked.stages = {[](ScriptedDialog& d) {
        // (150,75) is inside button 2, so the click answers 2. Posting WM_CLOSE in the second
        // dialog gives the same answer as cancel.
        platform::InjectMouseMove(d.View().Hwnd(), {150, 75});
        platform::InjectClick(d.View().Hwnd(), {150, 75});
    }};
    EXPECT_EQ(clicked.DoModal(), 2);

    ScriptedDialog closed(kOkCancel);
    closed.stages = {
        [](ScriptedDialog& d) { platform::PostMessage(d.Hwnd(), platform::WM_CLOSE); }};
    EXPECT_EQ(closed.DoModal(), 2);
}

TEST_F(HostDialog, RealChildWindowsTakeKeysFirstAndTabMovesBetweenThem) {
    std::vector<std::uint32_t> forwarded;
    WindowHandle a = 0;
    WindowHandle b = 0;
    std::vector<WindowHandle> focus;
    ScriptedDialog dialog(kOkCancel);
    dialog.init = [&](ScriptedDialog& d) {
        // `a` takes Enter itself; `b` takes nothing.
        a = MakeChild(d.View().Hwnd(), {10, 10, 90, 30}, 106,
                      [&](std::uint32_t m, platform::WParam, platform::LParam l) {
                          // Only forwarded dialog messages are looked at. Anything else returns 0,
                          // so DefWindowProc handles it.
                          if (m != kMsgForwardDialogMessage) {
                              return platform::LResult{0};
                          }
                          // For a forwarded message, lParam points at the Message being forwarded.
                          const auto* msg = reinterpret_cast<const platform::Message*>(l);
                          forwarded.push_back(msg->message);
                          // Returns 1 only for the Enter key-down, which claims it and keeps the
                          // dialog from answering. Every other forwarded message gives 0, meaning
                          // not taken.
                          return platform::LResult{msg->message == platform::WM_KEYDOWN &&
                                                   msg->wParam == platform::VK_RETURN};
                      });
        b = MakeChild(d.View().Hwnd(), {110, 10, 190, 30}, 107);
    };
    auto press = [](ScriptedDialog& d, std::uint32_t key) {
        InjectKeys(d.Hwnd(), {{key, true}, {key, false}});
    };
    // The stages record focus as `a`, then Enter is taken by `a`. Next they check that no command
    // was sent and press Tab to reach `b`. Then they record `b` and press Shift+Tab back to `a`,
    // record `a` and press Tab to `b`. Enter from `b` then answers 1.
    dialog.stages = {
        [&](ScriptedDialog& d) {
            focus.push_back(platform::GetFocus());
            press(d, platform::VK_RETURN);  // taken by `a`
        },
        [&](ScriptedDialog& d) {
            EXPECT_TRUE(d.log.Of(kNotifyCommand).empty());
            press(d, platform::VK_TAB);
        },
        [&](ScriptedDialog& d) {
            focus.push_back(platform::GetFocus());
            InjectKeys(d.Hwnd(), {{platform::VK_SHIFT, true},
                                  {platform::VK_TAB, true},
                                  {platform::VK_TAB, false},
                                  {platform::VK_SHIFT, false}});
        },
        [&](ScriptedDialog& d) {
            focus.push_back(platform::GetFocus());
            press(d, platform::VK_TAB);
        },
        // From `b`, which does not want all keys, Enter reaches the dialog.
        [&](ScriptedDialog& d) { press(d, platform::VK_RETURN); },
    };
    EXPECT_EQ(dialog.DoModal(), 1);
    // The view gives the focus to its first tab stop; Tab and Shift+Tab
    // move it along and back.
    EXPECT_EQ(focus, (std::vector<WindowHandle>{a, b, a}));
    // The first message forwarded to `a` is the key-down of the first Enter, pressed while `a` had
    // the focus.
    ASSERT_FALSE(forwarded.empty());
    EXPECT_EQ(forwarded.front(), platform::WM_KEYDOWN);
}

// The install folder's box: the platform's edit control as a real window
// of a modal dialog. Its text, limit, Ctrl+A and input-method text are its
// own; Enter still answers the dialog, Ctrl+Enter does not.
TEST_F(HostDialog, AnEditBoxTakesItsKeysAndLeavesEnterToTheDialog) {
    // The realwnd element's id 106 matches the control id given to the edit box in `init`.
    ScriptedDialog dialog(
        "<layer width=\"200\" height=\"100\"><body>"
        "<realwnd id=\"106\" pos=\"10,10,190,34\"/>"
        "<dlgbtn id=\"1\" pos=\"10,60,90,90\"/><dlgbtn id=\"2\" pos=\"110,60,190,90\"/>"
        "</body></layer>");
    WindowHandle edit = 0;
    dialog.init = [&](ScriptedDialog& d) {
        platform::WindowParams p;
        p.className = platform::kEditClass;
        p.style = platform::WS_CHILD | platform::WS_VISIBLE | platform::WS_TABSTOP |
                  platform::ES_AUTOHSCROLL;
        p.parent = d.View().Hwnd();
        p.controlId = 106;
        p.title = u"C:\\Program Files";
        edit = platform::CreateWindow(p);
        // Caps the edit text at 8 characters. Typing past that raises EN_MAXTEXT, which the last
        // text stage relies on.
        platform::SendMessage(edit, platform::EM_LIMITTEXT, 8);
    };
    std::vector<std::u16string> texts;
    WindowHandle focus = 0;
    auto ctrl = [](ScriptedDialog& d, std::uint32_t key) {
        InjectKeys(d.Hwnd(), {{platform::VK_CONTROL, true},
                              {key, true},
                              {key, false},
                              {platform::VK_CONTROL, false}});
    };
    dialog.stages = {
        [&](ScriptedDialog& d) {
            focus = platform::GetFocus();
            // Ctrl+A selects all, so typing replaces the program's text.
            ctrl(d, 'A');
            // With the initial text all selected, "D:\" replaces it, so the first text recorded is
            // the 3 characters "D:\".
            platform::InjectText(d.Hwnd(), u"D:\\");
        },
        [&](ScriptedDialog& d) {
            texts.push_back(platform::GetWindowText(edit));
            // Two committed characters are appended, making 5 in all.
            platform::InjectText(d.Hwnd(), u"路径");  // committed by an input method
        },
        [&](ScriptedDialog& d) {
            texts.push_back(platform::GetWindowText(edit));
            // Only 3 of the 9 characters fit under the limit of 8, leaving "D:\路径\Ta". The rest
            // are refused.
            platform::InjectText(d.Hwnd(), u"\\Tarnwell");  // meets the limit of 8
        },
        [&](ScriptedDialog& d) {
            texts.push_back(platform::GetWindowText(edit));
            // Ctrl+Enter must reach the edit box and not answer the dialog. The next stage checks
            // this before a plain Enter answers 1.
            ctrl(d, platform::VK_RETURN);
        },
        [&](ScriptedDialog& d) {
            EXPECT_TRUE(d.log.Of(kNotifyCommand).empty()) << "Ctrl+Enter answered";
            InjectKeys(d.Hwnd(), {{platform::VK_RETURN, true}, {platform::VK_RETURN, false}});
        },
    };
    EXPECT_EQ(dialog.DoModal(), 1);
    EXPECT_EQ(focus, edit);
    EXPECT_EQ(texts, (std::vector<std::u16string>{u"D:\\", u"D:\\路径", u"D:\\路径\\Ta"}));
    // The screen hears of every change and of the limit.
    auto count = [&](unsigned code) {
        // Counts how many child commands are (106, code). The checks use at-least bounds because
        // the edit box may report more changes than the three text stages.
        return std::count(dialog.childCommands.begin(), dialog.childCommands.end(),
                          std::pair<unsigned, unsigned>{106, code});
    };
    EXPECT_GE(count(platform::EN_CHANGE), 3);
    EXPECT_GE(count(platform::EN_MAXTEXT), 1);
}

TEST_F(HostDialog, TheOwnerIsDisabledWhileTheDialogRuns) {
    platform::WindowParams p;
    p.style = platform::WS_POPUP | platform::WS_VISIBLE;
    p.rect = {100, 100, 500, 400};
    p.proc = &platform::DefWindowProc;
    const WindowHandle ownerHwnd = platform::CreateWindow(p);
    // No owner is passed to DoModal, so the dialog takes this active window as its owner.
    platform::SetActiveWindow(ownerHwnd);
    bool ownerEnabled = true;
    WindowHandle dialogOwner = 0;
    Rect placed;
    ScriptedDialog dialog(kOkCancel);
    dialog.stages = {[&](ScriptedDialog& d) {
        ownerEnabled = platform::IsWindowEnabled(ownerHwnd);
        dialogOwner = platform::GetParent(d.Hwnd());
        placed = platform::GetWindowRect(d.Hwnd());
        // 7 belongs to neither button, so the result 7 can only come from EndDialog passing it to
        // DoModal.
        d.EndDialog(7);
    }};
    EXPECT_EQ(dialog.DoModal(), 7);
    EXPECT_FALSE(ownerEnabled);
    EXPECT_EQ(dialogOwner, ownerHwnd);  // the active window, as none was given
    // Centred over the owner at (100, 100, 500, 400).
    EXPECT_EQ(placed, (Rect{200, 200, 400, 300}));
    // Once DoModal returns, the owner is enabled again and made active again.
    EXPECT_TRUE(platform::IsWindowEnabled(ownerHwnd));
    EXPECT_EQ(platform::GetActiveWindow(), ownerHwnd);

    // A layout that cannot be loaded makes no window and leaves the owner
    // as it was.
    RecordingDialog missing(12345);
    // Layout id 12345 cannot be loaded, so DoModal returns 0 without making a window or disabling
    // the owner.
    EXPECT_EQ(missing.DoModal(ownerHwnd), 0);
    EXPECT_EQ(missing.Hwnd(), 0u);
    EXPECT_TRUE(platform::IsWindowEnabled(ownerHwnd));
    platform::DestroyWindow(ownerHwnd);
}

TEST_F(HostDialog, SizeLimitsComeFromTheLayer) {
    struct Case {
        const char* attributes;
        platform::Size asked;
        platform::Size got;
    };
    // Traced: the minimums raise 100x50 to 150x80. A resizable layer with no limits keeps 300x150.
    // A fixed layer caps 300x150 at its own 200x100 but accepts a smaller 160x90 above min_width.
    // holdsize pins 200x100 even with resize set.
    const Case cases[] = {
        {"resize=\"1\" min_width=\"150\" min_height=\"80\"", {100, 50}, {150, 80}},
        {"resize=\"1\"", {300, 150}, {300, 150}},
        // Not resizable: never larger than the layer.
        {"min_width=\"150\"", {300, 150}, {200, 100}},
        {"min_width=\"150\"", {160, 90}, {160, 90}},
        {"resize=\"1\" holdsize=\"1\"", {300, 50}, {200, 100}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.attributes);
        RecordingDialog dialog;
        ASSERT_TRUE(
            dialog.View().LoadLayoutText(std::string("<layer width=\"200\" height=\"100\" ") +
                                         c.attributes + "><body/></layer>"));
        // Created without DoModal or an owner, so the SetWindowPos below tests the size limits
        // alone.
        const WindowHandle hwnd = dialog.Create(0);
        ASSERT_NE(hwnd, 0u);
        platform::SetWindowPos(hwnd, 0, 0, 0, c.asked.cx, c.asked.cy,
                               platform::SWP_NOMOVE | platform::SWP_NOZORDER);
        EXPECT_EQ(platform::GetWindowRect(hwnd).GetSize(), c.got);
        // The view follows the dialog's client area.
        EXPECT_EQ(platform::GetWindowRect(dialog.View().Hwnd()), platform::GetWindowRect(hwnd));
    }
}

TEST_F(HostDialog, MaximisingAWindowThatCannotResizeCentresItInstead) {
    RecordingDialog dialog;
    ASSERT_TRUE(
        dialog.View().LoadLayoutText("<layer width=\"200\" height=\"100\"><body/></layer>"));
    const WindowHandle hwnd = dialog.Create(0);
    platform::ShowWindow(hwnd, platform::SW_MAXIMIZE);
    const Rect work = platform::GetWorkArea();
    EXPECT_FALSE(platform::IsZoomed(hwnd));
    // For a 200 x 100 window in, for example, a 1920 x 1040 work area at 0,0, the expected rect
    // starts at (860,470).
    EXPECT_EQ(platform::GetWindowRect(hwnd),
              Rect::FromSize(work.left + (work.Width() - 200) / 2,
                             work.top + (work.Height() - 100) / 2, 200, 100));
}

TEST_F(HostDialog, RealWindowsFollowTheirElements) {
    WindowHandle edit = 0;
    ScriptedDialog dialog(
        "<layer width=\"200\" height=\"100\"><body>"
        "<dlg id=\"50\" pos=\"0,0,-0,-0\" show=\"0\">"
        "<realwnd id=\"106\" pos=\"10,10,90,30\" ctrlid=\"106\"/></dlg>"
        "<realwnd id=\"107\" pos=\"10,40,90,60\"/>"
        "</body></layer>");
    dialog.init = [&](ScriptedDialog& d) {
        // Both real windows start at 0,0,5,5, so any other place or visibility they have must come
        // from their elements.
        edit = MakeChild(d.View().Hwnd(), {0, 0, 5, 5}, 106);
        MakeChild(d.View().Hwnd(), {0, 0, 5, 5}, 107);
    };
    ASSERT_NE(dialog.Create(0), 0u);
    platform::ShowWindow(dialog.Hwnd(), platform::SW_SHOW);
    const WindowHandle view = dialog.View().Hwnd();
    const WindowHandle other = platform::GetDlgItem(view, 107);
    // After creation each real window matches its element.
    EXPECT_FALSE(platform::IsWindowVisible(edit));
    EXPECT_TRUE(platform::IsWindowVisible(other));
    const Rect viewRect = platform::GetWindowRect(view);
    // GetWindowRect gives screen coordinates. Subtracting the view's top-left gives the element's
    // view-relative rect.
    EXPECT_EQ(platform::GetWindowRect(other).Offset(-viewRect.left, -viewRect.top),
              (Rect{10, 40, 90, 60}));

    // Showing it inside a hidden container leaves it hidden.
    dialog.SetElementVisible(106, true);
    EXPECT_FALSE(platform::IsWindowVisible(edit));
    dialog.SetElementVisible(50, true);
    EXPECT_TRUE(platform::IsWindowVisible(edit));
    dialog.SetElementVisible(50, false);
    EXPECT_FALSE(platform::IsWindowVisible(edit));
    dialog.SetElementVisible(50, true);

    // A new rectangle moves the window and tells the screen.
    dialog.SetElementAttribute(106, "pos", "20,10,150,40");
    const Rect moved = platform::GetWindowRect(edit);
    EXPECT_EQ(moved.Offset(-viewRect.left, -viewRect.top), (Rect{20, 10, 150, 40}));
    const auto reports = dialog.log.Of(kNotifyRealWndRect);
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].item, 106u);
    EXPECT_EQ(reports[0].rect, (Rect{20, 10, 150, 40}));

    // Destroying the element hides its window.
    ASSERT_TRUE(dialog.View().FindElementById(50)->IsContainer());
    // The cast is backed by the IsContainer check just above.
    static_cast<CBkDialog*>(dialog.View().FindElementById(50))->DestroyChildren();
    EXPECT_FALSE(platform::IsWindowVisible(edit));
}

TEST_F(HostDialog, APopUpAskedForByAWorkerRunsOnTheUiThread) {
    // Marks the test thread as the UI thread. DoModal is then called from a worker, and its window
    // must belong to this thread.
    platform::SetUiThread();
    const platform::ThreadId uiThread = platform::GetCurrentThreadId();
    ScriptedDialog dialog(kOkCancel);
    bool visible = false;
    platform::ThreadId ranOn = 0;
    dialog.stages = {[&](ScriptedDialog& d) {
                         visible = platform::IsWindowVisible(d.Hwnd());
                         ranOn = platform::GetWindowThreadId(d.Hwnd());
                         // (50,75) is inside button 1, so the click in the next stage answers 1.
                         platform::InjectMouseMove(d.View().Hwnd(), {50, 75});
                     },
                     [&](ScriptedDialog& d) {
                         platform::InjectClick(d.View().Hwnd(), {50, 75});
                     }};
    platform::LResult answer = -1;
    test::RunOnWorker([&] { answer = dialog.DoModal(); });
    // Undone before the checks, so later tests start without a UI thread set.
    platform::ClearUiThread();
    EXPECT_EQ(answer, 1);
    EXPECT_TRUE(visible);
    EXPECT_EQ(ranOn, uiThread);
    EXPECT_EQ(dialog.log.Items(kNotifyCommand), std::vector<std::uint32_t>{1});
}

// The installer's shape: the main window runs its modal loop on the UI
// thread while the worker asks for a message box. The box opens over the
// main window, which is disabled until it is answered; the worker gets the
// answer and then closes the main window.
TEST_F(HostDialog, AWorkersPopUpOpensOverTheMainWindowsModalLoop) {
    // The main host runs its own modal loop on this thread. The worker's pop-up runs inside that
    // loop, and its click at (150,75) answers 2. The worker then asks the UI thread to end the
    // main loop with 40 + 2.
    platform::SetUiThread();
    test::RecordingHost main;
    ASSERT_TRUE(main.LoadLayoutText(kOkCancel));
    const WindowHandle mainHwnd = main.Create(0, Rect{100, 100, 500, 400});
    ASSERT_NE(mainHwnd, 0u);
    ScriptedDialog popUp(kOkCancel);
    bool mainEnabled = true;
    WindowHandle popUpOwner = 0;
    popUp.stages = {[&](ScriptedDialog& d) {
                        mainEnabled = platform::IsWindowEnabled(mainHwnd);
                        popUpOwner = platform::GetParent(d.Hwnd());
                        platform::InjectMouseMove(d.View().Hwnd(), {150, 75});
                    },
                    [&](ScriptedDialog& d) {
                        platform::InjectClick(d.View().Hwnd(), {150, 75});
                    }};
    platform::LResult answer = -1;
    std::thread worker([&] {
        answer = popUp.DoModal();
        platform::RunOnUiThread([&] { main.EndModalLoop(40 + answer); });
    });
    // main.DoModal must run here, because the worker's requests come through this loop. The worker
    // is joined only after the loop ends.
    EXPECT_EQ(main.DoModal(), 42);
    worker.join();
    platform::ClearUiThread();
    EXPECT_EQ(answer, 2);
    EXPECT_FALSE(mainEnabled);
    EXPECT_EQ(popUpOwner, mainHwnd);
    // The pop-up's click hit only the pop-up, even though the main window has button 2 at the same
    // point, so main logged no command.
    EXPECT_TRUE(main.log.Of(kNotifyCommand).empty());
}

}  // namespace
}  // namespace zeph::ui
