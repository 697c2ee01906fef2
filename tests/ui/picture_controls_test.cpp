// Picture elements and skin-drawn buttons: their sizes, what each draws
// (pixels), and state pictures step by step under the mouse.
#include "tests/ui/control_fixture.h"
#include "ui/controls/buttons.h"
#include "ui/controls/icons.h"
#include "ui/controls/images.h"

namespace zeph::ui {
namespace {

using test::ControlTest;
using test::kBlue;
using test::kGreen;
using test::kRed;
using test::kWhite;
// Opaque magenta in ARGB, the colour of picture 104.
constexpr std::uint32_t kMagenta = 0xFFFF00FF;

class PictureControls : public ControlTest {
  protected:
    // The skins are registered after the base set-up, before each test.
    void SetUp() override {
        ControlTest::SetUp();
        // 101: red|green|blue 32-pixel pictures; 103: 20x10, 5 red, 10
        // green, 5 blue; 104: 48x48 magenta.
        Skins(
            "<png name=\"strip\" src=\"101\" subwidth=\"32\"/>"
            "<png name=\"ends\" src=\"103\"/>"
            "<png name=\"square\" src=\"104\"/>");
    }
    // Loads the body into a w x h screen and paints it.
    platform::Bitmap Show(const std::string& body, int w = 200, int h = 100) {
        LoadBody(body, w, h);
        return Paint();
    }
};

TEST_F(PictureControls, PicturesTakeTheirSkinsSizeUnlessAFullPositionGivesOne) {
    struct Case {
        const char* markup;
        Rect rect;
    };
    const Case cases[] = {
        {"<imgbg id=\"1\" skin=\"square\" pos=\"3,4\"/>", {3, 4, 51, 52}},
        {"<imgbg id=\"1\" skin=\"square\" cx=\"10\" cy=\"12\" pos=\"3,4\"/>", {3, 4, 13, 16}},
        {"<scrollimg id=\"1\" skin=\"ends\" pos=\"0,0\"/>", {0, 0, 20, 10}},
        {"<imggray id=\"1\" skin=\"strip\" pos=\"0,0\"/>", {0, 0, 32, 32}},
        {"<imgex id=\"1\" skin=\"square\" pos=\"0,0\"/>", {0, 0, 48, 48}},
        {"<imgex2 id=\"1\" skin=\"square\" pos=\"0,0,100,60\"/>", {0, 0, 100, 60}},
        {"<imgrotale id=\"1\" skin=\"ends\" pos=\"1,1\"/>", {1, 1, 21, 11}},
        {"<skinbtn id=\"1\" skin=\"strip\" pos=\"0,0\"/>", {0, 0, 32, 32}},
        {"<skinbtn id=\"1\" skin=\"strip\" pos=\"0,0,50,20\"/>", {0, 0, 50, 20}},
        {"<imgbtnsized id=\"1\" skin=\"ends\" pos=\"0,0\"/>", {0, 0, 20, 10}},
        {"<icon id=\"1\" oem=\"32513\" pos=\"2,2\"/>", {2, 2, 34, 34}},
        {"<icon id=\"1\" oem=\"32513\" size=\"16\" pos=\"2,2\"/>", {2, 2, 18, 18}},
        {"<imgex id=\"1\" skin=\"missing\" pos=\"0,0,7,8\"/>", {0, 0, 7, 8}},
    };
    // Each case loads a fresh body, so id 1 is always that case's element.
    for (const Case& c : cases) {
        LoadBody(c.markup);
        EXPECT_EQ(Element(1)->GetRect(), c.rect) << c.markup;
    }
}

TEST_F(PictureControls, BackgroundPictureStretchesOrRepeats) {
    // The 20x10 picture stretched to 60x20 triples every column: red 0-15, green 15-45, blue
    // 45-60.
    platform::Bitmap b = Show("<imgbg id=\"1\" skin=\"ends\" pos=\"0,0,60,20\"/>");
    EXPECT_EQ(b.Pixel(2, 15), kRed);
    EXPECT_EQ(b.Pixel(30, 15), kGreen);
    EXPECT_EQ(b.Pixel(58, 15), kBlue);
    // fill="1" repeats the picture at its own size: tiles start at x 0, 20, 40 and y 0, 10, so x
    // 18 and x 38 fall on a tile's blue end.
    b = Show("<imgbg id=\"1\" skin=\"ends\" fill=\"1\" pos=\"0,0,50,20\"/>");
    for (int x : {2, 22, 42}) {
        EXPECT_EQ(b.Pixel(x, 2), kRed) << x;
        EXPECT_EQ(b.Pixel(x, 12), kRed) << x;
    }
    EXPECT_EQ(b.Pixel(18, 2), kBlue);
    EXPECT_EQ(b.Pixel(38, 12), kBlue);
    EXPECT_EQ(b.Pixel(55, 2), kWhite) << "tiles stay inside the element";
}

TEST_F(PictureControls, ScrolledPictureShowsItsOffsetKeptInsideThePicture) {
    struct Case {
        const char* attributes;
        std::uint32_t at0;  // element pixel 0
        std::uint32_t at7;
    };
    // The picture is red 0-5, green 5-15, blue 15-20; in a 10-wide element the offset is kept
    // between 0 and 20 - 10 = 10.
    const Case cases[] = {
        {"", kRed, kGreen},                            // no scrolling
        {"hpos=\"3\"", kRed, kGreen},                  // without hscroll the offset is off
        {"hscroll=\"1\" hpos=\"3\"", kRed, kGreen},    // picture 3 and 10
        {"hscroll=\"1\" hpos=\"6\"", kGreen, kGreen},  // 6 and 13
        {"hscroll=\"1\" hpos=\"15\"", kGreen, kBlue},  // kept at 10: 10 and 17
        {"hscroll=\"1\" hpos=\"-4\"", kRed, kGreen},   // kept at 0
    };
    for (const Case& c : cases) {
        const platform::Bitmap b =
            Show(std::string("<scrollimg id=\"1\" skin=\"ends\" pos=\"0,0,10,10\" ") +
                 c.attributes + "/>");
        EXPECT_EQ(b.Pixel(0, 5), c.at0) << c.attributes;
        EXPECT_EQ(b.Pixel(7, 5), c.at7) << c.attributes;
        // Pixel 12 is past the element's right edge of 10.
        EXPECT_EQ(b.Pixel(12, 5), kWhite) << c.attributes;
    }
    // A screen scrolls it at run time.
    LoadBody("<scrollimg id=\"1\" skin=\"ends\" hscroll=\"1\" pos=\"0,0,10,10\"/>");
    // The offset changes at run time; element pixel 8 then shows picture pixel 16, blue.
    ASSERT_TRUE(view().SetElementAttribute(1, "hpos", "8"));
    EXPECT_EQ(Element<CBkImageScroll>(1)->ScrollOffset(), (Point{8, 0}));
    EXPECT_EQ(Shown().Pixel(8, 5), kBlue);
}

TEST_F(PictureControls, GreyPictureKeepsLightnessAndAlpha) {
    platform::Bitmap b = Show("<imggray id=\"1\" skin=\"strip\" gray=\"1\" pos=\"0,0\"/>");
    // 0.299 * 255 rounds to 76, 0x4C, in all three channels.
    EXPECT_EQ(b.Pixel(10, 10), 0xFF4C4C4Cu) << "the luma of pure red";
    ASSERT_TRUE(view().SetElementAttribute(1, "gray", "0"));
    // Turning grey off shows the picture's own colours again.
    EXPECT_EQ(Shown().Pixel(10, 10), kRed);
}

TEST_F(PictureControls, OwnOpacityBlendsWithWhatIsBeneath) {
    const platform::Bitmap b = Show("<imgex id=\"1\" skin=\"strip\" alpha=\"128\" pos=\"0,0\"/>");
    const std::uint32_t p = b.Pixel(10, 10);
    // Red at 128 over white: red stays 255 and green becomes about 255 * (255 - 128) / 255, near
    // 127.
    EXPECT_EQ(p >> 16 & 0xFF, 0xFFu);
    EXPECT_NEAR(static_cast<int>(p >> 8 & 0xFF), 127, 2);
}

TEST_F(PictureControls, UnstretchedPictureIsCentredOrAtTheTop) {
    struct Case {
        const char* attributes;
        Rect picture;
    };
    // Centred, the 48x48 picture sits at (100 - 48) / 2 = 26 and (60 - 48) / 2 = 6; topdraw keeps
    // the top at 0.
    for (const Case& c : {Case{"", {0, 0, 100, 60}}, Case{"stretch=\"0\"", {26, 6, 74, 54}},
                          Case{"stretch=\"0\" topdraw=\"1\"", {26, 0, 74, 48}}}) {
        const platform::Bitmap b =
            Show(std::string("<imgex2 id=\"1\" skin=\"square\" pos=\"0,0,100,60\" ") +
                 c.attributes + "/>");
        EXPECT_EQ(Element<CBkImageEx2>(1)->PictureRect(), c.picture) << c.attributes;
        EXPECT_EQ(b.Pixel(c.picture.left, c.picture.top), kMagenta) << c.attributes;
        // The ink count equals the picture's area, so nothing is drawn outside it.
        EXPECT_EQ(test::CountInk(b, {0, 0, 100, 60}), c.picture.Width() * c.picture.Height())
            << c.attributes;
    }
}

TEST_F(PictureControls, RotatedPictureTurnsAboutItsCentre) {
    struct Case {
        int angle;
        std::uint32_t left;
        std::uint32_t right;
    };
    // A half turn swaps the red and blue ends; a full turn looks like none.
    for (const Case& c : {Case{0, kRed, kBlue}, Case{180, kBlue, kRed}, Case{360, kRed, kBlue}}) {
        const platform::Bitmap b =
            Show("<imgrotale id=\"1\" skin=\"ends\" pos=\"10,10,30,30\" angle=\"" +
                 std::to_string(c.angle) + "\"/>");
        EXPECT_EQ(b.Pixel(12, 20), c.left) << c.angle;
        EXPECT_EQ(b.Pixel(28, 20), c.right) << c.angle;
    }
    // A quarter turn puts the red end at the top, cut to the element.
    const platform::Bitmap b =
        Show("<imgrotale id=\"1\" skin=\"ends\" pos=\"10,10,30,30\" angle=\"90\"/>");
    // Turned, the 20x10 picture stands 20 high; y 8 is above the element and stays white.
    EXPECT_EQ(b.Pixel(20, 12), kRed);
    EXPECT_EQ(b.Pixel(20, 28), kBlue);
    EXPECT_EQ(b.Pixel(20, 8), kWhite);
}

TEST_F(PictureControls, SkinButtonShowsTheCorrectedStatePictureStepByStep) {
    // The strip's three pictures are red, green and blue; the tests below show red normally, green
    // on hover and blue while pressed.
    LoadBody("<skinbtn id=\"1\" skin=\"strip\" pos=\"0,0\"/>");
    const Point on{10, 10};
    const Point off{100, 50};
    EXPECT_EQ(Shown().Pixel(10, 10), kRed);
    Move(on);
    // Repainted comes from the fixture and checks that the element's area was painted again.
    EXPECT_TRUE(Repainted(Element(1)->GetRect())) << "hover repaints";
    EXPECT_EQ(Shown().Pixel(10, 10), kGreen);
    Down(on);
    EXPECT_EQ(Shown().Pixel(10, 10), kBlue);
    Move(off);  // away: still pressed
    // A press held away from the button keeps the pressed picture.
    EXPECT_EQ(Shown().Pixel(10, 10), kBlue);
    Move(on);  // back
    Up(on);
    // Released over the button it shows hover again.
    EXPECT_EQ(Shown().Pixel(10, 10), kGreen);
    Move(off);
    EXPECT_EQ(Shown().Pixel(10, 10), kRed);
    Element(1)->ModifyState(kStateDisabled, 0);
    EXPECT_EQ(Shown().Pixel(10, 10), kRed) << "disabled: picture 3 of 3 is picture 0";
}

TEST_F(PictureControls, SizedButtonKeepsItsEndsAndStretchesTheMiddle) {
    // left="5" keeps 5 pixels at the left; the right end gets the rest of the 20-wide picture, 15
    // pixels, so it spans 45-60, and skinmid fills between.
    const platform::Bitmap b = Show(
        "<imgbtnsized id=\"1\" skin=\"ends\" skinmid=\"square\" left=\"5\" pos=\"0,0,60,10\"/>");
    const auto parts = Element<CBkImgbtnsized>(1)->PartsFor(Element(1)->GetRect());
    EXPECT_EQ(parts.left, (Rect{0, 0, 5, 10}));
    EXPECT_EQ(parts.right, (Rect{45, 0, 60, 10}));
    EXPECT_EQ(b.Pixel(2, 5), kRed);
    EXPECT_EQ(b.Pixel(20, 5), kMagenta);
    EXPECT_EQ(b.Pixel(44, 5), kMagenta);
    EXPECT_EQ(b.Pixel(50, 5), kGreen) << "the right end is the rest of the picture";
    // Pixel 58 is 13 into the right end, so picture pixel 5 + 13 = 18, blue.
    EXPECT_EQ(b.Pixel(58, 5), kBlue);
}

TEST_F(PictureControls, SizedButtonEndsFollowTheState) {
    // Both ends of each 32-wide picture follow the state: pixel 97 lies in the right end.
    LoadBody("<imgbtnsized id=\"1\" skin=\"strip\" left=\"10\" pos=\"0,0,100,32\"/>");
    EXPECT_EQ(Shown().Pixel(2, 5), kRed);
    Move({50, 5});
    EXPECT_EQ(Shown().Pixel(2, 5), kGreen);
    EXPECT_EQ(Shown().Pixel(97, 5), kGreen);
    Down({50, 5});
    EXPECT_EQ(Shown().Pixel(2, 5), kBlue);
}

TEST_F(PictureControls, RunTimePicturesComeByHandleAndAreReleasedWhenOwned) {
    BkMemoryPictures& pictures = BkMemoryPictures::Instance();
    auto make = [](std::uint32_t argb) {
        platform::Bitmap bmp(4, 4);
        bmp.Clear(argb);
        return std::make_shared<const platform::Bitmap>(std::move(bmp));
    };
    // The picture store is shared, so the handles are released by the test.
    const auto green = pictures.Add(make(kGreen));
    const auto blue = pictures.Add(make(kBlue));
    const auto red = pictures.Add(make(kRed));
    ASSERT_NE(green, 0u);
    const std::string g = std::to_string(green);
    platform::Bitmap b = Show(
        "<memimage id=\"1\" mempointer=\"" + g + "\" pos=\"0,0\"/>" + "<hicon id=\"2\" handle=\"" +
        std::to_string(blue) + "\" autodel=\"1\" pos=\"10,0,30,20\"/>" +
        "<hicon id=\"3\" handle=\"" + std::to_string(red) + "\" pos=\"40,0,50,10\"/>");
    // Two pos values take the 4x4 picture's own size.
    EXPECT_EQ(Element(1)->GetRect(), (Rect{0, 0, 4, 4}));
    EXPECT_EQ(b.Pixel(2, 2), kGreen);
    EXPECT_EQ(b.Pixel(25, 15), kBlue) << "stretched over the element";
    EXPECT_EQ(b.Pixel(45, 5), kRed);
    // Replacing an owned handle releases the old one; a handle that is not
    // owned stays with the screen.
    const auto other = pictures.Add(make(kGreen));
    // Element 2 has autodel="1", so replacing its handle releases the old one, and loading an
    // empty body releases the handle it held last.
    ASSERT_TRUE(view().SetElementAttribute(2, "handle", std::to_string(other)));
    EXPECT_EQ(pictures.Find(blue), nullptr);
    view().LoadLayoutText(Layer("<body/>"));
    EXPECT_EQ(pictures.Find(other), nullptr) << "released with its element";
    EXPECT_NE(pictures.Find(red), nullptr);
    EXPECT_NE(pictures.Find(green), nullptr);
    // Release succeeds for a handle the store still holds.
    for (auto h : {green, red}) {
        EXPECT_TRUE(pictures.Release(h));
    }
    // A handle nobody holds draws nothing.
    b = Show("<memimage id=\"1\" mempointer=\"" + g + "\" pos=\"0,0,10,10\"/>");
    EXPECT_EQ(test::CountInk(b, {0, 0, 10, 10}), 0);
}

TEST_F(PictureControls, IconsComeFromTheProgramOrTheSystem) {
    platform::Bitmap b = Show("<icon id=\"1\" src=\"104\" size=\"20\" pos=\"0,0,40,40\"/>");
    // A 20-pixel icon centred in 40x40 starts at (40 - 20) / 2 = 10.
    EXPECT_EQ(Element<CBkIconWnd>(1)->IconRect(), (Rect{10, 10, 30, 30}));
    EXPECT_EQ(b.Pixel(20, 20), kMagenta);
    EXPECT_EQ(b.Pixel(5, 5), kWhite);
    struct Case {
        int oem;
        std::uint32_t colour;  // near the icon's centre line
        Point at;
    };
    const Case cases[] = {
        {32513, 0xFFD32F2F, {4, 16}},   // error
        {32514, 0xFF1E88E5, {4, 16}},   // question
        {32516, 0xFF1E88E5, {4, 16}},   // information
        {32515, 0xFFFBC02D, {16, 26}},  // warning
        {32512, 0xFF1E88E5, {16, 3}},   // application: its title bar
        {99, 0xFF1E88E5, {16, 3}},      // unknown ids draw the application
    };
    // Each case loads a fresh icon at the default 32-pixel size and checks one pixel.
    for (const Case& c : cases) {
        b = Show("<icon id=\"1\" oem=\"" + std::to_string(c.oem) + "\" pos=\"0,0\"/>");
        EXPECT_EQ(b.Pixel(c.at.x, c.at.y), c.colour) << c.oem;
    }
}

TEST_F(PictureControls, PictureFileWithItsOwnOpacity) {
    // The path is made in the form the element reads and passed as UTF-8.
    const std::string file = U8(test::WinFolder(test::DataDir() / "ui" / "res" / "104.png"));
    const platform::Bitmap b = Show("<storageimageex id=\"1\" alpha=\"128\" filepath=\"" + file +
                                    "\" pos=\"0,0,20,20\"/><storageimageex id=\"2\" filepath=\"" +
                                    file + "\" pos=\"30,0,50,20\"/>");
    const std::uint32_t half = b.Pixel(10, 10);
    // Half opacity over white: red stays 255 and green comes near 127, as for imgex.
    EXPECT_EQ(half >> 16 & 0xFF, 0xFFu);
    EXPECT_NEAR(static_cast<int>(half >> 8 & 0xFF), 127, 2);
    EXPECT_EQ(b.Pixel(40, 10), kMagenta) << "opaque by default";
}

TEST_F(PictureControls, ExtendedProgressAddsItsTextAndPlacesItsFill) {
    // Ink columns of the percentage in a bar without fill.
    auto inkSpan = [](const platform::Bitmap& b, const Rect& r) {
        int first = -1;
        int last = -1;
        for (int x = r.left + 3; x < r.right - 3; ++x) {
            if (test::CountInk(b, {x, r.top + 3, x + 1, r.bottom - 3}) > 0) {
                first = first < 0 ? x : first;
                last = x;
            }
        }
        return last - first;
    };
    const platform::Bitmap b = Show(
        "<progress id=\"1\" showpercent=\"1\" max=\"100\" pos=\"0,0,180,30\"/>"
        "<progressex id=\"2\" showpercent=\"1\" max=\"100\" extendtext=\" done\" "
        "pos=\"0,40,180,70\"/>",
        200, 100);
    const int plain = inkSpan(b, Element(1)->GetRect());
    const int extended = inkSpan(b, Element(2)->GetRect());
    // The extended bar's text should be wider by about the width of " done" in the default font.
    const int suffix = BkFontPool::Instance().GetFont(0, false)->MeasureLine(u" done").cx;
    EXPECT_GT(plain, 5);
    EXPECT_NEAR(extended - plain, suffix, 4);

    struct Case {
        const char* attributes;
        int fillLeft;
    };
    // With nothing set the fill starts at 2; skinposx or posimg_left move it, and checking the
    // pixel before proves it starts exactly there.
    for (const Case& c : {Case{"", 2}, Case{"skinposx=\"6\"", 6}, Case{"posimg_left=\"15\"", 15}}) {
        const platform::Bitmap fill =
            Show(std::string("<progressex id=\"1\" posskin=\"ends\" max=\"100\" value=\"100\" "
                             "pos=\"0,0,100,10\" ") +
                 c.attributes + "/>");
        EXPECT_EQ(fill.Pixel(c.fillLeft, 5), kRed) << c.attributes;
        EXPECT_NE(fill.Pixel(c.fillLeft - 1, 5), kRed) << c.attributes;
    }
}

}  // namespace
}  // namespace zeph::ui
