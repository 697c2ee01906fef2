// Lines, rounded rectangles, gradients, shadowed text and the plain
// button: what each draws, and the parts that follow the state.
#include "tests/ui/control_fixture.h"
#include "ui/controls/buttons.h"
#include "ui/controls/lines.h"
#include "ui/controls/shapes.h"

namespace zeph::ui {
namespace {

using test::ControlTest;
using test::kBlue;
using test::kGreen;
using test::kRed;
using test::kWhite;

class ShapeControls : public ControlTest {
  protected:
    // Loads the markup into a view of w by h pixels (200 by 100 unless given) and returns a full
    // paint of it, so each call starts over from the new body.
    platform::Bitmap Show(const std::string& body, int w = 200, int h = 100) {
        LoadBody(body, w, h);
        return Paint();
    }
    // Rows (or columns) of a line across an element that hold ink.
    static std::vector<int> InkedRows(const platform::Bitmap& b, int x) {
        // Any pixel that is not pure white counts, whatever its colour, so faint or blended edges
        // of a line are counted as ink too.
        std::vector<int> rows;
        for (int y = 0; y < b.Height(); ++y) {
            if (b.Pixel(x, y) != kWhite) {
                rows.push_back(y);
            }
        }
        return rows;
    }
};

TEST_F(ShapeControls, LinesRunThroughTheMiddleOfTheLongerSide) {
    // The box spans rows 10 to 20, 11 rows, so its middle row is 10 + 11 / 2 = 15; with no `size`
    // the line is one row thick.
    platform::Bitmap b = Show("<hr id=\"1\" crtext=\"FF0000\" pos=\"0,10,100,21\"/>");
    EXPECT_EQ(InkedRows(b, 50), std::vector<int>{15});
    EXPECT_EQ(b.Pixel(50, 15), kRed);
    // With `size` 3 in a box of rows 10 to 19, the test expects the three inked rows 13, 14 and 15
    // and nothing else in column 50.
    b = Show("<hr id=\"1\" crtext=\"FF0000\" size=\"3\" pos=\"0,10,100,20\"/>");
    EXPECT_EQ(InkedRows(b, 50), (std::vector<int>{13, 14, 15}));
    // A box 11 wide and 60 high is taller than wide, so the line runs down column 40 + 11 / 2 = 45
    // and column 44 stays white.
    b = Show("<hr id=\"1\" crtext=\"0000FF\" pos=\"40,0,51,60\"/>");
    EXPECT_EQ(b.Pixel(45, 30), kBlue);
    EXPECT_EQ(b.Pixel(44, 30), kWhite);
    // Without a colour of its own the line takes the container's.
    Styles("<class name=\"greenbox\" crtext=\"00FF00\"/>");
    b = Show("<dlg class=\"greenbox\" pos=\"0,0,-0,-0\"><hr id=\"1\" pos=\"0,10,100,11\"/></dlg>");
    EXPECT_EQ(b.Pixel(50, 10), kGreen);
    // A line placed without a full position is `size` high.
    LoadBody("<hr id=\"1\" size=\"2\" pos=\"5,5\" width=\"full\"/>");
    EXPECT_EQ(Element(1)->GetRect().Height(), 2);
}

TEST_F(ShapeControls, LineStylesLeaveGaps) {
    struct Case {
        const char* style;
        bool gaps;
    };
    // Each style draws a 2-pixel red line across a 100 by 10 box; row 4 is scanned across all 100
    // columns, and a solid line must leave no white while every other style must leave at least
    // one white pixel.
    for (const Case& c : {Case{"solid", false}, Case{"dash", true}, Case{"dot", true},
                          Case{"dashdot", true}, Case{"dashdotdot", true}}) {
        const platform::Bitmap b =
            Show(std::string("<hr id=\"1\" crtext=\"FF0000\" size=\"2\" style=\"") + c.style +
                 "\" pos=\"0,0,100,10\"/>");
        int white = 0;
        for (int x = 0; x < 100; ++x) {
            white += b.Pixel(x, 4) == kWhite ? 1 : 0;
        }
        EXPECT_EQ(white > 0, c.gaps) << c.style;
    }
}

TEST_F(ShapeControls, ExtendedLinesFollowTheState) {
    // `hrex` takes its normal, hover and pushed colours from the class, while `lineviewex` takes
    // them from its own attributes.
    Styles("<class name=\"ln\" crtext=\"0000FF\" crhover=\"FF0000\" crpush=\"00FF00\"/>");
    LoadBody(
        "<hrex id=\"1\" class=\"ln\" pos=\"0,0,100,11\"/>"
        "<lineviewex id=\"2\" linecolor=\"0000FF\" hover_linecolor=\"FF0000\" "
        "push_linecolor=\"8000FF00\" pos=\"0,20,100,31\"/>");
    EXPECT_EQ(Shown().Pixel(50, 5), kBlue);
    EXPECT_EQ(Shown().Pixel(50, 25), kBlue);
    Move({50, 5});
    EXPECT_EQ(Shown().Pixel(50, 5), kRed);
    Down({50, 5});
    EXPECT_EQ(Shown().Pixel(50, 5), kGreen);
    Up({50, 5});
    // Releasing and moving onto the second line leaves the first one neither hot nor pushed, so it
    // returns to blue.
    Move({50, 25});
    EXPECT_EQ(Shown().Pixel(50, 5), kBlue);
    EXPECT_EQ(Shown().Pixel(50, 25), kRed);
    Down({50, 25});
    // `8000FF00` carries alpha 0x80, so green over white keeps green at 255 and brings red to
    // about 255 * (1 - 128 / 255), near 127.
    const std::uint32_t half = Shown().Pixel(50, 25);
    EXPECT_NEAR(static_cast<int>(half >> 16 & 0xFF), 127, 2) << "an AARRGGBB colour with alpha";
    EXPECT_EQ(half >> 8 & 0xFF, 0xFFu);
}

TEST_F(ShapeControls, LineViewGoesDownWhenVerticalAndKeepsAnchorsInside) {
    platform::Bitmap b =
        Show("<lineviewex id=\"1\" linecolor=\"FF0000\" vertical=\"1\" pos=\"10,0,21,50\"/>");
    // With `vertical` set, the 11-pixel-wide box draws down its middle column 15, and column 14
    // stays white.
    EXPECT_EQ(b.Pixel(15, 25), kRed);
    EXPECT_EQ(b.Pixel(14, 25), kWhite);
    b = Show(
        "<lineviewex id=\"1\" linecolor=\"FF0000\" startcap=\"20\" endcap=\"18\" "
        "pos=\"0,0,100,21\"/>");
    const Rect r = Element(1)->GetRect();
    // Ink counted over the whole bitmap must equal the ink inside the element's rectangle, so the
    // caps at both ends are drawn within it.
    EXPECT_EQ(test::CountInk(b, {0, 0, 200, 100}), test::CountInk(b, r)) << "nothing outside";
    EXPECT_TRUE(test::HasColor(b, {2, 7, 11, 9}, 0xFFFF0000)) << "the arrow's barb";
    EXPECT_TRUE(test::HasColor(b, {95, 7, 100, 14}, 0xFFFF0000)) << "the round anchor";
    // Row 7 holds the caps' ink near the ends, but at the middle the line, one pixel thick in the
    // box's centre row, leaves it white.
    EXPECT_EQ(b.Pixel(50, 7), kWhite) << "the line itself is one pixel";
}

TEST_F(ShapeControls, RoundedRectangleFillsInsideItsCorners) {
    platform::Bitmap b = Show(
        "<rundrect id=\"1\" crbg=\"00FF00\" rndwidht=\"20\" rndheight=\"20\" "
        "pos=\"0,0,60,40\"/>");
    EXPECT_EQ(b.Pixel(30, 20), kGreen);
    // The corner pixels (0,0) and (59,39) lie outside the 20-pixel rounding and stay white, while
    // (30,0) on the top edge is filled.
    EXPECT_EQ(b.Pixel(0, 0), kWhite);
    EXPECT_EQ(b.Pixel(59, 39), kWhite);
    EXPECT_EQ(b.Pixel(30, 0), kGreen);
    // Hover background from the class.
    Styles("<class name=\"hv\" crbghover=\"0000FF\"/>");
    LoadBody("<rundrect id=\"1\" class=\"hv\" crbg=\"00FF00\" pos=\"0,0,60,40\"/>");
    Move({30, 20});
    EXPECT_EQ(Shown().Pixel(30, 20), kBlue);
}

TEST_F(ShapeControls, RoundedOutlineAndItsBackground) {
    platform::Bitmap b = Show(
        "<rundrectpath id=\"1\" crline=\"FF0000\" linesize=\"2\" rndwidht=\"10\" rndheight=\"10\" "
        "crbg=\"00FF00\" pos=\"0,0,60,40\"/>");
    // A `linesize` of 2 puts the outline on rows 0 and 1 of the top edge.
    EXPECT_EQ(b.Pixel(30, 0), kRed);
    EXPECT_EQ(b.Pixel(30, 1), kRed);
    EXPECT_EQ(b.Pixel(30, 20), kWhite) << "no background without bdrawbg";
    EXPECT_EQ(b.Pixel(0, 0), kWhite);
    b = Show(
        "<rundrectpath id=\"1\" crline=\"FF0000\" crlinealpha=\"0\" bdrawbg=\"1\" "
        "crbg=\"00FF00\" pos=\"0,0,60,40\"/>");
    // With `crlinealpha` 0 the outline adds no colour, so the top edge shows the green background
    // that `bdrawbg` turns on.
    EXPECT_EQ(b.Pixel(30, 20), kGreen);
    EXPECT_EQ(b.Pixel(30, 0), kGreen) << "a transparent outline";
}

TEST_F(ShapeControls, GradientRunsAlongItsAngle) {
    struct Case {
        int angle;
        Point first;  // nearest the start colour
        Point last;
    };
    // Angle 0 runs left to right, 90 top to bottom and 180 right to left; the probes sit a pixel
    // or two inside the 100 by 40 box.
    for (const Case& c :
         {Case{0, {1, 20}, {98, 20}}, Case{90, {50, 1}, {50, 38}}, Case{180, {98, 20}, {1, 20}}}) {
        const platform::Bitmap b =
            Show("<lineargradient id=\"1\" startcolor=\"FF0000\" stopcolor=\"0000FF\" angle=\"" +
                 std::to_string(c.angle) + "\" pos=\"0,0,100,40\"/>");
        const std::uint32_t first = b.Pixel(c.first.x, c.first.y);
        const std::uint32_t last = b.Pixel(c.last.x, c.last.y);
        // A point counts as the start colour when red is above 240 and blue below 15, and as the
        // stop colour the other way round.
        EXPECT_GT(first >> 16 & 0xFF, 240u) << c.angle;
        EXPECT_LT(first & 0xFF, 15u) << c.angle;
        EXPECT_GT(last & 0xFF, 240u) << c.angle;
        EXPECT_LT(last >> 16 & 0xFF, 15u) << c.angle;
    }
    const platform::Bitmap b = Show(
        "<lineargradient id=\"1\" startcolor=\"FF0000\" stopcolor=\"FF0000\" alpha=\"0\" "
        "pos=\"0,0,100,40\"/>");
    // With `alpha` 0 the gradient leaves no ink in its box.
    EXPECT_EQ(test::CountInk(b, {0, 0, 100, 40}), 0);
}

TEST_F(ShapeControls, ShadowTextDrawsAShadowThatMovesOnHover) {
    Styles("<class name=\"st\" crtext=\"FF0000\" font=\"0C04\"/>");
    // The shadow is opaque blue at offset 3 and moves to offset 0 on hover, where it lies under
    // the red text.
    LoadBody(
        "<shadowtext id=\"1\" class=\"st\" crshaow=\"0000FF\" crshadowalpha=\"255\" "
        "normalshadow=\"3\" hovershadow=\"0\" pos=\"0,0,120,40\">Shadow</shadowtext>");
    auto* st = Element<CBKShadowText>(1);
    ASSERT_NE(st, nullptr);
    platform::Bitmap b = Paint();
    EXPECT_TRUE(test::HasColor(b, {0, 0, 120, 40}, 0xFFFF0000));
    EXPECT_TRUE(test::HasColor(b, {0, 0, 120, 40}, 0xFF0000FF));
    Move({10, 10});
    EXPECT_EQ(st->ShadowOffset(), 0);
    EXPECT_TRUE(Repainted(st->GetRect()));
    b = Shown();
    // The tolerance of 20 allows for blended edges: no pixel near pure blue may remain once the
    // shadow is hidden.
    EXPECT_FALSE(test::HasColor(b, {0, 0, 120, 40}, 0xFF0000FF, 20)) << "no shadow on hover";
}

TEST_F(ShapeControls, PlainButtonRepaintsOnEveryStateChange) {
    LoadBody("<button id=\"1\" pos=\"0,0,50,20\">OK</button>");
    auto* button = Element<CBkButton>(1);
    ASSERT_NE(button, nullptr);
    for (std::uint32_t bit : {kStateHover, kStatePushed, kStateChecked}) {
        // ModifyState returns the state before the change; the loop never clears a bit, so each
        // round compares against a state that already holds the earlier bits.
        const std::uint32_t old = button->ModifyState(bit, 0);
        EXPECT_TRUE(button->NeedsRedrawOnStateChange(old)) << bit;
        EXPECT_FALSE(button->NeedsRedrawOnStateChange(button->State())) << bit;
    }
}

}  // namespace
}  // namespace zeph::ui
