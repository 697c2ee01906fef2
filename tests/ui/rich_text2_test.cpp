// The object-tree rich text: layout of text, char, break and offset
// objects, state colours per object or broadcast, and clicks answered by
// the innermost object with an id or a message.
#include "ui/controls/rich_text2.h"

#include "tests/ui/control_fixture.h"

namespace zeph::ui {
namespace {

using test::ControlTest;

// Registers three style classes the tests share. `plain` and `soft` both draw blue text, and
// `soft` adds gdiplus="1". `plain` also has a red hover colour, and `bold` uses font code 0004
// with green text.
class RichText2 : public ControlTest {
  protected:
    void SetUp() override {
        ControlTest::SetUp();
        Styles(
            "<class name=\"plain\" crtext=\"0000FF\" crhover=\"FF0000\" cursor=\"hand\"/>"
            "<class name=\"bold\" font=\"0004\" crtext=\"00FF00\"/>"
            "<class name=\"soft\" crtext=\"0000FF\" gdiplus=\"1\"/>");
    }
    // Wraps `objects` in a richtext2 element with id 1 that fills a 200x100 body, and returns that
    // element. Callers assert it is non-null before use.
    CBkRichText2Wnd* Load(const std::string& attributes, const std::string& objects) {
        LoadBody(
            "<richtext2 id=\"1\" pos=\"0,0,-0,-0\" " + attributes + ">" + objects + "</richtext2>",
            200, 100);
        return Element<CBkRichText2Wnd>(1);
    }
    // Measures one line with the font pool's font for `font`, so expected hit positions follow
    // real glyph widths instead of fixed numbers.
    static int Width(std::u16string_view text, std::uint16_t font = 0) {
        return BkFontPool::Instance().GetFont(font, false)->MeasureLine(text).cx;
    }
    // Integer halves, rounding toward the rect's top-left for odd sizes.
    static Point Centre(const Rect& r) { return {r.left + r.Width() / 2, r.top + r.Height() / 2}; }
};

TEST_F(RichText2, ObjectsFlowInDocumentOrder) {
    auto* rt = Load("",
                    "<text id=\"5\" class=\"plain\">ab<char id=\"6\" class=\"bold\">CD</char>"
                    "<char id=\"7\">ef</char></text><break/><offset length=\"30\"/>"
                    "<text adjust=\"3\">gh</text><unknown>skipped</unknown>");
    ASSERT_NE(rt, nullptr);
    const auto& objects = rt->Objects();
    // The two chars stay nested inside their text and the unknown tag is dropped, leaving four
    // top-level objects.
    ASSERT_EQ(objects.size(), 4u) << "text, break, offset, text";
    const int ab = Width(u"ab");
    const int cd = Width(u"CD", 0x0004);
    struct Probe {
        int x;
        int id;
        const char* tag;
    };
    // x 1, ab+1 and ab+cd+1 land one pixel into "ab", "CD" (measured in bold) and "ef". Each
    // should report its own id and tag.
    for (const Probe& p :
         {Probe{1, 5, "text"}, Probe{ab + 1, 6, "char"}, Probe{ab + cd + 1, 7, "char"}}) {
        CBkRichtextObjBase* hit = rt->ObjectAt({p.x, 5});
        ASSERT_NE(hit, nullptr) << p.x;
        EXPECT_EQ(hit->Id(), p.id);
        EXPECT_STREQ(hit->Tag(), p.tag);
    }
    // A piece without a class looks like the text around it.
    EXPECT_EQ(&rt->ObjectAt({ab + cd + 1, 5})->StyleClass(),
              &BkStylePool::Instance().FindStyle("plain"));
    EXPECT_EQ(&rt->ObjectAt({ab + 1, 5})->StyleClass(), &BkStylePool::Instance().FindStyle("bold"));
    // After the break and the offset, moved down by `adjust`.
    EXPECT_EQ(objects[3]->Bounds().left, 30);
    // The text after the break starts on the next line at y 20, and adjust="3" pushes it down 3
    // more.
    EXPECT_EQ(objects[3]->Bounds().top, 20 + 3);
    // x 150 on the first line is past "abCDef", so no object is hit there.
    EXPECT_EQ(rt->ObjectAt({150, 5}), nullptr);
}

TEST_F(RichText2, LongTextWrapsBetweenCharacters) {
    // A 40-pixel-wide element with 16-pixel line spacing forces the 26 letters to wrap.
    Styles("<class name=\"narrow\" linespacing=\"16\"/>");
    LoadBody(
        "<richtext2 id=\"1\" class=\"narrow\" pos=\"0,0,40,-0\"><text>"
        "abcdefghijklmnopqrstuvwxyz</text></richtext2>");
    auto* rt = Element<CBkRichText2Wnd>(1);
    ASSERT_NE(rt, nullptr);
    const Rect r = rt->Objects()[0]->Bounds();
    EXPECT_LE(r.right, 40);
    // The bounds stay within the width but span at least three 16-pixel lines, so the wrap falls
    // between characters of the single word.
    EXPECT_GE(r.bottom, 3 * 16) << "several lines of 16 pixels";
}

TEST_F(RichText2, TheObjectUnderTheMouseTakesItsHoverColour) {
    auto* rt = Load("", "<text class=\"plain\">first</text><text class=\"plain\">second</text>");
    ASSERT_NE(rt, nullptr);
    const Rect first = rt->Objects()[0]->Bounds();
    const Rect second = rt->Objects()[1]->Bounds();
    platform::Bitmap b = Paint();
    EXPECT_TRUE(test::HasColor(b, first, 0xFF0000FF));
    Move(Centre(first));
    // The hot object is compared by pointer with the first owned object.
    EXPECT_EQ(rt->HotObject(), rt->Objects()[0].get());
    // Only the hovered object's rect is repainted. The other object's area is left alone.
    EXPECT_TRUE(Repainted(first));
    EXPECT_FALSE(Repainted(second));
    b = Shown();
    EXPECT_TRUE(test::HasColor(b, first, 0xFFFF0000));
    EXPECT_FALSE(test::HasColor(b, second, 0xFFFF0000));
    Leave();
    EXPECT_EQ(rt->HotObject(), nullptr);
    b = Shown();
    EXPECT_FALSE(test::HasColor(b, first, 0xFFFF0000));
}

TEST_F(RichText2, AnObjectStepByStepShowsItsStateAndAnswersOnce) {
    Styles("<class name=\"states\" crtext=\"0000FF\" crhover=\"FF0000\" crpush=\"00FF00\"/>");
    auto* rt = Load("", "<text class=\"states\" id=\"5\">first</text><text>second</text>");
    ASSERT_NE(rt, nullptr);
    const Rect first = rt->Objects()[0]->Bounds();
    const Point over = Centre(first);
    const Point away = Centre(rt->Objects()[1]->Bounds());
    // `shows` looks for a colour inside the first object's rect in the latest frame shown.
    // `commands` drains only kNotifyCommand notices and returns their item ids in order.
    auto shows = [&](std::uint32_t argb) { return test::HasColor(Shown(), first, argb); };
    auto commands = [&] {
        std::vector<std::uint32_t> ids;
        for (const test::Notice& n : TakeNotices({kNotifyCommand})) {
            ids.push_back(n.itemId);
        }
        return ids;
    };

    Move(over);
    EXPECT_TRUE(shows(0xFFFF0000));
    Down(over);
    EXPECT_TRUE(shows(0xFF00FF00));
    EXPECT_FALSE(shows(0xFFFF0000));
    Move(away);  // held: the pressed object keeps its look
    // The hot object follows the mouse even while the button is held, but the pressed look stays
    // on the object that was pressed.
    EXPECT_EQ(rt->HotObject(), rt->Objects()[1].get());
    EXPECT_TRUE(shows(0xFF00FF00));
    Move(over);  // back
    // Nothing is sent while the button is still down, even after leaving and coming back.
    EXPECT_TRUE(commands().empty());
    Up(over);
    EXPECT_TRUE(shows(0xFFFF0000));
    EXPECT_EQ(commands(), (std::vector<std::uint32_t>{5, 1})) << "the object's, then the element's";

    // Released over the other object: no object command, and the look is
    // back to normal once the mouse is gone.
    Down(over);
    Move(away);
    Up(away);
    // Released away from the pressed object, only the element's own command, id 1, arrives.
    EXPECT_EQ(commands(), std::vector<std::uint32_t>{1});
    Leave();
    EXPECT_TRUE(shows(0xFF0000FF));
    EXPECT_FALSE(shows(0xFF00FF00));
}

TEST_F(RichText2, BroadcastStateHoversEveryObjectWithTheElement) {
    // With broadcaststate set, hovering the first object also colours the second one in its hover
    // red.
    auto* rt = Load("broadcaststate=\"1\"",
                    "<text class=\"plain\">first</text><text class=\"plain\">second</text>");
    ASSERT_NE(rt, nullptr);
    Move(Centre(rt->Objects()[0]->Bounds()));
    const platform::Bitmap b = Paint();
    EXPECT_TRUE(test::HasColor(b, rt->Objects()[1]->Bounds(), 0xFFFF0000));
}

TEST_F(RichText2, BothTextBackEndsDraw) {
    // Both classes must draw their text in blue. They differ only in the gdiplus attribute.
    for (const char* cls : {"plain", "soft"}) {
        auto* rt = Load("", std::string("<text class=\"") + cls + "\">Text</text>");
        ASSERT_NE(rt, nullptr);
        const platform::Bitmap b = Paint();
        EXPECT_TRUE(test::HasColor(b, rt->Objects()[0]->Bounds(), 0xFF0000FF)) << cls;
    }
}

TEST_F(RichText2, AClickIsAnsweredByTheInnermostObjectWithAnIdOrAMessage) {
    auto* rt = Load("",
                    "<text id=\"5\">ab<char id=\"6\">CD</char><char>ef</char></text>"
                    "<text notifymsg=\"1500\" id=\"8\">gh</text><text>none</text>");
    ASSERT_NE(rt, nullptr);
    const int ab = Width(u"ab");
    const int cd = Width(u"CD");
    const int ef = Width(u"ef");
    struct Case {
        Point at;
        std::uint32_t command;  // 0: none
    };
    // The host follows every click with the element's own command (id 1);
    // the objects' commands come first.
    auto objectCommands = [&] {
        std::vector<test::Notice> out;
        for (const test::Notice& n : TakeNotices()) {
            if (n.itemId != 1) {
                out.push_back(n);
            }
        }
        return out;
    };
    // One pixel into "ab" answers with its text's id 5, and one into "CD" answers with the char's
    // id 6. One into "ef" goes to the char, which has no id, so its text answers with 5.
    const Case commands[] = {
        {{1, 5}, 5},
        {{ab + 1, 5}, 6},
        {{ab + cd + 1, 5}, 5},  // a char without an id: its text answers
    };
    for (const Case& c : commands) {
        Click(c.at);
        const auto got = objectCommands();
        ASSERT_EQ(got.size(), 1u) << c.at.x;
        EXPECT_EQ(got[0].code, kNotifyCommand);
        EXPECT_EQ(got[0].itemId, c.command);
        EXPECT_EQ(got[0].tag, "richtext2");
    }
    // The object with a message sends it to the screen instead.
    const Point gh{ab + cd + ef + 1, 5};
    ASSERT_EQ(rt->ObjectAt(gh)->NotifyMsg(), 1500u);
    Click(gh);
    EXPECT_TRUE(objectCommands().empty());
    // The message carries the object's id, 8, as wParam and 1 as lParam.
    ASSERT_EQ(view().messages.size(), 1u);
    EXPECT_EQ(view().messages[0].message, 1500u);
    EXPECT_EQ(view().messages[0].wParam, 8u);
    EXPECT_EQ(view().messages[0].lParam, 1);
    // Without id and message nothing happens; pressed on one object and
    // released on another neither.
    Click({ab + cd + ef + Width(u"gh") + 2, 5});
    Move({1, 5});
    // Pressed on the text with id 5, released on the char with id 6: no object command.
    Down({1, 5});
    Move({ab + 1, 5});
    Up({ab + 1, 5});
    EXPECT_TRUE(objectCommands().empty());
}

}  // namespace
}  // namespace zeph::ui
