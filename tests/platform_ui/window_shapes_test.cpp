// Window shapes: regions clip painting, captures and hit testing; layered
// windows are not there where their picture is transparent; the region
// builders.
#include <gtest/gtest.h>

#include "platform/drawing/region_shapes.h"
#include "tests/platform_ui/window_fixture.h"

namespace zeph::platform {
namespace {

using test::WindowLog;

constexpr std::uint32_t kRed = 0xFFFF0000;

class WindowShapes : public ::testing::Test {
  protected:
    void SetUp() override {
        InitWindowSystem(BackendKind::Headless);
        // Every window fills its client area red on WM_PAINT.
        log.answer = [](WindowHandle h, std::uint32_t m, WParam, LParam) -> std::optional<LResult> {
            if (m != WM_PAINT) {
                return std::nullopt;
            }
            PaintScope ps(h);
            if (ps.Dc() != nullptr) {
                ps.Dc()->FillRect(GetClientRect(h), MakeColorref(255, 0, 0));
            }
            return 0;
        };
    }
    // An L: the left half and the top right quarter of a 100 × 100 window.
    static Region LShape() {
        Region r = Region::Exact();
        r.Add({0, 0, 50, 100});
        r.Add({50, 0, 100, 50});
        return r;
    }
    // A click at a screen point, for whatever window is there.
    static void ClickAt(Point screen) {
        for (auto kind : {InputEvent::Kind::ButtonDown, InputEvent::Kind::ButtonUp}) {
            InputEvent e;
            e.kind = kind;
            e.screen = screen;
            InjectInput(e);
        }
    }
    WindowHandle LButtonUpTarget() {
        const auto ups = log.Of(WM_LBUTTONUP);
        return ups.empty() ? 0 : ups.back().hwnd;
    }
    WindowLog log;
};

TEST_F(WindowShapes, PixelsOutsideTheRegionAreNeitherPaintedNorShown) {
    const WindowHandle w = log.Create({0, 0, 100, 100});
    ASSERT_TRUE(SetWindowRgn(w, LShape()));
    PumpPendingMessages();
    const Bitmap shot = CaptureWindow(w);
    EXPECT_EQ(shot.Pixel(25, 75), kRed);
    EXPECT_EQ(shot.Pixel(75, 25), kRed);
    EXPECT_EQ(shot.Pixel(75, 75), 0u);
    ASSERT_TRUE(GetWindowRgn(w).has_value());
    EXPECT_EQ(GetWindowRgn(w)->Bounds(), (Rect{0, 0, 100, 100}));

    // Without a region the whole window is back and repainted.
    SetWindowRgn(w, std::nullopt);
    PumpPendingMessages();
    EXPECT_FALSE(GetWindowRgn(w).has_value());
    EXPECT_EQ(CaptureWindow(w).Pixel(75, 75), kRed);
}

TEST_F(WindowShapes, AChildsRegionClipsItAndItsChildren) {
    const WindowHandle top = log.Create({0, 0, 200, 200});
    PumpPendingMessages();
    WindowLog blue;
    blue.answer = [](WindowHandle h, std::uint32_t m, WParam, LParam) -> std::optional<LResult> {
        if (m != WM_PAINT) {
            return std::nullopt;
        }
        PaintScope ps(h);
        if (ps.Dc() != nullptr) {
            ps.Dc()->FillRect(GetClientRect(h), MakeColorref(0, 0, 255));
        }
        return 0;
    };
    const WindowHandle child = blue.Create({100, 100, 200, 200}, WS_CHILD | WS_VISIBLE, top);
    const WindowHandle grandchild = blue.Create({0, 0, 100, 100}, WS_CHILD | WS_VISIBLE, child);
    ASSERT_NE(grandchild, 0u);
    SetWindowRgn(child, LShape());
    PumpPendingMessages();
    const Bitmap shot = CaptureWindow(top);
    EXPECT_EQ(shot.Pixel(125, 175), 0xFF0000FFu);
    // The cut-out shows the parent, and the grandchild does not paint there.
    EXPECT_EQ(shot.Pixel(175, 175), kRed);
    EXPECT_EQ(CaptureWindow(child).Pixel(75, 75), 0u);
}

TEST_F(WindowShapes, TheMouseReachesWhatLiesBeneathTheCutOut) {
    const WindowHandle back = log.Create({0, 0, 300, 300});
    const WindowHandle front = log.Create({0, 0, 100, 100});
    const WindowHandle child = log.Create({0, 0, 40, 40}, WS_CHILD | WS_VISIBLE, back);
    SetWindowRgn(front, LShape());
    struct Case {
        Point screen;
        WindowHandle target;
    };
    const Case cases[] = {
        {{25, 75}, front},
        {{75, 25}, front},
        {{75, 75}, back},
        {{150, 150}, back},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.screen.x << "," << c.screen.y);
        log.Clear();
        ClickAt(c.screen);
        PumpPendingMessages();
        EXPECT_EQ(LButtonUpTarget(), c.target);
    }

    // A child's shape passes the mouse to its parent.
    ShowWindow(front, SW_HIDE);
    Region corner = Region::Exact();
    corner.Add({0, 0, 10, 10});
    SetWindowRgn(child, corner);
    log.Clear();
    ClickAt({5, 5});
    ClickAt({30, 30});
    PumpPendingMessages();
    const auto ups = log.Of(WM_LBUTTONUP);
    ASSERT_EQ(ups.size(), 2u);
    EXPECT_EQ(ups[0].hwnd, child);
    EXPECT_EQ(ups[1].hwnd, back);
}

TEST_F(WindowShapes, ALayeredWindowIsNotThereWhereItsPictureIsTransparent) {
    const WindowHandle back = log.Create({0, 0, 300, 300});
    const WindowHandle layered =
        log.Create({0, 0, 100, 100}, WS_POPUP | WS_VISIBLE, 0, 0, WS_EX_LAYERED);
    Bitmap picture(100, 100);
    {
        DeviceContext dc(picture);
        dc.FillRectArgb({0, 0, 50, 100}, 0x40000000);  // faint but there
    }
    ASSERT_TRUE(UpdateLayeredWindow(layered, picture, Point{0, 0}, 255));
    ClickAt({25, 50});
    ClickAt({75, 50});
    PumpPendingMessages();
    const auto ups = log.Of(WM_LBUTTONUP);
    ASSERT_EQ(ups.size(), 2u);
    EXPECT_EQ(ups[0].hwnd, layered);
    EXPECT_EQ(ups[1].hwnd, back);
}

TEST(RegionShapes, RoundRectLosesItsCornerPixelsOnly) {
    const Region r = RoundRectRegion({10, 20, 30, 40}, 4, 4);
    EXPECT_TRUE(r.IsExact());
    struct Case {
        Point p;
        bool inside;
    };
    const Case cases[] = {
        {{10, 20}, false}, {{29, 20}, false}, {{10, 39}, false}, {{29, 39}, false},
        {{11, 21}, true},  {{12, 20}, true},  {{10, 22}, true},  {{20, 30}, true},
        {{30, 30}, false}, {{20, 40}, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(r.Contains(c.p), c.inside) << c.p.x << "," << c.p.y;
    }
    // No rounding asked: the plain rectangle.
    EXPECT_TRUE(RoundRectRegion({0, 0, 5, 5}, 0, 0).Contains({0, 0}));
}

TEST(RegionShapes, OpaqueRegionKeepsEveryPixelAboveTheThresholdExactly) {
    // A diagonal staircase of 64 rows: far more pieces than a bounded region
    // keeps.
    Bitmap picture(64, 64);
    for (int y = 0; y < 64; ++y) {
        picture.Row(y)[y] = 0xFF112233;
        picture.Row(y)[63 - y] = y % 2 == 0 ? 0x7F000000u : 0x80000000u;
    }
    picture.MarkDirty();
    const Region r = OpaqueRegion(picture);
    EXPECT_TRUE(r.Contains({0, 0}));
    EXPECT_TRUE(r.Contains({40, 40}));
    EXPECT_FALSE(r.Contains({40, 41}));
    EXPECT_FALSE(r.Contains({63, 0}));  // alpha 0x7F: below the threshold
    EXPECT_TRUE(r.Contains({62, 1}));   // alpha 0x80
    EXPECT_TRUE(OpaqueRegion(picture, 1).Contains({63, 0}));

    // Rows with the same spans share one piece.
    Bitmap block(10, 10);
    {
        DeviceContext dc(block);
        dc.FillRect({2, 3, 8, 9}, MakeColorref(1, 2, 3));
    }
    const Region b = OpaqueRegion(block);
    ASSERT_EQ(b.Rects().size(), 1u);
    EXPECT_EQ(b.Rects()[0], (Rect{2, 3, 8, 9}));
}

}  // namespace
}  // namespace zeph::platform
