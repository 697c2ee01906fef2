// The installer's controls drawn into a bitmap: progress bars, picture
// buttons and their mappings, pictures, picture files, nine-grid pictures,
// container buttons, check boxes and radio buttons.
#include <fstream>

#include "tests/ui/ui_fixture.h"
#include "ui/controls/check_box.h"
#include "ui/controls/image_wnd.h"
#include "ui/controls/progress.h"

namespace zeph::ui {
namespace {

using platform::Bitmap;
using platform::Point;
using platform::Rect;
using test::UiTest;

// The colour the tests expect wherever the "square" skin (104.png) shows: the idle mask, a checked
// box, a clip-shape centre and a reloaded picture file are all compared to it.
constexpr std::uint32_t kMagenta = 0xFFFF00FF;
// The exact pixel expected inside a progress bar's filled part when no fill picture is given;
// checks use EXPECT_EQ and CountExactly, so any other fill colour fails them.
constexpr std::uint32_t kFill = 0xFF426190;

// Each test loads markup into one ViewEx view, lays it out and renders it into a new bitmap; the
// skins registered in SetUp are the names the markup's skin, ico and mask attributes use.
class Controls : public UiTest {
  protected:
    void SetUp() override {
        UiTest::SetUp();
        // "three" and "four" are cut into sub-images 32 and 140 pixels wide, so sub-image n starts
        // at x = n * subwidth (e.g. "four" index 2 starts at 280); "ends" and "square" are whole
        // pictures.
        Skins(
            "<png name=\"three\" src=\"101\" subwidth=\"32\"/>"
            "<png name=\"four\" src=\"102\" subwidth=\"140\"/>"
            "<png name=\"ends\" src=\"103\"/>"
            "<png name=\"square\" src=\"104\"/>");
    }
    // Loads the body markup and lays it out in w x h.
    CBkWindow* Load(const std::string& body, int w = 200, int h = 60) {
        // A failed parse is only reported and the test goes on, so FindElementById below may then
        // return null.
        EXPECT_TRUE(view.LoadLayoutText(Layer("<body>" + body + "</body>")));
        // Layout has to run before rects are read or anything is drawn; it fits every element into
        // the w x h box.
        view.LayoutPanels({0, 0, w, h});
        // The element under test always has id 1 in these tests; the callers cast or use this
        // pointer without a null check.
        return view.FindElementById(1);
    }
    // Draw's size should match the one given to Load, or pixels outside the laid-out box are read.
    Bitmap Draw(int w = 200, int h = 60) { return Render(view, w, h); }
    // One view is reused by every Load in a test; each load replaces the previous layout.
    CBkViewImpl view{HostKind::ViewEx};
};

// Only red, green and blue count (alpha is ignored), with loose limits so anti-aliased text still
// passes; e.g. 0xFFE01010 is reddish.
bool Reddish(std::uint32_t p) {
    const int r = (p >> 16) & 0xFF, g = (p >> 8) & 0xFF, b = p & 0xFF;
    return r > 150 && g < 120 && b < 120;
}
bool Light(std::uint32_t p) {
    const int r = (p >> 16) & 0xFF, g = (p >> 8) & 0xFF, b = p & 0xFF;
    return r > 200 && g > 200 && b > 200;
}
// Every channel below 90: 0xFF333333 counts as dark, the plain box outline 0xFF707070 (112 per
// channel) does not.
bool Dark(std::uint32_t p) {
    const int r = (p >> 16) & 0xFF, g = (p >> 8) & 0xFF, b = p & 0xFF;
    return r < 90 && g < 90 && b < 90;
}
// Counts pixels in r passing the test, right and bottom edges excluded; r has to lie inside the
// bitmap.
int Count(const Bitmap& b, const Rect& r, bool (*test)(std::uint32_t)) {
    int n = 0;
    for (int y = r.top; y < r.bottom; ++y) {
        for (int x = r.left; x < r.right; ++x) {
            n += test(b.Pixel(x, y)) ? 1 : 0;
        }
    }
    return n;
}
// Exact match including alpha, so one stray fill pixel is enough to fail a count of zero.
int CountExactly(const Bitmap& b, const Rect& r, std::uint32_t pixel) {
    int n = 0;
    for (int y = r.top; y < r.bottom; ++y) {
        for (int x = r.left; x < r.right; ++x) {
            n += b.Pixel(x, y) == pixel ? 1 : 0;
        }
    }
    return n;
}

// ------------------------------------------------------------ progress bar

TEST_F(Controls, ProgressValueAboveMaxIsClampedAndStored) {
    // The static_cast relies on the markup making id 1 a progress element.
    auto* bar = static_cast<CBkProgress*>(
        Load("<progress id=\"1\" pos=\"0,0,100,20\" min=\"0\" max=\"100\" value=\"150\"/>"));
    const Bitmap b = Draw();
    // The value is clamped to max when the markup is loaded, not only when drawn.
    EXPECT_EQ(bar->Value(), 100);
    // Filled from the left inset to the right inset.
    EXPECT_EQ(b.Pixel(4, 10), kFill);
    // Columns 4 and 95 lie just inside both insets, so only a full bar fills both.
    EXPECT_EQ(b.Pixel(95, 10), kFill);
    // A reversed range counts from the smaller end.
    Load("<progress id=\"1\" pos=\"0,0,100,20\" min=\"100\" max=\"0\" value=\"25\"/>");
    // With min 100 and max 0, value 25 is a quarter of the range; a quarter of the 96-pixel inner
    // box ends near 2 + 24 = 26, so x 20 is filled and x 40 is not.
    const Bitmap reversed = Draw();
    EXPECT_EQ(reversed.Pixel(20, 10), kFill);
    EXPECT_NE(reversed.Pixel(40, 10), kFill);
}

TEST_F(Controls, ProgressWithAnEmptyRangeShowsZeroPercent) {
    // Black text lets the percentage be found with Dark.
    Styles("<class name=\"bar\" crtext=\"000000\"/>");
    auto* bar = static_cast<CBkProgress*>(
        Load("<progress id=\"1\" class=\"bar\" pos=\"0,0,100,20\" min=\"5\" max=\"5\" "
             "value=\"9\" showpercent=\"1\"/>"));
    // min equals max, so the range is empty; the fraction reads 0 and value 9, outside the range,
    // draws no fill at all.
    const Bitmap empty = Draw();
    EXPECT_EQ(bar->Fraction(), 0);
    EXPECT_EQ(CountExactly(empty, {0, 0, 100, 20}, kFill), 0);
    // The dark pixels in the middle are the percentage text, which the empty bar still draws.
    EXPECT_GT(Count(empty, {30, 2, 70, 18}, Dark), 0);
    // The same picture as a bar at its minimum, which reads 0%.
    Load(
        "<progress id=\"1\" class=\"bar\" pos=\"0,0,100,20\" min=\"0\" max=\"100\" value=\"0\" "
        "showpercent=\"1\"/>");
    const Bitmap zero = Draw();
    // Comparing every pixel with a bar at 0 of 100 proves the empty range draws exactly like 0%;
    // ASSERT stops at the first differing pixel.
    for (int y = 0; y < 20; ++y) {
        for (int x = 0; x < 100; ++x) {
            ASSERT_EQ(empty.Pixel(x, y), zero.Pixel(x, y)) << x << "," << y;
        }
    }
}

TEST_F(Controls, ProgressPercentTextChangesColourAtTheFillEdge) {
    Styles("<class name=\"bar\" crtext=\"000000\"/>");
    Load(
        "<progress id=\"1\" class=\"bar\" pos=\"0,0,100,30\" min=\"0\" max=\"100\" "
        "value=\"50\" showpercent=\"1\"/>");
    const Bitmap b = Draw();
    // The fill ends at 2 + 96 / 2 = 50; "50%" is centred across it. Over
    // the fill the text is white (no background colour is set), beyond it
    // black.
    const Rect left{30, 3, 50, 27};
    // Column 50, where the two colours meet, is left out of both boxes.
    const Rect right{51, 3, 72, 27};
    // Left of the edge the text must be light with no dark pixel at all; right of it dark pixels
    // must appear.
    EXPECT_GT(Count(b, left, Light), 0);
    EXPECT_EQ(Count(b, left, Dark), 0);
    EXPECT_GT(Count(b, right, Dark), 0);
    // With a background colour, that is the colour over the fill.
    Load(
        "<progress id=\"1\" class=\"bar\" pos=\"0,0,100,30\" min=\"0\" max=\"100\" "
        "value=\"50\" showpercent=\"1\" crbg=\"FF0000\"/>");
    // Same bar with crbg red: the text over the fill now takes red instead of white, and stays
    // black beyond the fill.
    const Bitmap red = Draw();
    EXPECT_GT(Count(red, left, Reddish), 0);
    EXPECT_EQ(Count(red, left, Dark), 0);
    EXPECT_GT(Count(red, right, Dark), 0);
}

TEST_F(Controls, IndeterminateBlockGrowsMovesAndStartsOver) {
    // progressbar="1" makes the bar indeterminate: each Paint moves a block instead of showing a
    // value.
    auto* bar = static_cast<CBkProgress*>(
        Load("<progress id=\"1\" pos=\"0,0,100,20\" progressbar=\"1\"/>"));
    // The inner box runs from 2 to 98.
    struct Step {
        int paint;
        int left;
        int right;
    };
    // Traced: the block starts empty at [2,2], grows 10 per paint from the left edge to [2,32] at
    // paint 4, then moves 10 per paint keeping its 30-pixel width ([12,42] at paint 5, [72,102]
    // held to 98 at paint 11), shrinks against the right edge, and at paint 14 starts over at
    // [2,2].
    const Step steps[] = {{1, 2, 2},    {2, 2, 12},   {4, 2, 32},   {5, 12, 42},
                          {11, 72, 98}, {12, 82, 98}, {13, 92, 98}, {14, 2, 2}};
    Bitmap b(200, 60);
    int painted = 0;
    for (const Step& s : steps) {
        // Painting is what advances the block, so the counter carries over and each step only
        // paints up to its own count.
        while (painted < s.paint) {
            b.Clear(test::kWhite);
            platform::DeviceContext dc(b);
            // Painted straight into a device context on the bitmap, outside the view's Render,
            // with a null second argument.
            bar->Paint(dc, nullptr);
            ++painted;
        }
        SCOPED_TRACE(s.paint);
        EXPECT_EQ(bar->Block().left, s.left);
        EXPECT_EQ(bar->Block().right, s.right);
    }
    // The block drawn last ([2, 2]) is empty; one paint on it is drawn.
    b.Clear(test::kWhite);
    platform::DeviceContext dc(b);
    // This 15th paint follows the empty block; x 7 filled and x 20 not fits a block of [2,12].
    bar->Paint(dc, nullptr);
    EXPECT_EQ(b.Pixel(7, 10), kFill);
    EXPECT_NE(b.Pixel(20, 10), kFill);
}

TEST_F(Controls, ProgressPicturesForTrackAndFill) {
    // 103.png: 20 x 10, red and blue ends around green.
    CBkWindow* bar = Load(
        "<progress id=\"1\" pos=\"0,0,100,30\" bgskin=\"square\" "
        "posskin=\"ends\" skinposx=\"4\" min=\"0\" max=\"100\" value=\"100\"/>");
    // The track picture gives the height.
    EXPECT_EQ(bar->GetRect(), (Rect{0, 0, 100, 48}));
    // Before drawing, the rect has already grown from 30 to 48 rows, the height of the 48 x 48
    // square picture.
    const Bitmap b = Draw();
    // The fill box: 4 in from both sides, as high as its picture, centred.
    EXPECT_EQ(b.Pixel(4, 20), test::kRed);
    // x 3 lies in the 4-pixel inset and row 18 above the fill, whose 10 rows are centred in 48:
    // (48 - 10) / 2 = 19, so rows 19-28.
    EXPECT_EQ(b.Pixel(3, 20), kMagenta);
    EXPECT_EQ(b.Pixel(10, 18), kMagenta);  // above the 10-pixel fill (rows 19-28)
}

// ---------------------------------------------------------- image buttons

TEST_F(Controls, ImageButtonStateMappings) {
    // 102.png: red|green|blue|yellow, 140 wide each.
    struct Case {
        const char* what;
        std::uint32_t state;
        bool otherChecked;
        std::uint32_t pixel;
    };
    // Each case reloads two buttons of group "g"; the colour at (10,10) on button 1 tells which of
    // the four sub-images was picked. Alone, disabled with hover gives index 3 (yellow); with
    // another member checked, disabled falls back to index 0 (red).
    const Case cases[] = {
        {"normal", 0, false, test::kRed},
        {"hovered", kStateHover, false, test::kGreen},
        {"pushed and hovered", kStateHover | kStatePushed, false, test::kBlue},
        {"disabled and hovered", kStateDisabled | kStateHover, false, test::kYellow},
        // A group with a checked member maps by checked, pushed, hovered.
        {"grouped, normal", 0, true, test::kRed},
        {"grouped, hovered", kStateHover, true, test::kGreen},
        {"grouped, pushed", kStatePushed, true, test::kBlue},
        {"grouped, disabled", kStateDisabled, true, test::kRed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CBkWindow* btn = Load(
            "<imgbtn id=\"1\" pos=\"0,0\" skin=\"four\" group=\"g\"/>"
            "<imgbtn id=\"2\" pos=\"0,40\" skin=\"four\" group=\"g\"/>",
            200, 100);
        // Only the case's state flags are added; the second button is set checked only for the
        // grouped cases.
        btn->ModifyState(c.state, 0);
        if (c.otherChecked) {
            view.FindElementById(2)->ModifyState(kStateChecked, 0);
        }
        EXPECT_EQ(Draw(200, 100).Pixel(10, 10), c.pixel);
    }
    // A checked member of the group shows sub-image 2.
    Load("<imgbtn id=\"1\" pos=\"0,0\" skin=\"four\" group=\"g\" />");
    view.FindElementById(1)->ModifyState(kStateChecked, 0);
    // A group member that is itself checked, with no other state, uses index 2 (blue).
    EXPECT_EQ(Draw().Pixel(10, 10), test::kBlue);
}

TEST_F(Controls, ImageButtonGroupChecksOneAtATime) {
    Load(
        "<imgbtn id=\"1\" pos=\"0,0\" skin=\"three\" group=\"tabs\"/>"
        "<imgbtn id=\"2\" pos=\"40,0\" skin=\"three\" group=\"tabs\"/>"
        "<imgbtn id=\"3\" pos=\"80,0\" skin=\"three\" group=\"other\"/>");
    // Only a button-up inside the element is sent, with no button-down before it; that alone
    // changes the check state here.
    auto release = [&](int id) {
        CBkWindow* e = view.FindElementById(id);
        const Rect r = e->GetRect();
        e->SendElementMessage(platform::WM_LBUTTONUP, 0,
                              platform::MakeLParam(r.left + 1, r.top + 1));
    };
    auto checked = [&] {
        std::vector<int> out;
        for (int id : {1, 2, 3}) {
            if (view.FindElementById(id)->State() & kStateChecked) {
                out.push_back(id);
            }
        }
        return out;
    };
    // Button 3 belongs to another group, so its check must survive every release in "tabs".
    view.FindElementById(3)->ModifyState(kStateChecked, 0);
    release(1);
    EXPECT_EQ(checked(), (std::vector<int>{1, 3}));
    release(2);
    EXPECT_EQ(checked(), (std::vector<int>{2, 3}));
    release(2);  // a checked member unchecks itself
    EXPECT_EQ(checked(), (std::vector<int>{3}));
}

TEST_F(Controls, ImageButtonIconMaskAndCaption) {
    Styles("<class name=\"cap\" crtext=\"000000\"/>");
    // A 100 x 60 button of the square picture stretched, an icon of 20 x 10
    // centred, a magenta mask while idle, and a caption wider than the
    // button.
    CBkWindow* btn = Load(
        "<imgbtn id=\"1\" class=\"cap\" pos=\"50,0,150,60\" skin=\"none\" ico=\"ends\" "
        "mask=\"square\" caption=\"A caption wider than the button\" caption_top=\"45\"/>");
    // While idle the square mask is drawn over the whole button.
    Bitmap idle = Draw();
    EXPECT_EQ(idle.Pixel(60, 5), kMagenta);  // the mask covers everything
    btn->ModifyState(kStateHover, 0);
    // Once hovered the mask is gone and the icon and caption below are sampled.
    Bitmap hover = Draw();
    // Icon: x 90-110, y 25-35 (centred both ways).
    EXPECT_EQ(hover.Pixel(91, 30), test::kRed);
    EXPECT_EQ(hover.Pixel(100, 30), test::kGreen);
    EXPECT_EQ(hover.Pixel(108, 30), test::kBlue);
    // Above the icon at y 20 the hovered button leaves the white background.
    EXPECT_EQ(hover.Pixel(100, 20), test::kWhite);
    // The caption spills out on both sides, below caption_top.
    EXPECT_GT(Count(hover, {0, 45, 50, 60}, Dark), 0);
    EXPECT_GT(Count(hover, {150, 45, 200, 60}, Dark), 0);
    EXPECT_EQ(Count(hover, {0, 0, 200, 44}, Dark), 0);

    // ico_top places the icon from the top.
    view.SetElementAttribute(1, "ico_top", "3");
    // With ico_top 3 the icon's rows start at 3, so its green middle reaches (100, 5); horizontal
    // centring is unchanged.
    EXPECT_EQ(Draw().Pixel(100, 5), test::kGreen);
}

// ---------------------------------------------------------------- pictures

TEST_F(Controls, PictureSubImageAndClipShapes) {
    Load("<img id=\"1\" pos=\"0,0\" skin=\"three\" sub=\"1\"/>");
    // Sub-image 1 of "three" spans x 32-63 of its file and draws green at (5,5).
    EXPECT_EQ(Draw().Pixel(5, 5), test::kGreen);

    struct Case {
        const char* attributes;
        Point corner;
        std::uint32_t cornerPixel;
        std::uint32_t centrePixel;
    };
    // Each shape clips the 48 x 48 square picture: the corner point falls outside the shape and
    // keeps white, the centre (24,24) keeps the picture. With alpha 50 the centre is magenta over
    // white, so green comes out near 0x80.
    const Case cases[] = {
        {"cliptype=\"1\" clipparam=\"10\"", {1, 1}, test::kWhite, kMagenta},
        {"cliptype=\"2\"", {6, 6}, test::kWhite, kMagenta},
        {"cliptype=\"2\" clipparam=\"20\"", {19, 24}, test::kWhite, kMagenta},
        // Half opacity over white.
        {"cliptype=\"1\" clipparam=\"10\" alpha=\"50\"", {1, 1}, test::kWhite, 0xFFFF80FF},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.attributes);
        Load(std::string("<img id=\"1\" pos=\"0,0\" skin=\"square\" ") + c.attributes + "/>");
        const Bitmap b = Draw(200, 60);
        EXPECT_EQ(b.Pixel(c.corner.x, c.corner.y), c.cornerPixel);
        const std::uint32_t centre = b.Pixel(24, 24);
        // Green may differ by 2 for blend rounding; alpha and red (the top 16 bits) must match
        // exactly.
        EXPECT_NEAR(static_cast<int>((centre >> 8) & 0xFF),
                    static_cast<int>((c.centrePixel >> 8) & 0xFF), 2);
        EXPECT_EQ(centre >> 16, c.centrePixel >> 16);
    }

    // Three parts: both ends keep their 5 pixels, the middle stretches.
    CBkWindow* parts =
        Load("<img id=\"1\" pos=\"0,0,60,10\" skin=\"ends\" cliptype=\"3\" clipparam=\"5,5\"/>");
    // A picture is as large as its skin; the three-part look needs a box.
    parts->SetRect({0, 0, 60, 10});
    // Painted directly into its own bitmap after SetRect, because layout gives the picture only
    // its skin's size.
    Bitmap b(200, 60);
    b.Clear(test::kWhite);
    platform::DeviceContext dc(b);
    parts->Paint(dc, nullptr);
    // 5-pixel ends on a 60-wide box: red at 0-4, green stretched over 5-54, blue at 55-59.
    EXPECT_EQ(b.Pixel(2, 5), test::kRed);
    EXPECT_EQ(b.Pixel(30, 5), test::kGreen);
    EXPECT_EQ(b.Pixel(52, 5), test::kGreen);
    EXPECT_EQ(b.Pixel(57, 5), test::kBlue);
}

TEST_F(Controls, PictureFilesAreReadAtEveryPaint) {
    test::TempDir dir;
    const auto file = dir.Path() / "icon.png";
    // 101.png cut at 32 pixels gives blue at sub-image 2, so the first draw shows this file.
    std::filesystem::copy_file(test::DataDir() / "ui" / "res" / "101.png", file);
    const std::string path = Utf16ToUtf8(test::WinFolder(file));
    ASSERT_FALSE(path.empty());
    Load("<storageimage id=\"1\" pos=\"0,0,40,20\" filepath=\"" + path +
         "\" subwidth=\"32\" sub=\"2\"/>");
    EXPECT_EQ(Draw().Pixel(10, 10), test::kBlue);
    // The screen replaces the file; the next paint shows the new one.
    std::filesystem::copy_file(test::DataDir() / "ui" / "res" / "104.png", file,
                               std::filesystem::copy_options::overwrite_existing);
    // 104.png has no sub-images; subwidth 0 draws the whole file, and the magenta that follows
    // proves it was read again rather than kept.
    view.SetElementAttribute(1, "subwidth", "0");
    EXPECT_EQ(Draw().Pixel(10, 10), kMagenta);
    // A file that is not there draws nothing.
    view.SetElementAttribute(1, "filepath", path + ".missing");
    // The missing file leaves the white background.
    EXPECT_EQ(Draw().Pixel(10, 10), test::kWhite);
}

TEST_F(Controls, NineGridPictureWithItsOwnMargins) {
    Load(
        "<expendimg id=\"1\" pos=\"0,0,100,30\" skin=\"ends\" margin_left=\"5\" "
        "margin_right=\"5\"/>");
    // 103.png is 20 x 10 with 5-pixel ends: red 0-4, green stretched over 5-94, blue 95-99, each
    // stretched to all 30 rows.
    const Bitmap b = Draw();
    EXPECT_EQ(b.Pixel(0, 15), test::kRed);
    EXPECT_EQ(b.Pixel(4, 15), test::kRed);
    EXPECT_EQ(b.Pixel(5, 15), test::kGreen);
    EXPECT_EQ(b.Pixel(94, 15), test::kGreen);
    EXPECT_EQ(b.Pixel(95, 15), test::kBlue);
    EXPECT_EQ(b.Pixel(99, 29), test::kBlue);
    // Repeated instead of stretched, with its own opacity.
    Load(
        "<expendimg id=\"1\" pos=\"0,0,100,30\" skin=\"ends\" margin_left=\"5\" "
        "margin_right=\"5\" stretch=\"0\" skinalpha=\"0\"/>");
    // skinalpha 0 draws the picture fully transparent, so even the middle stays white.
    EXPECT_EQ(Draw().Pixel(50, 15), test::kWhite);
}

// -------------------------------------------------------------- containers

TEST_F(Controls, ContainerPaintsVisibleChildrenInDocumentOrder) {
    // The dialog fills the body with yellow (pos 0,0,-0,-0); children draw in document order over
    // it, and child 3 is hidden.
    Load(
        "<dlg id=\"1\" pos=\"0,0,-0,-0\" crbg=\"FFFF00\">"
        "<text pos=\"0,0,60,40\" crbg=\"FF0000\"/>"
        "<text pos=\"30,0,90,40\" crbg=\"00FF00\"/>"
        "<text id=\"3\" pos=\"60,0,120,40\" crbg=\"0000FF\" show=\"0\"/></dlg>");
    const Bitmap b = Draw();
    EXPECT_EQ(b.Pixel(10, 10), test::kRed);
    EXPECT_EQ(b.Pixel(40, 10), test::kGreen);    // the later child over the earlier
    EXPECT_EQ(b.Pixel(100, 10), test::kYellow);  // the hidden one leaves the container's
    EXPECT_EQ(b.Pixel(100, 50), test::kYellow);
}

// -------------------------------------------------------- container buttons

TEST_F(Controls, ContainerButtonsMapTheirClassSkinRawOrCorrected) {
    // Both tags get the "four" skin only through their class.
    Styles("<class name=\"btn\" skin=\"four\"/>");
    struct Case {
        const char* tag;
        std::uint32_t state;
        std::uint32_t pixel;
    };
    // Hovered and pushed, dlgbtn uses index 3 (yellow) and dlgbtnEx2 index 2 (blue); when
    // disabled, dlgbtn uses index 0 (red) and dlgbtnEx2 index 3 (yellow).
    const Case cases[] = {
        {"dlgbtn", kStateHover | kStatePushed, test::kYellow},   // 3 of 4
        {"dlgbtnEx2", kStateHover | kStatePushed, test::kBlue},  // corrected 2
        {"dlgbtn", kStateDisabled, test::kRed},                  // 16 mod 4
        {"dlgbtnEx2", kStateDisabled, test::kYellow},
    };
    for (const Case& c : cases) {
        // The trace names the tag and the numeric state of the failing case.
        SCOPED_TRACE(std::string(c.tag) + " " + std::to_string(c.state));
        CBkWindow* btn = Load(std::string("<") + c.tag +
                              " id=\"1\" class=\"btn\" pos=\"0,0,100,40\" onlydrawchild=\"0\">"
                              "<text id=\"2\" pos=\"0,0,-0,-0\"/></" +
                              c.tag + ">");
        // Whatever the markup says, the button is hit, not its children.
        EXPECT_EQ(btn->HitTest({10, 10}, false), btn->Handle());
        // The state is set after the hit test, so the hit test runs in the default state.
        btn->ModifyState(c.state, 0);
        EXPECT_EQ(Draw().Pixel(10, 10), c.pixel);
    }
}

// ------------------------------------------------- check and radio buttons

TEST_F(Controls, CheckBoxDrawsItsBoxAndTogglesOnReleaseInside) {
    // The check box's default pictures: sub-images of 101.png (red idle, green hovered) and the
    // square picture once checked.
    Skins(
        "<png name=\"cmn_checkbox\" src=\"101\" subwidth=\"32\"/>"
        "<png name=\"cmn_checkbox_check\" src=\"104\"/>");
    Styles("<class name=\"c\" crtext=\"000000\"/>");
    auto* box = static_cast<CBkCheckBox*>(
        Load("<check id=\"1\" class=\"c\" pos=\"0,0,150,30\">Agree</check>"));
    // 13 x 13 at the left, centred vertically; text after a 4-pixel gap.
    EXPECT_EQ(box->BoxRect(), (Rect{0, 8, 13, 21}));
    // The box top is (30 - 13) / 2 = 8 after integer division, and text starts at 13 + 4 = 17, so
    // columns 0-16 hold no dark text.
    Bitmap b = Draw();
    EXPECT_EQ(b.Pixel(6, 14), test::kRed);
    EXPECT_EQ(Count(b, {0, 0, 17, 30}, Dark), 0);
    EXPECT_GT(Count(b, {17, 0, 150, 30}, Dark), 0);
    box->ModifyState(kStateHover, 0);
    EXPECT_EQ(Draw().Pixel(6, 14), test::kGreen);

    auto release = [&](Point p) {
        box->SendElementMessage(platform::WM_LBUTTONUP, 0, platform::MakeLParam(p.x, p.y));
    };
    // x 200 lies beyond the 150-wide box, so this release does not toggle.
    release({200, 10});
    EXPECT_FALSE(box->IsChecked());
    release({100, 10});
    EXPECT_TRUE(box->IsChecked());
    // Checked, the box draws cmn_checkbox_check, the square picture.
    EXPECT_EQ(Draw().Pixel(6, 14), kMagenta);
    release({100, 10});
    EXPECT_FALSE(box->IsChecked());

    // `check`, sizes and spacing from markup; text mode forced to the middle.
    box = static_cast<CBkCheckBox*>(
        Load("<check id=\"1\" pos=\"0,0,150,40\" check=\"1\" checkbox_size=\"20\" "
             "checkbox_sizeH=\"10\" text_spacing=\"10\"/>"));
    EXPECT_TRUE(box->IsChecked());
    // A 20 x 10 box centred in 40 rows: (40 - 10) / 2 = 15; the text starts at 20 + 10 = 30.
    EXPECT_EQ(box->BoxRect(), (Rect{0, 15, 20, 25}));
    EXPECT_EQ(box->TextRect().left, 30);
    // Given text mode 0x28, the box answers 0x24.
    EXPECT_EQ(box->EffectiveTextMode(0x28), 0x24u);
}

TEST_F(Controls, CheckBoxWithoutSkinsDrawsAPlainBox) {
    // With no cmn_checkbox skins registered in this test, a grey outline with a white inside is
    // drawn.
    auto* box = static_cast<CBkCheckBox*>(Load("<check id=\"1\" pos=\"0,0,150,30\"/>"));
    const Bitmap off = Draw();
    EXPECT_EQ(off.Pixel(0, 14), 0xFF707070u);  // the outline
    EXPECT_EQ(off.Pixel(6, 14), test::kWhite);
    box->ModifyState(kStateChecked, 0);
    // Rows 9-19 and columns 1-11 lie inside the outline, so dark pixels there are the mark and not
    // the outline.
    EXPECT_GT(Count(Draw(), {1, 9, 12, 20}, Dark), 0);  // the mark
}

TEST_F(Controls, RadioButtonsCheckOneOfTheirGroup) {
    // Group "a" holds 1, 2 and the custom radio 3; group "b" holds only 4, so 4 stays checked
    // throughout.
    Load(
        "<radio id=\"1\" pos=\"0,0,60,20\" group=\"a\" check=\"1\">x</radio>"
        "<radio id=\"2\" pos=\"0,20,60,40\" group=\"a\">y</radio>"
        "<customradio id=\"3\" pos=\"0,40,60,60\" group=\"a\">z</customradio>"
        "<radio id=\"4\" pos=\"60,0,120,20\" group=\"b\" check=\"1\">w</radio>",
        200, 80);
    auto release = [&](int id) {
        CBkWindow* e = view.FindElementById(id);
        e->SendElementMessage(platform::WM_LBUTTONUP, 0,
                              platform::MakeLParam(e->GetRect().left + 2, e->GetRect().top + 2));
    };
    auto checked = [&] {
        std::vector<int> out;
        for (int id : {1, 2, 3, 4}) {
            if (view.FindElementById(id)->State() & kStateChecked) {
                out.push_back(id);
            }
        }
        return out;
    };
    release(2);
    EXPECT_EQ(checked(), (std::vector<int>{2, 4}));
    release(3);
    EXPECT_EQ(checked(), (std::vector<int>{3, 4}));
    release(3);  // a radio button stays checked
    EXPECT_EQ(checked(), (std::vector<int>{3, 4}));
}

TEST_F(Controls, SelfDefinedRadioIsItsPicture) {
    Skins(
        "<png name=\"cmn_radio\" src=\"101\" subwidth=\"32\"/>"
        "<png name=\"cmn_radio_check\" src=\"104\"/>");
    // (90,25) is far from where a box would sit, so red there shows the picture covers the whole
    // element.
    CBkWindow* radio = Load("<customradio id=\"1\" pos=\"0,0,100,30\">Fast</customradio>");
    EXPECT_EQ(Draw().Pixel(90, 25), test::kRed);
    radio->ModifyState(kStateChecked, 0);
    EXPECT_EQ(Draw().Pixel(90, 25), kMagenta);
}

TEST_F(Controls, LinksRepaintOnlyWhenTheirClassDrawsStates) {
    Styles(
        "<class name=\"hover\" crhover=\"129CFF\"/><class name=\"plain\" crtext=\"333333\"/>"
        "<class name=\"stateful\" skin=\"three\"/><class name=\"still\" skin=\"square\"/>");
    struct Case {
        const char* cls;
        bool repaints;
    };
    // A hover colour or the multi-image "three" skin means states look different and need a
    // repaint; a plain text colour or the single square picture do not.
    for (const Case& c : {Case{"hover", true}, Case{"plain", false}, Case{"stateful", true},
                          Case{"still", false}}) {
        SCOPED_TRACE(c.cls);
        CBkWindow* link =
            Load(std::string("<link id=\"1\" class=\"") + c.cls + "\" pos=\"0,0,50,20\">l</link>");
        // The value ModifyState returns is taken as the state before hover was added and passed
        // on.
        const std::uint32_t old = link->ModifyState(kStateHover, 0);
        EXPECT_EQ(link->NeedsRedrawOnStateChange(old), c.repaints);
    }
}

}  // namespace
}  // namespace zeph::ui
