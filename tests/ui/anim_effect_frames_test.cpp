// Window effect arithmetic: placement, timings, frame shapes, opacities,
// minimising and the rounded region; and the effect picture.
#include <gtest/gtest.h>

#include "tests/ui/ui_fixture.h"
#include "ui/anim/effect_frames.h"
#include "ui/anim/effect_picture.h"

namespace zeph::test {
namespace {

using namespace ui::effect;
using platform::Rect;
using What = FrameContent::What;

TEST(EffectFrames, EffectWindowAroundA100By60Target) {
    // The 100 x 60 target at (200, 100) grows by 4 on every side to 108 x 68 at (196, 96). The
    // window adds the spare 27 x 17 and is shifted left and up by half the spare rounded down (13
    // and 8), which makes it 135 x 85.
    const EffectLayout l = LayoutFor(Rect::FromSize(200, 100, 100, 60));
    EXPECT_EQ(l.grown, Rect::FromSize(196, 96, 108, 68));
    EXPECT_EQ(l.window, Rect::FromSize(196 - 13, 96 - 8, 135, 85));
    EXPECT_EQ(l.spareWidth, 27);
    EXPECT_EQ(l.spareHeight, 17);
}

TEST(EffectFrames, TimingsByKind) {
    // The row for kind -1 shows the untouched defaults: opening {15, 10} and closing {15, 8}. A
    // kind with no timing of its own leaves both pairs as they are.
    struct Case {
        int kind;
        EffectTiming opening;  // after applying the opening kind
        EffectTiming closing;  // after applying the closing kind to defaults
        EffectTiming openingAfterClosing;
    };
    const Case cases[] = {
        {0, {15, 12}, {15, 12}, {15, 10}}, {1, {15, 10}, {15, 8}, {15, 10}},
        {2, {20, 12}, {20, 12}, {15, 10}}, {3, {15, 10}, {20, 6}, {15, 10}},
        {4, {15, 10}, {15, 8}, {15, 10}},  {5, {10, 16}, {10, 16}, {15, 10}},
        {6, {15, 8}, {15, 8}, {15, 10}},   {7, {15, 10}, {15, 8}, {15, 10}},
        {-1, {15, 10}, {15, 8}, {15, 10}},
    };
    for (const Case& c : cases) {
        EffectTimings t;
        // Each kind starts from default timings, so one row never affects the next.
        ApplyOpeningTiming(c.kind, t);
        EXPECT_EQ(t.opening, c.opening) << "kind " << c.kind;
        EffectTimings u;
        ApplyClosingTiming(c.kind, u);
        EXPECT_EQ(u.closing, c.closing) << "kind " << c.kind;
        EXPECT_EQ(u.opening, c.openingAfterClosing) << "kind " << c.kind;
    }
}

// Starting from kind 5's non-default timings shows what kinds 3 and 4 write. Kind 3 writes both
// directions, whether applied as opening or as closing. Kind 4 as closing writes the opening pair
// and leaves the closing pair at {20, 6}.
TEST(EffectFrames, KindsThreeAndFourSetTheOtherDirection) {
    EffectTimings t;
    ApplyClosingTiming(5, t);
    ApplyOpeningTiming(3, t);  // also the closing timing of kind 3
    EXPECT_EQ(t.closing, (EffectTiming{20, 6}));
    ApplyOpeningTiming(5, t);
    ApplyClosingTiming(3, t);  // also the opening timing of kind 3
    EXPECT_EQ(t.opening, (EffectTiming{15, 10}));
    ApplyOpeningTiming(5, t);
    ApplyClosingTiming(4, t);  // the opening count; closing stays
    EXPECT_EQ(t.opening, (EffectTiming{15, 10}));
    EXPECT_EQ(t.closing, (EffectTiming{20, 6}));
}

TEST(EffectFrames, Opacities) {
    // Opening opacity is (p * 100 / n) * 240 / 100 in integer steps. For example, p = 6 and n = 12
    // give 50, then 120. A step past n gives 0.
    EXPECT_EQ(OpeningOpacity(0, 12), 0);
    EXPECT_EQ(OpeningOpacity(6, 12), 120);
    EXPECT_EQ(OpeningOpacity(12, 12), 240);
    EXPECT_EQ(OpeningOpacity(13, 12), 0);
    EXPECT_EQ(OpeningOpacity(1, 7), 33);  // (14) * 240 / 100, each step truncated
    // Closing opacity is 255 minus the opening value for the same step: 255 - 120 = 135 at step 6
    // and 255 - 240 = 15 at step 12. It also drops to 0 past the count.
    EXPECT_EQ(ClosingOpacity(0, 12), 255);
    EXPECT_EQ(ClosingOpacity(6, 12), 135);
    EXPECT_EQ(ClosingOpacity(12, 12), 15);
    EXPECT_EQ(ClosingOpacity(13, 12), 0);
}

TEST(EffectFrames, ShapesOfEachKind) {
    // W x H = 108 x 68, SW x SH = 27 x 17, as for a 100 x 60 target.
    const FrameBasis b{108, 68, 27, 17, 10, 8};
    struct Case {
        bool opening;
        int kind;
        int p;
        FrameBasis basis;
        FrameContent expected;
    };
    FrameBasis kind0 = b;
    // Kind 0's timing runs 12 steps each way, so both counts become 12.
    kind0.n = kind0.m = 12;
    FrameBasis kind5 = b;
    kind5.n = kind5.m = 16;
    FrameBasis kind3 = b;
    // Kind 3's closing count is 6, as in its {20, 6} closing timing.
    kind3.m = 6;
    // Kind 0 scales both sides: 108 * 6 / 12 = 54. Kind 3 shrinks from the whole 135 x 85 window
    // to 108 x 68. Kind 5 first shows a 7-high line of width p * 135 / 13, then the picture. Kinds
    // 7 and -2 give an empty FrameContent.
    const Case cases[] = {
        {true, 0, 0, kind0, {What::Picture, 0, 0, 0}},
        {true, 0, 6, kind0, {What::Picture, 54, 34, 120}},
        {true, 0, 12, kind0, {What::Picture, 108, 68, 240}},
        {false, 0, 0, kind0, {What::Picture, 108, 68, 255}},
        {false, 0, 6, kind0, {What::Picture, 54, 34, 135}},
        {false, 0, 12, kind0, {What::Picture, 0, 0, 15}},
        {true, 1, 5, b, {What::Picture, 108, 34, 120}},
        {false, 1, 5, b, {What::Picture, 108, 34, 255 - 62 * 240 / 100}},
        {true, 2, 3, b, {What::Picture, 108, 68, 72}},
        {true, 3, 0, kind3, {What::Picture, 135, 85, 0}},
        {true, 3, 10, kind3, {What::Picture, 108, 68, 240}},
        {false, 3, 3, kind3, {What::Picture, 108 + 13, 68 + 8, 135}},  // over M = 6
        {true, 4, 5, b, {What::Picture, 54, 68, 120}},
        {false, 4, 5, b, {What::Picture, 54, 68, 255 - 62 * 240 / 100}},  // over N = 10
        {true, 5, 6, kind5, {What::Light, 6 * 135 / 13, 7, 255}},
        {true, 5, 12, kind5, {What::Light, 12 * 135 / 13, 7, 255}},
        {true, 5, 14, kind5, {What::Picture, 108, 68 / 3, 255}},
        {true, 5, 16, kind5, {What::Picture, 108, 68, 255}},
        {false, 5, 1, kind5, {What::Picture, 108, 68 - 68 / 3, 255}},
        {false, 5, 3, kind5, {What::Light, 135, 7, 255}},
        {false, 5, 16, kind5, {What::Light, 135 - 13 * 108 / 13, 7, 255}},
        {true, 6, 0, {108, 68, 27, 17, 8, 8}, {What::Picture, 58, 38, 0}},
        {true, 6, 8, {108, 68, 27, 17, 8, 8}, {What::Picture, 112, 72, 240}},
        {false, 6, 4, {108, 68, 27, 17, 8, 8}, {What::Picture, 108 - 27, 68 - 17, 135}},
        {true, 7, 3, b, {}},
        {false, -2, 3, b, {}},
    };
    for (const Case& c : cases) {
        const FrameContent got =
            c.opening ? OpeningFrame(c.kind, c.p, c.basis) : ClosingFrame(c.kind, c.p, c.basis);
        EXPECT_EQ(got, c.expected)
            << (c.opening ? "opening" : "closing") << " kind " << c.kind << " step " << c.p << ": "
            << got.width << "x" << got.height << " at " << int(got.opacity);
    }
}

TEST(EffectFrames, ClosingAfterAShorterOpeningDrawsNothingPastIt) {
    // Closing kind 0 runs over the opening count: with 10 opening frames,
    // closing steps 11 and 12 have no size left.
    const FrameBasis b{108, 68, 27, 17, 10, 12};
    // With n = 10, closing step 12 lies past the opening count. Width and height both come out 0
    // rather than negative.
    EXPECT_EQ(ClosingFrame(0, 12, b).width, 0);
    EXPECT_EQ(ClosingFrame(0, 12, b).height, 0);
}

TEST(EffectFrames, MinimiseOpacityAndSize) {
    // Step 9 gives 153, which is 60 * 2.55, and step 18 gives 51, which is 20 * 2.55.
    EXPECT_EQ(MinimiseOpacity(0), 254);  // 100 * 2.55 is just below 255
    EXPECT_EQ(MinimiseOpacity(9), 153);
    EXPECT_EQ(MinimiseOpacity(18), 51);
    // 135 x 85 shrinks to 128 x 81 in one step, while 10 x 17 does not shrink at all.
    EXPECT_EQ(MinimiseStepSize({135, 85}), (platform::Size{128, 81}));
    EXPECT_EQ(MinimiseStepSize({10, 17}), (platform::Size{10, 17}));
}

TEST(EffectFrames, MinimiseDriftsTowardsThePanel) {
    // The drift is the gap from the effect's corner to the panel's edge divided by 18. For a
    // bottom panel at 1040 that is (1040 - 500) / 18 = 30 per step. With no panel there is no
    // drift.
    const Rect screen{0, 0, 1920, 1080};
    const Rect effect = Rect::FromSize(900, 500, 135, 85);
    struct Case {
        const char* where;
        Rect work;
        platform::Point drift;
    };
    const Case cases[] = {
        {"bottom", {0, 0, 1920, 1040}, {0, (1040 - 500) / 18}},
        {"top", {0, 32, 1920, 1080}, {0, (32 - 500) / 18}},
        {"left", {64, 0, 1920, 1080}, {(64 - 900) / 18, 0}},
        {"right", {0, 0, 1856, 1080}, {(1856 - 900) / 18, 0}},
        {"none", screen, {0, 0}},
        // A top bar and a left dock: the dock is deeper and wins.
        {"left of two", {70, 28, 1920, 1080}, {(70 - 900) / 18, 0}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(MinimiseDrift(effect, PanelRect(screen, c.work), c.work), c.drift) << c.where;
    }
}

TEST(EffectFrames, RoundedRegionCutsSixPixelsAtEachCorner) {
    const platform::Size size{20, 12};
    // Each corner loses the six pixels with x + y below 3 in that corner's own frame, so 24 of the
    // 240 pixels fall outside. A zero width gives an empty region.
    const platform::Region region = RoundedRegion(size);
    int outside = 0;
    for (int y = 0; y < size.cy; ++y) {
        for (int x = 0; x < size.cx; ++x) {
            outside += region.Contains({x, y}) ? 0 : 1;
        }
    }
    EXPECT_EQ(outside, 4 * 6);
    const platform::Point cut[] = {{0, 0}, {1, 0}, {2, 0}, {0, 1}, {1, 1}, {0, 2}};
    const platform::Point kept[] = {{3, 0}, {2, 1}, {1, 2}, {0, 3}};
    for (const auto& p : cut) {
        EXPECT_FALSE(region.Contains(p)) << p.x << "," << p.y;
        EXPECT_FALSE(region.Contains({19 - p.x, 11 - p.y})) << p.x << "," << p.y;
        EXPECT_FALSE(region.Contains({19 - p.x, p.y})) << p.x << "," << p.y;
        EXPECT_FALSE(region.Contains({p.x, 11 - p.y})) << p.x << "," << p.y;
    }
    for (const auto& p : kept) {
        EXPECT_TRUE(region.Contains(p)) << p.x << "," << p.y;
        EXPECT_TRUE(region.Contains({19 - p.x, 11 - p.y})) << p.x << "," << p.y;
    }
    EXPECT_TRUE(RoundedRegion({0, 5}).IsEmpty());
}

// ----------------------------------------------------------------- picture

class EffectPictureTest : public UiTest {};

TEST_F(EffectPictureTest, SourceSitsInsideATransparentMargin) {
    platform::Bitmap source(10, 6);
    source.Clear(kRed);
    // An 18 x 14 picture puts the 10 x 6 source at (4, 4). Each checked pixel sits just inside or
    // just outside that area on each side, and the margin reads 0.
    const platform::Bitmap picture = MakeEffectPicture(source, {18, 14});
    EXPECT_EQ(PictureArea(source, {18, 14}), Rect::FromSize(4, 4, 10, 6));
    EXPECT_EQ(picture.Pixel(3, 4), 0u);
    EXPECT_EQ(picture.Pixel(4, 3), 0u);
    EXPECT_EQ(picture.Pixel(4, 4), kRed);
    EXPECT_EQ(picture.Pixel(13, 9), kRed);
    EXPECT_EQ(picture.Pixel(14, 9), 0u);
    EXPECT_EQ(picture.Pixel(13, 10), 0u);
}

TEST_F(EffectPictureTest, StaircaseCutsTheCorners) {
    platform::Bitmap picture(10, 8);
    picture.Clear(kBlue);
    // Rows 0, 1 and 2 lose 3, 2 and 1 pixels at each end, mirrored for the bottom rows. Rows 3 and
    // 4 stay whole.
    CutCornerStaircase(picture, {0, 0, 10, 8});
    const char* expected[] = {
        "...####...", "..######..", ".########.", "##########",
        "##########", ".########.", "..######..", "...####...",
    };
    for (int y = 0; y < 8; ++y) {
        for (int x = 0; x < 10; ++x) {
            EXPECT_EQ(picture.Pixel(x, y) != 0, expected[y][x] == '#') << x << "," << y;
        }
    }
}

TEST_F(EffectPictureTest, ShadowSkinIsCutIntoCornersAndEdges) {
    // 104.png: 48 x 48 magenta, so b = 23 and the middle strip is 2 wide.
    Skins(R"(<png name="frame" src="104"/>)");
    platform::Bitmap target(100, 60);
    {
        platform::DeviceContext dc(target);
        // The scope ends the device context before the bitmap is read.
        DrawSkinFrame(ui::GetSkin("frame"), dc, {0, 0, 100, 60});
    }
    EXPECT_NE(target.Pixel(0, 0), 0u);
    EXPECT_NE(target.Pixel(50, 0), 0u);   // top edge, stretched
    EXPECT_NE(target.Pixel(0, 30), 0u);   // left edge
    EXPECT_NE(target.Pixel(99, 59), 0u);  // bottom-right corner
    EXPECT_EQ(target.Pixel(50, 30), 0u);  // the middle stays open
    // With b = 23 the edges take only the outer 23 pixels, so the first pixel diagonally past the
    // top-left corner piece is left empty.
    EXPECT_EQ(target.Pixel(23, 23), 0u);
}

}  // namespace
}  // namespace zeph::test
