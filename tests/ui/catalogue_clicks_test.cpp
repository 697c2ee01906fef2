// The catalogue's clickable controls under the mouse, step by step (over,
// down, away, back, up): their states, the look that follows the state, and
// the host's notifications; a release elsewhere and a disabled control send
// no command.
#include <optional>

#include "tests/ui/control_fixture.h"

namespace zeph::ui {
namespace {

using test::ControlTest;
using test::kBlue;
using test::kGreen;
using test::kRed;

// These are the two state bits the tests track.
constexpr std::uint32_t kH = kStateHover;
constexpr std::uint32_t kP = kStatePushed;

class CatalogueClicks : public ControlTest {
  protected:
    void SetUp() override {
        ControlTest::SetUp();
        // 101: red|green|blue 32-pixel pictures.
        Skins("<png name=\"strip\" src=\"101\" subwidth=\"32\"/>");
        // bg has no pushed colour, so a pushed control keeps its hover red; ln has one colour for
        // each of the three states.
        Styles(
            "<class name=\"bg\" crbg=\"0000FF\" crbghover=\"FF0000\"/>"
            "<class name=\"ln\" crtext=\"0000FF\" crhover=\"FF0000\" crpush=\"00FF00\"/>");
    }
    // Masking keeps other bits, such as disabled set at the end, out of the comparisons.
    std::uint32_t State() { return Element(7)->State() & (kH | kP); }
};

TEST_F(CatalogueClicks, EveryClickableTagStepByStep) {
    // Each control covers (20,20)-(80,50) or starts there; `at` is a pixel
    // whose colour follows the state, when it does.
    struct Look {
        Point at;
        std::uint32_t normal, hover, pushed;
    };
    struct Case {
        const char* markup;
        const char* tag;
        // Without a look, only state and notifications are checked, since these controls do not
        // change colour with state.
        std::optional<Look> look;
    };
    const Case cases[] = {
        {"<button id=\"7\" class=\"bg\" pos=\"20,20,80,50\">b</button>", "button",
         Look{{22, 22}, kBlue, kRed, kRed}},
        {"<skinbtn id=\"7\" skin=\"strip\" pos=\"20,20\"/>", "skinbtn",
         Look{{22, 22}, kRed, kGreen, kBlue}},
        {"<imgbtnsized id=\"7\" skin=\"strip\" left=\"10\" pos=\"20,20,80,50\"/>", "imgbtnsized",
         Look{{77, 22}, kRed, kGreen, kBlue}},
        {"<hrex id=\"7\" class=\"ln\" pos=\"20,20,80,31\"/>", "hrex",
         Look{{50, 25}, kBlue, kRed, kGreen}},
        {"<lineviewex id=\"7\" linecolor=\"0000FF\" hover_linecolor=\"FF0000\" "
         "push_linecolor=\"00FF00\" pos=\"20,20,80,31\"/>",
         "lineviewex", Look{{50, 25}, kBlue, kRed, kGreen}},
        {"<rundrect id=\"7\" class=\"bg\" rndwidht=\"6\" rndheight=\"6\" pos=\"20,20,80,50\"/>",
         "rundrect", Look{{50, 35}, kBlue, kRed, kRed}},
        {"<shadowtext id=\"7\" pos=\"20,20,80,50\">s</shadowtext>", "shadowtext", std::nullopt},
        {"<imgex id=\"7\" skin=\"strip\" pos=\"20,20\"/>", "imgex", std::nullopt},
        {"<rundrectpath id=\"7\" crline=\"FF0000\" pos=\"20,20,80,50\"/>", "rundrectpath",
         std::nullopt},
        {"<lineargradient id=\"7\" startcolor=\"FF0000\" stopcolor=\"0000FF\" "
         "pos=\"20,20,80,50\"/>",
         "lineargradient", std::nullopt},
    };
    // `over` lies inside every control, and `away` lies outside all of them.
    const Point over{24, 24};
    const Point away{150, 80};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.markup);
        LoadBody(c.markup);
        auto shows = [&](std::uint32_t want) {
            if (c.look) {
                EXPECT_EQ(Shown().Pixel(c.look->at.x, c.look->at.y), want);
            }
        };
        if (c.look) {
            shows(c.look->normal);
        }

        Move(over);
        EXPECT_EQ(State(), kH);
        if (c.look) {
            EXPECT_TRUE(Repainted(Element(7)->GetRect())) << "hover repaints";
            shows(c.look->hover);
        }
        Down(over);
        EXPECT_EQ(State(), kH | kP);
        // Each press sends exactly one button-down notice carrying item 7.
        auto downs = NoticesOf(kNotifyLButtonDown);
        ASSERT_EQ(downs.size(), 1u);
        EXPECT_EQ(downs[0].itemId, 7u);
        if (c.look) {
            shows(c.look->pushed);
        }
        // Away and back while held: still pushed, and nothing sent yet.
        Move(away);
        // While held away, only the pushed bit is checked; the hover bit is not.
        EXPECT_NE(State() & kP, 0u);
        if (c.look) {
            shows(c.look->pushed);
        }
        Move(over);
        EXPECT_EQ(State(), kH | kP);
        EXPECT_TRUE(NoticesOf(kNotifyCommand).empty());

        // A release over the control clears pushed, keeps hover, and sends exactly one command
        // naming the tag and the view as sender.
        Up(over);
        EXPECT_EQ(State(), kH);
        if (c.look) {
            shows(c.look->hover);
        }
        // Taking the commands clears them, so the later empty checks see only what happens after
        // this point.
        auto commands = TakeNotices({kNotifyCommand});
        ASSERT_EQ(commands.size(), 1u);
        EXPECT_EQ(commands[0].itemId, 7u);
        EXPECT_EQ(commands[0].tag, c.tag);
        EXPECT_EQ(commands[0].idFrom, kViewExId);
        Move(away);
        EXPECT_EQ(State(), 0u);
        if (c.look) {
            shows(c.look->normal);
        }

        // Released away from it: no command.
        Move(over);
        Down(over);
        Move(away);
        Up(away);
        EXPECT_EQ(State(), 0u);
        EXPECT_TRUE(TakeNotices({kNotifyCommand}).empty());

        // Disabled: no push and no command.
        Element(7)->ModifyState(kStateDisabled, 0);
        // Once disabled, a press sets no pushed bit and sends neither a button-down notice nor a
        // command.
        Move(over);
        Down(over);
        EXPECT_EQ(State() & kP, 0u);
        Up(over);
        EXPECT_TRUE(TakeNotices({kNotifyCommand, kNotifyLButtonDown}).empty());
    }
}

}  // namespace
}  // namespace zeph::ui
