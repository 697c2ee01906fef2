// The edit control: its text model, typing and input-method text, the
// limit, selection by keys and mouse, the clipboard keys, notifications,
// colours (the parent's and the control's own), font, text rectangle and
// scrolling, the character filter, and Tab between controls.
#include "platform/windows/edit_control.h"

#include <gtest/gtest.h>

#include "platform/drawing/font.h"
#include "platform/processes/shell.h"
#include "platform/windows/dialog_navigation.h"
#include "platform/windows/edit_buffer.h"
#include "platform/windows/timer.h"
#include "tests/platform_ui/window_fixture.h"

namespace zeph::platform {
namespace {

using test::WindowLog;

TEST(EditBuffer, MovesAndSelectsByCharacterWordAndEnd) {
    using M = EditBuffer::Move;
    using E = EditBuffer::Extend;
    struct Step {
        M move;
        E extend;
        std::size_t anchor;
        std::size_t caret;
    };
    // "ab 😀 cd": the emoji is a surrogate pair at 3-4.
    EditBuffer b;
    b.SetText(u"ab \U0001F600 cd");
    const Step steps[] = {
        {M::End, E::No, 8, 8},       {M::Left, E::Yes, 8, 7},     {M::WordLeft, E::Yes, 8, 6},
        {M::Left, E::No, 6, 6},      {M::Left, E::No, 5, 5},      {M::Left, E::No, 3, 3},
        {M::Right, E::Yes, 3, 5},    {M::Right, E::No, 5, 5},     {M::Home, E::Yes, 5, 0},
        {M::WordRight, E::No, 3, 3}, {M::WordRight, E::No, 6, 6}, {M::WordRight, E::No, 8, 8},
    };
    for (const Step& s : steps) {
        b.MoveCaret(s.move, s.extend);
        EXPECT_EQ(b.Anchor(), s.anchor);
        EXPECT_EQ(b.Caret(), s.caret);
    }
    // A position inside the pair goes to its start.
    b.Select(4, 4);
    EXPECT_EQ(b.Caret(), 3u);
    b.SelectWordAt(7);
    EXPECT_EQ(b.SelectedText(), u"cd");
    b.SelectWordAt(0);
    EXPECT_EQ(b.SelectedText(), u"ab");
}

TEST(EditBuffer, ReplacingKeepsToTheLimitOneLineAndWholeCharacters) {
    struct Case {
        std::u16string_view start;
        std::u16string_view insert;
        std::size_t limit;
        std::u16string_view result;
        bool truncated;
    };
    const Case cases[] = {
        {u"abc", u"de", 5, u"abcde", false},
        {u"abc", u"def", 5, u"abcde", true},
        {u"abc", u"\U0001F600", 4, u"abc", true},  // half a pair is not inserted
        {u"abc", u"x\U0001F600", 6, u"abcx\U0001F600", false},
        {u"abc", u"first\r\nsecond", 100, u"abcfirst", false},
        {u"abcdef", u"x", 3, u"abcdef", true},  // over the limit already: nothing added
    };
    for (const Case& c : cases) {
        EditBuffer b;
        b.SetText(c.start);
        b.MoveCaret(EditBuffer::Move::End, EditBuffer::Extend::No);
        const auto r = b.ReplaceSelection(c.insert, c.limit);
        EXPECT_EQ(b.Text(), c.result);
        EXPECT_EQ(r.truncated, c.truncated);
        EXPECT_EQ(b.Caret(), c.result.size());
    }
    // Backspace and Delete take whole characters, or the selection.
    EditBuffer b;
    b.SetText(u"a\U0001F600b");
    b.Select(3, 3);
    EXPECT_TRUE(b.DeleteBackward());
    EXPECT_EQ(b.Text(), u"ab");
    b.Select(0, 2);
    EXPECT_TRUE(b.DeleteForward());
    EXPECT_EQ(b.Text(), u"");
    EXPECT_FALSE(b.DeleteBackward());
}

// A parent with one edit control, focused; the messages pass through the
// dialog navigation as a host's loop does.
class EditControl : public ::testing::Test {
  protected:
    void SetUp() override {
        InitWindowSystem(BackendKind::Headless);
        top = parent.Create({100, 100, 500, 300});
        edit = MakeEdit({10, 10, 210, 34}, 106, WS_TABSTOP | ES_AUTOHSCROLL);
        SetFocus(edit);
        Pump();
        parent.Clear();
    }

    WindowHandle MakeEdit(Rect rect, int id, std::uint32_t style, std::u16string text = u"") {
        WindowParams p;
        p.className = u"Edit";
        p.title = std::move(text);
        p.style = WS_CHILD | WS_VISIBLE | style;
        p.parent = top;
        p.controlId = id;
        p.rect = rect;
        return CreateWindow(p);
    }

    void Pump() {
        Message m;
        while (PeekMessage(m)) {
            if (!IsDialogMessage(top, m)) {
                TranslateMessage(m);
                DispatchMessage(m);
            }
        }
    }

    void Press(std::uint32_t key, std::initializer_list<std::uint32_t> held = {}) {
        for (std::uint32_t h : held) {
            InjectKey(top, h, true);
        }
        InjectKey(top, key, true);
        InjectKey(top, key, false);
        for (std::uint32_t h : held) {
            InjectKey(top, h, false);
        }
        Pump();
    }

    void Type(std::u16string_view text) {
        InjectText(top, text);
        Pump();
    }

    std::pair<std::uint32_t, std::uint32_t> Selection() const {
        std::uint32_t from = 0;
        std::uint32_t to = 0;
        SendMessage(edit, EM_GETSEL, reinterpret_cast<WParam>(&from),
                    reinterpret_cast<LParam>(&to));
        return {from, to};
    }

    std::vector<unsigned> Notifications() const {
        std::vector<unsigned> codes;
        for (const auto& l : parent.Of(WM_COMMAND)) {
            EXPECT_EQ(LoWord(l.wParam), 106u);
            EXPECT_EQ(static_cast<WindowHandle>(l.lParam), edit);
            codes.push_back(HiWord(l.wParam));
        }
        return codes;
    }
    // The parent answers WM_CTLCOLOREDIT with these.
    void ParentColours(Colorref text, Colorref background) {
        parent.answer = [=](WindowHandle, std::uint32_t m, WParam w,
                            LParam) -> std::optional<LResult> {
            if (m != WM_CTLCOLOREDIT) {
                return std::nullopt;
            }
            auto* dc = reinterpret_cast<DeviceContext*>(w);
            dc->SetTextColor(text);
            dc->SetBackground(background);
            return 1;
        };
    }
    int Count(unsigned code) const {
        const auto codes = Notifications();
        return static_cast<int>(std::count(codes.begin(), codes.end(), code));
    }

    WindowLog parent;
    WindowHandle top = 0;
    WindowHandle edit = 0;
};

TEST_F(EditControl, TypedAndInputMethodTextStopsAtTheLimitAndNotifiesEachChange) {
    SendMessage(edit, EM_LIMITTEXT, 6);
    EXPECT_EQ(SendMessage(edit, EM_GETLIMITTEXT), 6);
    Type(u"ab");
    Type(u"路径");  // committed by an input method
    EXPECT_EQ(GetWindowText(edit), u"ab路径");
    EXPECT_EQ(Count(EN_CHANGE), 4);
    EXPECT_EQ(Notifications().front(), EN_UPDATE);  // before the change is shown

    // One unit of room left: a character of two units does not fit, one does.
    Type(u"c");
    parent.Clear();
    Type(u"\U00020000de");
    EXPECT_EQ(GetWindowText(edit), u"ab路径cd");
    EXPECT_EQ(Count(EN_CHANGE), 1);
    EXPECT_EQ(Count(EN_MAXTEXT), 2);

    // Deleting makes room again; a selection is replaced whole.
    Press(VK_BACK);
    Press(VK_HOME);
    Press(VK_RIGHT, {VK_SHIFT});
    Type(u"\U00020000");
    EXPECT_EQ(GetWindowText(edit), u"\U00020000b路径c");

    // The program's own text is not limited.
    SetWindowText(edit, u"C:\\Program Files\\Tarnwell");
    EXPECT_EQ(GetWindowText(edit), u"C:\\Program Files\\Tarnwell");
    EXPECT_EQ(SendMessage(edit, WM_GETTEXTLENGTH), 25);
}

TEST_F(EditControl, SettingTheTextNotifiesUnlessMultiLine) {
    SetWindowText(edit, u"one");
    EXPECT_EQ(Count(EN_CHANGE), 1);
    const WindowHandle path =
        MakeEdit({10, 40, 210, 64}, 107, WS_TABSTOP | ES_MULTILINE | ES_AUTOHSCROLL, u"first");
    EXPECT_EQ(GetWindowText(path), u"first");
    parent.Clear();
    SetWindowText(path, u"two");
    EXPECT_TRUE(parent.Of(WM_COMMAND).empty());
    EXPECT_EQ(Selection(), (std::pair<std::uint32_t, std::uint32_t>{0, 0}));
}

TEST_F(EditControl, KeysMoveAndStretchTheSelection) {
    SetWindowText(edit, u"hello big world");
    struct Step {
        std::uint32_t key;
        std::vector<std::uint32_t> held;
        std::uint32_t from;
        std::uint32_t to;
    };
    const Step steps[] = {
        {VK_END, {}, 15, 15},
        {VK_LEFT, {VK_SHIFT}, 14, 15},
        {VK_LEFT, {VK_SHIFT, VK_CONTROL}, 10, 15},
        {VK_HOME, {VK_SHIFT}, 0, 15},
        {VK_RIGHT, {}, 15, 15},
        {VK_HOME, {}, 0, 0},
        {VK_RIGHT, {VK_CONTROL}, 6, 6},
        {VK_RIGHT, {VK_SHIFT}, 6, 7},
        {VK_DELETE, {}, 6, 6},
        {'A', {VK_CONTROL}, 0, 14},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.key);
        for (std::uint32_t h : s.held) {
            InjectKey(top, h, true);
        }
        InjectKey(top, s.key, true);
        InjectKey(top, s.key, false);
        for (std::uint32_t h : s.held) {
            InjectKey(top, h, false);
        }
        Pump();
        EXPECT_EQ(Selection(), (std::pair<std::uint32_t, std::uint32_t>{s.from, s.to}));
    }
    EXPECT_EQ(GetWindowText(edit), u"hello ig world");
}

TEST_F(EditControl, CopyCutAndPasteGoThroughTheClipboard) {
    SendMessage(edit, EM_LIMITTEXT, 10);
    SetWindowText(edit, u"abc");
    Press('A', {VK_CONTROL});
    Press('C', {VK_CONTROL});
    EXPECT_EQ(GetClipboardText(), u"abc");
    Press(VK_END);
    Press('V', {VK_CONTROL});
    Press('V', {VK_CONTROL});
    Press('V', {VK_CONTROL});  // only one more fits
    EXPECT_EQ(GetWindowText(edit), u"abcabcabca");
    EXPECT_GE(Count(EN_MAXTEXT), 1);

    Press(VK_HOME);
    Press(VK_END, {VK_SHIFT});
    Press('X', {VK_CONTROL});
    EXPECT_EQ(GetWindowText(edit), u"");
    EXPECT_EQ(GetClipboardText(), u"abcabcabca");

    // Read-only: copying works, changing does not.
    SetWindowText(edit, u"fixed");
    SendMessage(edit, EM_SETREADONLY, 1);
    Press('A', {VK_CONTROL});
    Press('X', {VK_CONTROL});
    Type(u"z");
    EXPECT_EQ(GetWindowText(edit), u"fixed");
    EXPECT_EQ(GetClipboardText(), u"abcabcabca");
    Press('C', {VK_CONTROL});
    EXPECT_EQ(GetClipboardText(), u"fixed");
}

TEST_F(EditControl, TheMouseSetsTheCaretDragsASelectionAndSelectsAWord) {
    SetWindowText(edit, u"alpha beta");
    Rect format;
    SendMessage(edit, EM_GETRECT, 0, reinterpret_cast<LParam>(&format));
    const auto pos = DefaultFont()->CaretPositions(u"alpha beta");
    auto x = [&](std::size_t i) { return format.left + pos[i]; };
    const int y = 10;

    InjectMouseButton(edit, {x(2), y}, MouseButton::Left, true);
    Pump();
    EXPECT_EQ(Selection(), (std::pair<std::uint32_t, std::uint32_t>{2, 2}));
    EXPECT_EQ(GetCapture(), edit);
    InjectMouseMove(edit, {x(8), y});
    InjectMouseButton(edit, {x(8), y}, MouseButton::Left, false);
    Pump();
    EXPECT_EQ(Selection(), (std::pair<std::uint32_t, std::uint32_t>{2, 8}));
    EXPECT_EQ(GetCapture(), 0u);

    InjectDoubleClick(edit, {x(7), y});
    Pump();
    EXPECT_EQ(Selection(), (std::pair<std::uint32_t, std::uint32_t>{6, 10}));
}

// The install path's edit: grey text on white, a large font, the text
// rectangle 7 pixels in, and the caret kept in view of a narrow box.
TEST_F(EditControl, ColoursFontTextRectangleAndScrollingShowOnScreen) {
    constexpr Colorref kGreyText = MakeColorref(173, 173, 173);
    ParentColours(kGreyText, MakeColorref(0, 0, 128));
    FontDesc desc = DefaultGuiFontDesc();
    desc.height = -24;
    const auto font = Font::Create(desc);
    SendMessage(edit, WM_SETFONT, reinterpret_cast<WParam>(font.get()), 1);
    EXPECT_EQ(SendMessage(edit, WM_GETFONT), reinterpret_cast<LResult>(font.get()));
    const Rect client = GetClientRect(edit);
    const int lineHeight = font->GetMetrics().height;
    const Rect format{7, (client.Height() - lineHeight) / 2, client.right, client.bottom};
    SendMessage(edit, EM_SETRECT, 0, reinterpret_cast<LParam>(&format));
    // Ink at both ends, blank in the middle: which end shows tells the scroll.
    SetWindowText(edit, u"W" + std::u16string(60, u' ') + u"W");
    Pump();

    auto inkColumns = [&](int from, int to) {
        const Bitmap shot = CaptureWindow(edit);
        int count = 0;
        for (int px = from; px < to; ++px) {
            for (int py = 0; py < shot.Height(); ++py) {
                if (shot.Pixel(px, py) != 0xFF000080u) {
                    ++count;
                    break;
                }
            }
        }
        return count;
    };
    // Nothing left of the text rectangle; the first W at its start.
    EXPECT_EQ(inkColumns(0, 7), 0);
    EXPECT_GT(inkColumns(7, 40), 0);
    EXPECT_EQ(inkColumns(100, 200), 0);
    bool grey = false;
    const Bitmap shot = CaptureWindow(edit);
    for (int py = 0; py < shot.Height() && !grey; ++py) {
        for (int px = 7; px < 40 && !grey; ++px) {
            grey = shot.Pixel(px, py) == ArgbFromColorref(kGreyText);
        }
    }
    EXPECT_TRUE(grey);

    // Ctrl+A takes the caret to the end, and the view follows it there.
    Press('A', {VK_CONTROL});
    SendMessage(edit, EM_SETSEL, static_cast<WParam>(-1), 0);  // unselected, to see the ink
    Pump();
    EXPECT_EQ(inkColumns(7, 100), 0);
    EXPECT_GT(inkColumns(150, 200), 0);
    Press(VK_HOME);
    EXPECT_GT(inkColumns(7, 40), 0);
    EXPECT_EQ(inkColumns(100, 200), 0);
}

// Whether any pixel of the area has the colour.
bool Shows(const Bitmap& shot, const Rect& area, Colorref color) {
    for (int y = std::max(area.top, 0); y < std::min(area.bottom, shot.Height()); ++y) {
        for (int x = std::max(area.left, 0); x < std::min(area.right, shot.Width()); ++x) {
            if (shot.Pixel(x, y) == ArgbFromColorref(color)) {
                return true;
            }
        }
    }
    return false;
}

TEST_F(EditControl, OwnColoursPaintTheBoxTheSelectionAndTheCaret) {
    const ManualTimerClock clock;  // the caret does not blink meanwhile
    constexpr EditColors kOwn = {
        .text = MakeColorref(173, 173, 173),
        .background = MakeColorref(250, 250, 240),
        .selection = MakeColorref(0x2F, 0x85, 0xEE),
        .selectedText = MakeColorref(255, 255, 0),
        .caret = MakeColorref(200, 0, 0),
    };
    SendMessage(edit, EM_SETCOLORS, 0, reinterpret_cast<LParam>(&kOwn));
    // Strokes wide enough for pixels of the exact colour.
    FontDesc desc = DefaultGuiFontDesc();
    desc.height = -20;
    const auto font = Font::Create(desc);
    SendMessage(edit, WM_SETFONT, reinterpret_cast<WParam>(font.get()), 1);
    SetWindowText(edit, u"WWW");
    Press(VK_END);
    Rect format;
    SendMessage(edit, EM_GETRECT, 0, reinterpret_cast<LParam>(&format));
    const auto pos = font->CaretPositions(u"WWW");
    const int lineHeight = font->GetMetrics().height;
    const Rect text{format.left, format.top, format.left + pos[3], format.top + lineHeight};

    Bitmap shot = CaptureWindow(edit);
    EXPECT_EQ(shot.Pixel(0, shot.Height() - 1), ArgbFromColorref(kOwn.background));
    EXPECT_TRUE(Shows(shot, text, kOwn.text));
    EXPECT_FALSE(Shows(shot, text, MakeColorref(0, 0, 0)));
    const int caretX = format.left + pos[3];
    for (int y = format.top; y < format.top + lineHeight; ++y) {
        EXPECT_EQ(shot.Pixel(caretX, y), ArgbFromColorref(kOwn.caret)) << y;
    }

    Press('A', {VK_CONTROL});
    shot = CaptureWindow(edit);
    EXPECT_TRUE(Shows(shot, text, kOwn.selection));
    EXPECT_TRUE(Shows(shot, text, kOwn.selectedText));
    EXPECT_FALSE(Shows(shot, text, kOwn.text));

    // The parent's answer wins over the control's text and background.
    constexpr Colorref kParentText = MakeColorref(0, 128, 0);
    constexpr Colorref kParentBack = MakeColorref(0, 0, 128);
    ParentColours(kParentText, kParentBack);
    Press(VK_END);
    shot = CaptureWindow(edit);
    EXPECT_EQ(shot.Pixel(0, shot.Height() - 1), ArgbFromColorref(kParentBack));
    EXPECT_TRUE(Shows(shot, text, kParentText));
    EXPECT_FALSE(Shows(shot, text, kOwn.text));

    // Without either, black on white.
    parent.answer = nullptr;
    SendMessage(edit, EM_SETCOLORS, 0, 0);
    Pump();
    shot = CaptureWindow(edit);
    EXPECT_EQ(shot.Pixel(0, shot.Height() - 1), ArgbFromColorref(MakeColorref(255, 255, 255)));
    EXPECT_TRUE(Shows(shot, text, MakeColorref(0, 0, 0)));
}

// Refuses the bar and one character beyond the BMP.
bool NoBarNorU20000(char32_t c) {
    return c != U'|' && c != U'\U00020000';
}

TEST_F(EditControl, TheCharacterFilterKeepsRefusedCharactersOutOfWhatTheUserEnters) {
    SendMessage(edit, EM_SETCHARFILTER, 0, reinterpret_cast<LParam>(&NoBarNorU20000));
    Type(u"a|b\U00020000\U0001F600");
    EXPECT_EQ(GetWindowText(edit), u"ab\U0001F600");
    EXPECT_EQ(Count(EN_CHANGE), 3);  // a refused character is no change

    SetClipboardText(u"|c|\U00020000d");
    Press('V', {VK_CONTROL});
    EXPECT_EQ(GetWindowText(edit), u"ab\U0001F600cd");

    // Refused, it leaves a selection as it was.
    Press('A', {VK_CONTROL});
    Type(u"|");
    EXPECT_EQ(GetWindowText(edit), u"ab\U0001F600cd");
    EXPECT_EQ(Selection(), (std::pair<std::uint32_t, std::uint32_t>{0, 6}));

    // The program's own text is not filtered, and without a filter the user
    // may enter anything.
    SetWindowText(edit, u"x|y");
    EXPECT_EQ(GetWindowText(edit), u"x|y");
    SendMessage(edit, EM_SETCHARFILTER, 0, 0);
    Press(VK_END);
    Type(u"|");
    EXPECT_EQ(GetWindowText(edit), u"x|y|");
}

TEST_F(EditControl, ThePositionOfACharacterFollowsTheScroll) {
    SetWindowText(edit, u"abc");
    Rect format;
    SendMessage(edit, EM_GETRECT, 0, reinterpret_cast<LParam>(&format));
    const auto pos = DefaultFont()->CaretPositions(u"abc");
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(SendMessage(edit, EM_POSFROMCHAR, i),
                  MakeLParam(format.left + pos[i], format.top));
    }
    EXPECT_EQ(SendMessage(edit, EM_POSFROMCHAR, 3), -1);  // past the last character

    // At the end of a long text the first character is out of view on the left.
    const std::u16string wide(100, u'w');
    SetWindowText(edit, wide);
    Press(VK_END);
    const int scroll = DefaultFont()->CaretPositions(wide).back() - (format.Width() - 1);
    ASSERT_GT(scroll, 0);
    EXPECT_EQ(LoWordSigned(SendMessage(edit, EM_POSFROMCHAR, 0)), format.left - scroll);
}

TEST_F(EditControl, TabAndShiftTabMoveAlongVisibleEnabledTabStops) {
    const WindowHandle label = MakeEdit({10, 40, 210, 64}, 2, 0);  // no tab stop
    const WindowHandle second = MakeEdit({10, 70, 210, 94}, 3, WS_TABSTOP, u"second");
    const WindowHandle hidden = MakeEdit({10, 100, 210, 124}, 4, WS_TABSTOP);
    const WindowHandle disabled = MakeEdit({10, 130, 210, 154}, 5, WS_TABSTOP);
    ShowWindow(hidden, SW_HIDE);
    EnableWindow(disabled, false);
    ASSERT_NE(label, 0u);
    EXPECT_EQ(GetNextDlgTabItem(top, 0, TabDirection::Forward), edit);
    EXPECT_EQ(GetNextDlgTabItem(top, 0, TabDirection::Backward), second);

    Press(VK_TAB);
    EXPECT_EQ(GetFocus(), second);
    // Arriving by Tab selects the whole text.
    std::uint32_t from = 9;
    std::uint32_t to = 9;
    SendMessage(second, EM_GETSEL, reinterpret_cast<WParam>(&from), reinterpret_cast<LParam>(&to));
    EXPECT_EQ(from, 0u);
    EXPECT_EQ(to, 6u);
    Press(VK_TAB);
    EXPECT_EQ(GetFocus(), edit);
    Press(VK_TAB, {VK_SHIFT});
    EXPECT_EQ(GetFocus(), second);
    // The tab went to navigation, not into the text.
    EXPECT_EQ(GetWindowText(second), u"second");
}

}  // namespace
}  // namespace zeph::platform
