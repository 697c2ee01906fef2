// Polygons, line caps and dash patterns of the device context.
#include <gtest/gtest.h>

#include "platform/drawing/draw.h"

namespace zeph::platform {
namespace {

constexpr std::uint32_t kOpaqueBlue = 0xFF0000FF;

TEST(DrawShapes, APolygonFillsItsInsideOnly) {
    Bitmap b(20, 20);
    DeviceContext dc(b);
    const Point triangle[] = {{0, 0}, {20, 0}, {0, 20}};
    dc.FillPolygon(triangle, kOpaqueBlue);
    EXPECT_EQ(b.Pixel(2, 2), kOpaqueBlue);
    EXPECT_EQ(b.Pixel(17, 17), 0u);
    const Point line[] = {{0, 0}, {5, 5}};
    dc.FillPolygon(line, 0xFFFF0000);  // two points enclose nothing
    EXPECT_EQ(b.Pixel(2, 2), kOpaqueBlue);
}

TEST(DrawShapes, CapsExtendTheEndsOfALine) {
    struct Case {
        Pen::Cap cap;
        bool beyondEnd;  // ink 2 pixels past the end point
    };
    for (const Case& c :
         {Case{Pen::Cap::Flat, false}, Case{Pen::Cap::Square, true}, Case{Pen::Cap::Round, true}}) {
        Bitmap b(40, 20);
        DeviceContext dc(b);
        Pen pen{kOpaqueBlue, 6};
        pen.cap = c.cap;
        dc.Line({10, 10}, {30, 10}, pen);
        EXPECT_NE(b.Pixel(20, 10), 0u);
        EXPECT_EQ(b.Pixel(31, 10) != 0u, c.beyondEnd) << static_cast<int>(c.cap);
    }
}

TEST(DrawShapes, DashDotDotRepeatsADashAndTwoDots) {
    Bitmap b(40, 3);
    DeviceContext dc(b);
    Pen pen{kOpaqueBlue, 2};
    pen.dash = Pen::Dash::DashDotDot;
    dc.Line({0, 1}, {40, 1}, pen);
    // In pen widths: dash 3, gap 1, dot 1, gap 1, dot 1, gap 1.
    std::string pattern;
    for (int x = 0; x < 20; ++x) {
        pattern += b.Pixel(x, 1) != 0 ? '#' : '.';
    }
    EXPECT_EQ(pattern, "######..##..##..####");
}

}  // namespace
}  // namespace zeph::platform
