// The two message boxes: what they show for their arguments, the results of
// their buttons, links and keys, and their opening and closing effects.
#include <gtest/gtest.h>

#include <map>

#include "screens/message_boxes.h"
#include "tests/screens/alt_screens_fixture.h"
#include "ui/controls/image_wnd.h"

namespace zeph::test {
namespace {

using platform::Rect;
using screens::AltScreen;
using screens::InstallLogo;
using screens::MsgboxIcon;
using screens::MsgboxLines;

// One element as the box showed it.
struct ElementLook {
    bool visible = false;
    std::u16string text;
    Rect rect;
    std::string cls;
    // Stays empty unless the element is a CBkImageWnd, because only pictures have a skin name.
    std::string skin;
};

// Remembers elements of the box when it appears, then does `then`.
class Looks {
  public:
    // Returns an action that, once the box appears, records each wanted element's visibility,
    // text, rect, class name and skin, and then runs `then` to answer the box. The ids are copied
    // into a vector because the lambda runs after Take has returned, and the initializer_list's
    // array does not live that long.
    ScriptedWatcher::Action Take(std::initializer_list<int> ids, ScriptedWatcher::Action then) {
        std::vector<int> wanted(ids);
        return LookThen(
            [this, wanted](AltScreen, platform::WindowHandle, ui::CBkViewImpl& view) {
                for (int id : wanted) {
                    ui::CBkWindow* e = view.FindElementById(id);
                    // A missing element fails the test and ends only this lambda, so ids after it
                    // in the list are not recorded.
                    ASSERT_NE(e, nullptr) << id;
                    auto* picture = dynamic_cast<ui::CBkImageWnd*>(e);
                    m_looks[id] =
                        ElementLook{e->IsVisible(), e->Text(), e->GetRect(), e->ClassName(),
                                    picture != nullptr ? picture->SkinName() : ""};
                }
            },
            std::move(then));
    }
    // Uses std::map::operator[], so an id that was never taken gives a default look: not visible,
    // empty text and rect.
    const ElementLook& operator[](int id) { return m_looks[id]; }

  private:
    std::map<int, ElementLook> m_looks;
};

class MsgboxTest : public AltScreenTest {
  protected:
    // Each box is opened with owner 0, so it has no parent; the ParentlessBoxesGoOverTheMainWindow
    // test shows where such boxes are placed.
    int32_t NewBox(const screens::NewMsgboxArgs& args) { return screens::ShowNewMsgbox(0, args); }
};

constexpr std::u16string_view kReboot =
    u"您安装塔威泽斐后尚未重新启动系统，重启后即可\n享受塔威泽斐的全面保护！";

// Result codes follow the cases: 1 and 2 for the buttons, 4 and 8 for the links, 32 for close or
// Esc. The flags choose what is shown: 3 shows both buttons, 2 only the second, 12 the links.
// Enter answers with the first element that is present, so flags 3 answer 1, flags 2 answer 2,
// flags 12 answer 4, and with nothing present Enter acts like Esc and answers 32.
TEST_F(MsgboxTest, EachElementAndKeyAnswersItsResult) {
    struct Case {
        const char* what;
        int32_t flags;
        ScriptedWatcher::Action action;
        int32_t result;
    };
    const Case cases[] = {
        {"first button", 3, Click(1008), 1},
        {"second button", 3, Click(1010), 2},
        {"first link", 12, Click(1006), 4},
        {"second link", 12, Click(1007), 8},
        {"close button", 3, Click(1000), 32},
        {"Esc", 3, Press(platform::VK_ESCAPE), 32},
        {"Enter, both buttons", 3, Press(platform::VK_RETURN), 1},
        {"Enter, only the second button", 2, Press(platform::VK_RETURN), 2},
        {"Enter, links", 12, Press(platform::VK_RETURN), 4},
        {"Enter, nothing to press", 0, Press(platform::VK_RETURN), 32},
        // A click on the text is no answer; Esc then ends it.
        {"text, then Esc", 3, LookThen(Click(1003), Press(platform::VK_ESCAPE)), 32},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Queues one action, which the watcher runs when the next box appears; without it the
        // modal call would never return.
        watcher.Then(c.action);
        EXPECT_EQ(NewBox({.message = u"一行",
                          .firstText = u"确认",
                          .secondText = u"取消",
                          .flags = c.flags}),
                  c.result);
    }
    // The exit confirmation uses its own ids (108, 110, 100). Unlike the new box, Enter there
    // answers 2, the same as its second button.
    const Case lite[] = {
        {"确定", 0, Click(108), 1},
        {"取消", 0, Click(110), 2},
        {"close button", 0, Click(100), 32},
        {"Esc", 0, Press(platform::VK_ESCAPE), 32},
        {"Enter", 0, Press(platform::VK_RETURN), 2},
    };
    for (const Case& c : lite) {
        SCOPED_TRACE(std::string("exit confirmation: ") + c.what);
        watcher.Then(c.action);
        const int32_t result = screens::ShowExitConfirm(0, InstallLogo::Hidden);
        EXPECT_EQ(result, c.result);
        // ExitConfirmed is true only for result 1, the first button.
        EXPECT_EQ(screens::ExitConfirmed(result), c.result == 1);
    }
    // Every box shown adds one entry to watcher.seen, so 11 + 5 = 16 boxes appeared.
    EXPECT_EQ(watcher.seen.size(), std::size(cases) + std::size(lite));
}

TEST_F(MsgboxTest, TheMessageFillsOneToThreeLines) {
    struct Case {
        std::u16string_view message;
        MsgboxLines lines;
        std::u16string_view line1, line2, line3;
        bool show2, show3;
    };
    const Case cases[] = {
        {u"只有一行", MsgboxLines::Normal, u"只有一行", u"", u"", false, false},
        {u"第一行\n第二行", MsgboxLines::Normal, u"第一行", u"第二行", u"", true, false},
        // The third line is filled but shows only in the three-line layout.
        {u"一\n二\n三", MsgboxLines::Normal, u"一", u"二", u"三", true, false},
        {u"一\n二\n三", MsgboxLines::ThreeLines, u"一", u"二", u"三", true, true},
        // Only the first two "\n" split; the rest stays in the third line.
        {u"一\n二\n三\n四", MsgboxLines::ThreeLines, u"一", u"二", u"三\n四", true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(U8(c.message));
        Looks looks;
        // Records the three line elements, then closes through the close button so the modal call
        // returns.
        watcher.Then(looks.Take({1003, 1004, 1012}, Click(1000)));
        NewBox({.message = std::u16string(c.message), .flags = 2, .lines = c.lines});
        EXPECT_EQ(looks[1003].text, c.line1);
        EXPECT_TRUE(looks[1003].visible);
        EXPECT_EQ(looks[1004].text, c.line2);
        EXPECT_EQ(looks[1004].visible, c.show2);
        EXPECT_EQ(looks[1012].text, c.line3);
        EXPECT_EQ(looks[1012].visible, c.show3);
        // Lines sit at y 28, 48, 68 of the body (the header is 30 high).
        EXPECT_EQ(looks[1003].rect, (Rect{92, 58, 333, 73}));
        EXPECT_EQ(looks[1004].rect, (Rect{92, 78, 333, 93}));
        EXPECT_EQ(looks[1012].rect, (Rect{92, 98, 333, 113}));
    }
}

TEST_F(MsgboxTest, FlagsIconLayoutAndLogoDecideTheLook) {
    // The reboot reminder: one button, centred to the right, with its text.
    Looks reboot;
    watcher.Then(reboot.Take({1002, 1004, 1008, 1010, 1011, 1006, 1007, 900}, Click(1010)));
    // Clicking 1010 gives 2, the second button's result, even though this box shows only that one
    // button.
    EXPECT_EQ(screens::ShowMessageBoxRequest(0, RebootPendingMessage()), 2);
    EXPECT_EQ(reboot[1002].skin, "circle_blue_i");
    EXPECT_EQ(reboot[1004].text, u"享受塔威泽斐的全面保护！");
    EXPECT_FALSE(reboot[1008].visible);
    EXPECT_TRUE(reboot[1010].visible);
    // The offsets are measured from the right and bottom of the 354×180 box: 354 − 110 = 244 and
    // 180 − 35 = 145.
    EXPECT_EQ(reboot[1010].rect, (Rect{244, 145, 323, 171}));  // -110,-35,-31,-9 of the body
    EXPECT_EQ(reboot[1011].text, u"我知道了");
    EXPECT_FALSE(reboot[1006].visible);
    EXPECT_FALSE(reboot[1007].visible);
    EXPECT_EQ(reboot[900].skin, "messagebox_logo_new");

    // The partner screen's question: both buttons, a red explanation line.
    Looks question;
    watcher.Then(question.Take({1002, 1004, 1008, 1009, 1010, 1011, 900}, Click(1008)));
    // The positional overload takes the texts, the flags, the icon, the line layout and the logo
    // in that order; flags 3 show both buttons.
    EXPECT_EQ(screens::ShowNewMsgbox(
                  0, u"您正在使用普通安装方式安装软件\n(建议选择软件安全安装，纯净安全无插件)",
                  u"test", u"确认", u"软件安全安装", 3, MsgboxIcon::Exclamation,
                  MsgboxLines::Explanation, InstallLogo::Shown),
              1);
    EXPECT_EQ(question[1002].skin, "circle_red_exclamation");
    EXPECT_EQ(question[1004].cls, "lite_msg_boxtext_explain");
    // In the Explanation layout the second line sits 10 px lower than in the normal layout (88
    // against 78) and uses its own class.
    EXPECT_EQ(question[1004].rect, (Rect{92, 88, 333, 103}));
    EXPECT_TRUE(question[1008].visible);
    // 354 − 182 = 172 and 180 − 44 = 136; the second button follows 8 px to the right, with the
    // same 82×30 size.
    EXPECT_EQ(question[1008].rect, (Rect{172, 136, 254, 166}));  // -182,-44,-100,-14
    EXPECT_EQ(question[1009].text, u"确认");
    EXPECT_EQ(question[1010].rect, (Rect{262, 136, 344, 166}));
    EXPECT_EQ(question[1011].text, u"软件安全安装");
    EXPECT_EQ(question[900].skin, "messagebox_install_logo");

    // Links instead of buttons, with the texts; the other icons.
    struct IconCase {
        MsgboxIcon icon;
        const char* skin;
    };
    // An icon value outside the named ones, here 7, falls back to the question skin.
    const IconCase icons[] = {{MsgboxIcon::Question, "circle_blue_question"},
                              {MsgboxIcon::Tick, "circle_blue_tick"},
                              {static_cast<MsgboxIcon>(7), "circle_blue_question"}};
    for (const IconCase& c : icons) {
        Looks links;
        watcher.Then(links.Take({1002, 1006, 1007, 1008, 1010}, Press(platform::VK_ESCAPE)));
        NewBox({.message = u"链接",
                .firstText = u"了解更多",
                .secondText = u"以后再说",
                .flags = 12,
                .icon = c.icon});
        EXPECT_EQ(links[1002].skin, c.skin);
        EXPECT_TRUE(links[1006].visible);
        EXPECT_EQ(links[1006].text, u"了解更多");
        EXPECT_TRUE(links[1007].visible);
        EXPECT_EQ(links[1007].text, u"以后再说");
        EXPECT_FALSE(links[1008].visible);
        EXPECT_FALSE(links[1010].visible);
    }
}

TEST_F(MsgboxTest, TheExitConfirmationPlacesItsLinesForTheFace) {
    struct Case {
        const char16_t* face;
        Rect line1;
        Rect line2;
    };
    // Body coordinates plus the 30-pixel header.
    const Case cases[] = {
        {u"Microsoft YaHei", {100, 55, 334, 80}, {100, 80, 334, 105}},
        {u"SimSun", {100, 49, 334, 74}, {100, 75, 334, 101}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(U8(c.face));
        // Changes the face for this box only; the next SetUp sets SimSun again.
        ui::BkFontPool::Instance().Reset(c.face);
        Looks looks;
        // Clicking 110 answers 2, which the call below checks.
        watcher.Then(looks.Take({99, 103, 104, 108, 110}, Click(110)));
        EXPECT_EQ(screens::ShowExitConfirm(0, InstallLogo::Shown), 2);
        EXPECT_EQ(looks[103].text, u"关闭后会中断软件安装流程，");
        EXPECT_EQ(looks[104].text, u"是否关闭？");
        EXPECT_TRUE(looks[104].visible);
        EXPECT_EQ(looks[103].rect, c.line1);
        EXPECT_EQ(looks[104].rect, c.line2);
        EXPECT_EQ(looks[99].skin, "messagebox_install_logo");
        EXPECT_TRUE(looks[108].visible);
        EXPECT_TRUE(looks[110].visible);
    }
}

TEST_F(MsgboxTest, BoxesShowAfterTheirOpeningAndAnswerAfterTheirClosing) {
    const platform::WindowHandle owner = OpenOwner();
    // Counts the pacer's waits from here, so frames from earlier windows are not included.
    const int before = m_pacer->Waits();
    watcher.Then(Click(1010));
    EXPECT_EQ(screens::ShowNewMsgbox(owner, {.message = u"x", .flags = 2}), 2);
    ASSERT_EQ(watcher.seen.size(), 1u);
    const SeenScreen& box = watcher.seen[0];
    // Hidden until the twelfth opening frame was drawn; shown over its
    // disabled owner, centred.
    EXPECT_EQ(box.effectWaits - before, 12);
    EXPECT_TRUE(box.visible);
    EXPECT_EQ(box.owner, owner);
    EXPECT_FALSE(box.ownerEnabled);
    // The box is centred on its owner: (602 − 354) / 2 = 124 and (402 − 180) / 2 = 111, so its
    // top-left corner is 324, 261.
    EXPECT_EQ(box.windowRect,
              Rect::FromSize(200 + (602 - 354) / 2, 150 + (402 - 180) / 2, 354, 180));
    // The closing effect ran out before the answer came back: the opening's
    // last step and twelve closing frames.
    EXPECT_GE(m_pacer->Waits() - before, 12 + 1 + 12);
    EXPECT_FALSE(platform::IsWindow(box.hwnd));
    // When the box ends, it is destroyed and its owner is enabled again.
    EXPECT_TRUE(platform::IsWindowEnabled(owner));
    platform::DestroyWindow(owner);
}

TEST_F(MsgboxTest, ParentlessBoxesGoOverTheMainWindow) {
    const platform::WindowHandle main = OpenOwner();
    const platform::WindowHandle other = OpenOwner({0, 0, 100, 100});
    screens::SetMessageBoxMainWindow(main);
    watcher.Then(Click(100));
    EXPECT_EQ(screens::ShowExitConfirm(0, InstallLogo::Hidden), 32);
    // Clearing the main window makes the next parentless box fall back to the active window, which
    // is set just below.
    screens::SetMessageBoxMainWindow(0);
    platform::SetActiveWindow(other);
    watcher.Then(Click(100));
    screens::ShowExitConfirm(0, InstallLogo::Hidden);
    ASSERT_EQ(watcher.seen.size(), 2u);
    EXPECT_EQ(watcher.seen[0].owner, main);
    EXPECT_EQ(watcher.seen[1].owner, other);  // the active window
    platform::DestroyWindow(other);
    platform::DestroyWindow(main);
}

TEST_F(MsgboxTest, TheHeaderCarriesItsGradient) {
    platform::Bitmap shot(0, 0);
    watcher.Then(LookThen(
        [&](AltScreen, platform::WindowHandle hwnd, ui::CBkViewImpl&) {
            shot = platform::CaptureWindow(hwnd);
            Snapshot(hwnd, "msgbox-reboot");
        },
        Click(1010)));
    screens::ShowMessageBoxRequest(0, RebootPendingMessage());
    // The capture covers the whole box, 354 px wide, so x 353 is its right edge.
    ASSERT_EQ(shot.Width(), 354);
    // 2F91D7 at the left edge, a third of the way to 226AC0 at the right
    // (the gradient spans 665 pixels).
    EXPECT_EQ(shot.Pixel(0, 2) & 0xFFFFFF, 0x2F91D7u);
    const std::uint32_t right = shot.Pixel(353, 2);
    // Only a part of the gradient's 665 px is shown: red is 0x2F − 13 × 353 / 665 = 47 − 6 = 41,
    // and blue is 0xD7 − 23 × 353 / 665 = 215 − 12 = 203. Each may be off by 2.
    EXPECT_NEAR(static_cast<int>((right >> 16) & 0xFF), 0x2F - (0x2F - 0x22) * 353 / 665, 2);
    EXPECT_NEAR(static_cast<int>(right & 0xFF), 0xD7 - (0xD7 - 0xC0) * 353 / 665, 2);
}

}  // namespace
}  // namespace zeph::test
