// Scroll bars and the scrolling container: thumb geometry, paging, drag,
// wheel, drawing from colours or skins, and content that scrolls and is cut
// at the container's edge.
#include "tests/ui/control_fixture.h"
#include "ui/controls/scroll_dlg.h"

namespace zeph::ui {
namespace {

using test::ControlTest;
using test::kBlue;
using test::kGreen;
using test::kRed;
using test::kWhite;

class Scroll : public ControlTest {
  protected:
    // A 100-pixel-high container with 300 pixels of content: a red block
    // at the top, a green one at 150.
    CBKScrollDlg* Load(const std::string& attributes = "") {
        LoadBody("<scrolldlg id=\"3\" height=\"300\" pos=\"0,0,100,100\" " + attributes +
                     "><dlg id=\"31\" crbg=\"FF0000\" pos=\"0,0,-0,20\"/>"
                     "<dlg id=\"32\" crbg=\"00FF00\" pos=\"0,150,-0,170\"/></scrolldlg>",
                 200, 120);
        return Element<CBKScrollDlg>(3);
    }
};

TEST_F(Scroll, TheThumbShowsTheVisiblePart) {
    auto* dlg = Load();
    ASSERT_NE(dlg, nullptr);
    CBkScrollBar& bar = dlg->Bar();
    EXPECT_EQ(bar.GetRect(), (Rect{96, 0, 100, 100}));
    struct Case {
        int pos;
        Rect thumb;
    };
    for (const Case& c : {Case{0, {96, 0, 100, 33}}, Case{100, {96, 33, 100, 66}},
                          Case{200, {96, 67, 100, 100}}, Case{500, {96, 67, 100, 100}}}) {
        dlg->SetScrollPos(c.pos);
        EXPECT_EQ(bar.ThumbRect(), c.thumb) << c.pos;
    }
    EXPECT_EQ(dlg->ScrollPos(), 200) << "kept at range - page";
}

TEST_F(Scroll, ContentMovesAndIsCutAtTheEdge) {
    auto* dlg = Load();
    ASSERT_NE(dlg, nullptr);
    platform::Bitmap b = Shown();
    EXPECT_EQ(b.Pixel(10, 10), kRed);
    dlg->SetScrollPos(140);
    EXPECT_EQ(Element(32)->GetRect(), (Rect{0, 10, 100, 30})) << "the bar lies over the content";
    b = Shown();
    EXPECT_EQ(b.Pixel(10, 15), kGreen);
    EXPECT_EQ(b.Pixel(10, 5), kWhite) << "the red block is above the edge";
    EXPECT_EQ(view().HitTestPanels({10, 15}), Element(32)->Handle());
    // Without `height`, as high as the children reach.
    LoadBody("<scrolldlg id=\"3\" pos=\"0,0,100,100\"><dlg pos=\"0,180,-0,230\"/></scrolldlg>");
    EXPECT_EQ(Element<CBKScrollDlg>(3)->ContentHeight(), 230);
}

TEST_F(Scroll, TrackPressesPageAndTheThumbDrags) {
    auto* dlg = Load();
    ASSERT_NE(dlg, nullptr);
    Click({98, 80});  // below the thumb
    EXPECT_EQ(dlg->ScrollPos(), 100);
    Click({98, 10});  // above it
    EXPECT_EQ(dlg->ScrollPos(), 0);
    // Grab the thumb at its middle and drag down by 33 pixels: a third of
    // the way, as the thumb travels 67 for 200.
    Move({98, 16});
    Down({98, 16});
    EXPECT_TRUE(dlg->Bar().Dragging());
    Move({150, 16 + 33});  // the drag goes on away from the bar
    EXPECT_EQ(dlg->ScrollPos(), 33 * 200 / 67);
    Up({150, 16 + 33});
    EXPECT_FALSE(dlg->Bar().Dragging());
    // The wheel over the bar, or over the container's empty part.
    dlg->SetScrollPos(0);
    Wheel({98, 50}, -1);
    EXPECT_EQ(dlg->ScrollPos(), 40);
    Wheel({50, 90}, 1);
    EXPECT_EQ(dlg->ScrollPos(), 0);
}

TEST_F(Scroll, TheThumbStepByStepStaysHotWhileDragged) {
    LoadBody(
        "<scrollbar id=\"4\" color_bar=\"0000FF\" color_bar_hv=\"FF0000\" rectanglebar=\"1\" "
        "pos=\"110,0,120,100\"/>",
        200, 120);
    auto& bar = *Element<CBkScrollBar>(4);
    bar.SetScrollInfo(200, 100, 0);  // the thumb covers 0..50
    const Point over{115, 20};
    const Point away{40, 60};
    auto thumb = [&] { return Shown().Pixel(115, bar.ThumbRect().top + 5); };
    EXPECT_EQ(thumb(), kBlue);
    Move(over);
    EXPECT_EQ(thumb(), kRed);
    Down(over);
    EXPECT_TRUE(bar.Dragging());
    Move(away);  // 40 pixels down, off the bar: the drag goes on, still hot
    EXPECT_EQ(bar.Position(), 80);
    EXPECT_EQ(thumb(), kRed);
    Move(over);  // back
    EXPECT_EQ(bar.Position(), 0);
    Up(over);
    EXPECT_FALSE(bar.Dragging());
    EXPECT_EQ(thumb(), kRed);
    const auto commands = TakeNotices({kNotifyCommand});
    ASSERT_EQ(commands.size(), 1u);
    EXPECT_EQ(commands[0].itemId, 4u);
    // Released away from the bar: cold again, and no command.
    Down(over);
    Move(away);
    Up(away);
    EXPECT_FALSE(bar.ThumbHot());
    EXPECT_EQ(thumb(), kBlue);
    EXPECT_TRUE(TakeNotices({kNotifyCommand}).empty());
}

TEST_F(Scroll, TheBarIsDrawnFromColoursOrSkins) {
    LoadBody(
        "<scrolldlg id=\"3\" height=\"300\" pos=\"0,0,100,100\"/>"
        "<scrollbar id=\"4\" color_bar=\"0000FF\" color_bar_hv=\"FF0000\" rectanglebar=\"1\" "
        "pos=\"110,0,120,100\"/><listscrollbar id=\"5\" color_bar=\"00FF00\" "
        "pos=\"130,0,140,100\"/>",
        200, 120);
    auto& bar = *Element<CBkScrollBar>(4);
    bar.SetScrollInfo(200, 100, 0);
    Element<CBkScrollBar>(5)->SetScrollInfo(200, 100, 100);
    platform::Bitmap b = Paint();
    EXPECT_EQ(b.Pixel(135, 75), kGreen) << "the list's bar, at the end";
    EXPECT_EQ(b.Pixel(135, 25), kWhite);
    EXPECT_EQ(b.Pixel(110, 0), kBlue) << "square corners";
    EXPECT_EQ(b.Pixel(98, 10), 0xFFA0A0A0u) << "the default colour";
    EXPECT_NE(b.Pixel(96, 0), 0xFFA0A0A0u) << "rounded corners by default";
    Move({115, 20});
    EXPECT_TRUE(bar.ThumbHot());
    EXPECT_EQ(Shown().Pixel(115, 20), kRed);
    Move({115, 80});
    EXPECT_EQ(Shown().Pixel(115, 20), kBlue);

    // Nothing to scroll: nothing shown and nothing hit.
    bar.SetScrollInfo(100, 100, 0);
    EXPECT_EQ(Paint().Pixel(115, 20), kWhite);
    EXPECT_NE(view().HitTestPanels({115, 20}), bar.Handle());
    bar.SetScrollInfo(200, 100, 0);
    bar.SetAttribute("permanent_hide", "1", false);
    EXPECT_FALSE(bar.IsNeeded());

    Skins(
        "<png name=\"bk_scroll_bg\" src=\"103\"/><png name=\"bk_scroll_bar\" src=\"101\" "
        "subwidth=\"32\"/>");
    Load();
    b = Paint();
    EXPECT_EQ(b.Pixel(98, 90), kGreen) << "the track picture, stretched";
    EXPECT_EQ(b.Pixel(98, 10), kRed) << "the thumb picture, state 0";
}

}  // namespace
}  // namespace zeph::ui
