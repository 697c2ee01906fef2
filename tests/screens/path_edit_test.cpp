// The install-path edit as a user types into it: the limit, the selection,
// the keys that edit, and the change notifications its parent gets.
#include "screens/path_edit.h"

#include <gtest/gtest.h>

#include <string>

#include "base/strings.h"
#include "platform/processes/shell.h"
#include "tests/screens/screen_fixture.h"

namespace zeph::screens {
namespace {

// Used both to create the edit and to recognise its notifications in the parent's window
// procedure.
constexpr int kEditId = 106;

class PathEditTest : public test::ScreenTest {
  protected:
    void SetUp() override {
        test::ScreenTest::SetUp();
        platform::WindowParams p;
        p.style = platform::WS_POPUP | platform::WS_VISIBLE;
        p.rect = {100, 100, 560, 200};
        // The parent records the edit's text at each change notification from this edit, so
        // `changes` holds the text after each user edit; other messages go to the default
        // handling.
        p.proc = [this](platform::WindowHandle hwnd, std::uint32_t message, platform::WParam w,
                        platform::LParam l) -> platform::LResult {
            if (message == platform::WM_COMMAND && platform::LoWord(w) == kEditId &&
                platform::HiWord(w) == kEditChange) {
                changes.push_back(edit.Text());
                return 0;
            }
            return platform::DefWindowProc(hwnd, message, w, l);
        };
        parent = platform::CreateWindow(p);
        ASSERT_NE(parent, 0u);
        // The last argument, 150, is the typing limit that TheLimitHoldsForTyping checks.
        ASSERT_NE(edit.Create(parent, kEditId, {10, 10, 360, 40}, 150), 0u);
        // Keys and text are injected at the parent, so the edit must hold the focus to receive
        // them.
        platform::SetFocus(edit.Hwnd());
        Pump();
    }
    void TearDown() override {
        platform::DestroyWindow(parent);
        test::ScreenTest::TearDown();
    }

    static void Pump() { platform::PumpPendingMessages(); }
    void Type(std::u16string_view text) {
        platform::InjectText(parent, text);
        Pump();
    }
    // Presses the modifiers before the key and releases them in reverse order, then pumps so the
    // edit has handled it all before the test checks.
    void Key(std::uint32_t key, bool ctrl = false, bool shift = false) {
        if (ctrl) {
            platform::InjectKey(parent, platform::VK_CONTROL, true);
        }
        if (shift) {
            platform::InjectKey(parent, platform::VK_SHIFT, true);
        }
        platform::InjectKey(parent, key, true);
        platform::InjectKey(parent, key, false);
        if (shift) {
            platform::InjectKey(parent, platform::VK_SHIFT, false);
        }
        if (ctrl) {
            platform::InjectKey(parent, platform::VK_CONTROL, false);
        }
        Pump();
    }

    platform::WindowHandle parent = 0;
    PathEdit edit;
    std::vector<std::u16string> changes;
};

TEST_F(PathEditTest, TypingEditsAndTellsTheParent) {
    edit.SetText(u"C:\\ab");
    EXPECT_TRUE(changes.empty()) << "a text set by the program is no change by the user";
    Type(u"c");
    Key(platform::VK_LEFT);
    Key(platform::VK_LEFT);
    Key(platform::VK_DELETE);  // the "b"
    Type(u"\b");               // the "a"
    Type(u"x");
    EXPECT_EQ(edit.Text(), u"C:\\xc");
    // "c" goes to the end, giving "C:\abc". The two Left keys put the caret between "a" and "b",
    // Delete removes "b", backspace removes "a", and "x" is inserted before "c". One notification
    // comes per edit.
    EXPECT_EQ(changes, (std::vector<std::u16string>{u"C:\\abc", u"C:\\ac", u"C:\\c", u"C:\\xc"}));
    EXPECT_EQ(platform::GetWindowText(edit.Hwnd()), u"C:\\xc");
}

TEST_F(PathEditTest, CtrlASelectsEverythingAndTypingReplacesIt) {
    edit.SetText(u"C:\\Program Files\\tarnwell\\");
    // Moves the caret to the start first, so the selection checked below comes from Ctrl+A alone.
    Key(platform::VK_HOME);
    Key('A', /*ctrl=*/true);
    EXPECT_EQ(edit.SelectionFirst(), 0u);
    EXPECT_EQ(edit.SelectionLast(), edit.Text().size());
    Type(u"D");
    EXPECT_EQ(edit.Text(), u"D");
    // Shift with an arrow selects too.
    Type(u"xyz");
    // After "Dxyz" the caret is at the end; two Shift+Left select "yz", and the backspace below
    // deletes that selection, leaving "Dx".
    Key(platform::VK_LEFT, false, /*shift=*/true);
    Key(platform::VK_LEFT, false, /*shift=*/true);
    Type(u"\b");
    EXPECT_EQ(edit.Text(), u"Dx");
}

TEST_F(PathEditTest, TheLimitHoldsForTyping) {
    edit.SetText(std::u16string(148, u'a'));
    Type(u"bcd");
    EXPECT_EQ(edit.Text(), std::u16string(148, u'a') + u"bc");
    // 148 + 3 typed characters would be 153, but only 2 fit under the 150 limit. The rejected "d"
    // sends no notification, so there are exactly 2 changes.
    EXPECT_EQ(changes.size(), 2u);
    // Room made by a deletion takes one character again.
    Type(u"\b");
    Type(u"de");
    // The backspace removes "c", leaving 149 characters, so only "d" of "de" fits.
    EXPECT_EQ(edit.Text(), std::u16string(148, u'a') + u"bd");
    // A longer text from the program stays whole; typing adds nothing to
    // it, a deletion shortens it.
    edit.SetText(std::u16string(200, u'a'));
    EXPECT_EQ(edit.Text().size(), 200u);
    Type(u"b");
    EXPECT_EQ(edit.Text().size(), 200u);
    Type(u"\b");
    EXPECT_EQ(edit.Text().size(), 199u);
    // TextUpTo returns only the first three characters.
    EXPECT_EQ(edit.TextUpTo(3), u"aaa");
}

TEST_F(PathEditTest, ControlCharactersAreNoPartOfAPath) {
    edit.SetText(u"C:\\");
    Type(u"\t\r\x1b");
    EXPECT_EQ(edit.Text(), u"C:\\");
    // Tab, carriage return and Esc are all rejected, and because nothing changed no notification
    // is sent.
    EXPECT_TRUE(changes.empty());
}

TEST_F(PathEditTest, PastedTextLosesItsControlCharacters) {
    edit.SetText(u"C:\\");
    platform::SetClipboardText(u"Program\tFiles\r\n");
    Key('V', /*ctrl=*/true);
    EXPECT_EQ(edit.Text(), u"C:\\ProgramFiles");
    // Pasting removes the tab, CR and LF and inserts the rest as one edit, so it sends one
    // notification.
    EXPECT_EQ(changes.size(), 1u);
}

TEST_F(PathEditTest, TheCaretStaysInView) {
    edit.SetText(std::u16string(120, u'w'));
    // The end of a long text is in view, so it has been scrolled.
    EXPECT_GT(edit.ScrollX(), 0);
    Key(platform::VK_HOME);
    EXPECT_EQ(edit.ScrollX(), 0);
}

}  // namespace
}  // namespace zeph::screens
