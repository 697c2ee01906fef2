// A whole layout through the definition sets, rendered headless: pixels of
// its parts, and repaints limited to what changed. The render is also
// written to the build folder (the picture in docs/ comes from it).
#include <cstdlib>

#include "platform/drawing/image.h"
#include "tests/ui/ui_fixture.h"

namespace zeph::ui {
namespace {

using platform::Bitmap;
using platform::Rect;
using test::UiTest;

// Each test starts with the sample set loaded and layout 19001 already rendered once into `shot`
// at the layer's own size. Tests then compare against that first frame, or repaint over it.
class SampleWindow : public UiTest {
  protected:
    void SetUp() override {
        UiTest::SetUp();
        ASSERT_NO_FATAL_FAILURE(test::LoadSampleSet());
        ASSERT_TRUE(view.LoadLayout(19001));
        // The probe coordinates below assume a 458-pixel-wide layer. A fatal assert in SetUp keeps
        // the test body from running on a picture of another size.
        ASSERT_EQ(view.Layer().width, 458);
        shot = Render(view, view.Layer().width, view.Layer().height);
    }
    CBkViewImpl view{HostKind::ViewEx};
    // `shot` starts as an empty 0x0 bitmap and is replaced by the first render in SetUp.
    Bitmap shot{0, 0};
};

// The progress pictures: a flat track, a fill running through blues.
constexpr std::uint32_t kTrack = 0xFFE2E9F2;
// A pixel passes if it is opaque with blue above 0xD0 and red below 0x80, whatever its green. So
// every shade along the fill's gradient passes, while kTrack fails because its red byte, 0xE2, is
// not below 0x80.
bool IsFill(std::uint32_t pixel) {
    const int r = (pixel >> 16) & 0xFF;
    const int b = pixel & 0xFF;
    return (pixel >> 24) == 0xFF && b > 0xD0 && r < 0x80;
}

// Scans the half-open rectangle, left to right-1 by top to bottom-1, and returns at the first
// pixel that differs from `background`. An empty rectangle gives false. It shows that something
// was drawn inside an element without fixing its exact pixels.
bool AnyInk(const Bitmap& b, const Rect& r, std::uint32_t background) {
    for (int y = r.top; y < r.bottom; ++y) {
        for (int x = r.left; x < r.right; ++x) {
            if (b.Pixel(x, y) != background) {
                return true;
            }
        }
    }
    return false;
}

TEST_F(SampleWindow, PartsAppearWhereTheLayoutPutsThem) {
    // The PNG is written only when ZEPH_BUILD_DIR is set. Runs without it still compare pixels but
    // leave no file.
    if (const char* dir = std::getenv("ZEPH_BUILD_DIR")) {
        shot.WritePng(std::filesystem::path(dir) / "ui-sample.png");
    }
    const std::uint32_t head = 0xFF0D47A1;
    const std::uint32_t foot = 0xFFF5F7FA;
    // Expected banner and button pixels are read from the picture files themselves. A probe
    // therefore checks where the picture landed rather than a fixed colour.
    auto banner = platform::DecodeImageFile(test::DataDir() / "ui" / "sample" / "951.png");
    auto button = platform::DecodeImageFile(test::ResourcesDir() / "ui" / "3.png");
    ASSERT_TRUE(banner && button);
    struct Probe {
        const char* what;
        int x;
        int y;
        std::uint32_t pixel;
    };
    // Each probe is one window pixel. Banner probes are shifted down 32, where the banner's rect
    // starts. Button probes are offset by the button's origin (298, 268), so window (305, 272)
    // reads button pixel (7, 4).
    const Probe probes[] = {
        {"header background", 330, 3, head},
        {"close button's transparent corner", 428, 2, head},
        {"close button's cross", 442, 16, 0xFFFFFFFF},
        {"banner", 5, 32 + 5, banner->Pixel(5, 5)},
        {"banner", 400, 32 + 140, banner->Pixel(400, 140)},
        {"progress track", 400, 32 + 190, kTrack},
        {"footer", 200, 300, foot},
        {"install button", 305, 272, button->Pixel(305 - 298, 272 - 268)},
    };
    for (const Probe& p : probes) {
        EXPECT_EQ(shot.Pixel(p.x, p.y), p.pixel) << p.what;
    }
    // At x 100 on the progress row the bar is filled, while the probe at x 400 on the same row
    // showed the bare track.
    EXPECT_TRUE(IsFill(shot.Pixel(100, 32 + 190)));
    // Elements 603 and 201 are only checked for any pixel off their background, not for exact
    // pixels.
    EXPECT_TRUE(AnyInk(shot, view.FindElementById(603)->GetRect(), head));
    EXPECT_TRUE(AnyInk(shot, view.FindElementById(201)->GetRect(), test::kWhite));
    EXPECT_EQ(view.FindElementById(3)->GetRect(), (Rect{0, 32, 458, 182}));
    EXPECT_EQ(view.Footer().GetRect(), (Rect{0, 258, 458, 314}));
}

TEST_F(SampleWindow, ARepaintChangesOnlyTheAreaThatAskedForIt) {
    // A copy of the first frame is kept so that the repaint can be compared with it pixel by
    // pixel.
    const Bitmap before = shot.Clone();
    const Rect oldText = view.FindElementById(201)->GetRect();
    ASSERT_TRUE(view.SetElementText(201, u"正在安装，已完成 99%"));
    ASSERT_TRUE(view.SetElementAttribute(206, "pos", "20,186,-20,194"));
    EXPECT_TRUE(view.IsDirty());
    const Rect changed = oldText.Union(view.FindElementById(201)->GetRect())
                             .Union(view.FindElementById(206)->GetRect());
    // The invalid region only has to overlap the changed area. The pixel loop below is what
    // confines the repaint to it.
    EXPECT_TRUE(view.InvalidRegion().Intersects(changed));
    Repaint(view, shot);
    EXPECT_FALSE(view.IsDirty());
    bool textChanged = false;
    for (int y = 0; y < shot.Height(); ++y) {
        for (int x = 0; x < shot.Width(); ++x) {
            // The allowed area is 201's old and new rect together plus 206's current rect. Every
            // pixel outside it must equal the first frame. ASSERT stops at the first stray pixel
            // rather than reporting thousands.
            const bool inside =
                view.FindElementById(201)->GetRect().Union(oldText).Contains({x, y}) ||
                view.FindElementById(206)->GetRect().Contains({x, y});
            if (!inside) {
                ASSERT_EQ(shot.Pixel(x, y), before.Pixel(x, y)) << x << "," << y;
            } else if (shot.Pixel(x, y) != before.Pixel(x, y)) {
                // At least one pixel inside must differ, so a repaint that drew nothing cannot
                // pass.
                textChanged = true;
            }
        }
    }
    EXPECT_TRUE(textChanged);
    // The whole bar is filled now.
    EXPECT_TRUE(IsFill(shot.Pixel(400, 32 + 190)));
}

TEST_F(SampleWindow, HiddenElementsLeaveTheirAreaToWhatIsBeneath) {
    ASSERT_TRUE(view.SetElementVisible(206, false));
    // Clearing to white first means any pixel the repaint leaves alone stays white, which is what
    // the last two checks rely on.
    shot.Clear(test::kWhite);
    Repaint(view, shot);
    // With 206 hidden, x 100 on the progress row shows the track beneath it, where the first frame
    // had fill.
    EXPECT_EQ(shot.Pixel(100, 32 + 190), kTrack);
    // Only the hidden element's area was painted.
    EXPECT_EQ(shot.Pixel(200, 300), test::kWhite);
    EXPECT_EQ(shot.Pixel(400, 32 + 190), test::kWhite);
}

TEST_F(SampleWindow, FrameSkinIsDrawnUnderThePanels) {
    // Registers a frame skin from picture 951. A separate 100x30 view is then built whose only
    // element, a green text, covers x 40 to the right edge.
    Skins("<png name=\"frame_bg\" src=\"951\"/>");
    auto banner = platform::DecodeImageFile(test::DataDir() / "ui" / "sample" / "951.png");
    ASSERT_TRUE(banner);
    CBkViewImpl framed(HostKind::ViewEx);
    ASSERT_TRUE(
        framed.LoadLayoutText(Layer("<body><text pos=\"40,0,-0,-0\" crbg=\"00FF00\"/></body>",
                                    "width=\"100\" height=\"30\" frame=\"frame_bg\"")));
    const Bitmap b = Render(framed, 100, 30);
    // x 10 lies left of the text, so only the frame shows there. x 50 and x 90 lie inside the
    // text's green background.
    EXPECT_EQ(b.Pixel(10, 10), banner->Pixel(10, 10));  // the frame, cut to the window
    EXPECT_EQ(b.Pixel(50, 10), test::kGreen);
    EXPECT_EQ(b.Pixel(90, 10), test::kGreen);
}

}  // namespace
}  // namespace zeph::ui
