// The desktop's scale factor from GDK_SCALE and Xft.dpi.
#include "platform/windows/desktop_scale.h"

#include <gtest/gtest.h>

namespace zeph::platform {
namespace {

// Each case pairs an optional GDK_SCALE value and the resource text with the scale expected. The
// dpi cases divide by 96: 120 gives 1.25, 144 gives 1.5, 168.0 gives 1.75 and 192 gives 2.0. A
// result below 1, as 92 would give, is raised to 1.0.
TEST(DesktopScale, ComesFromGdkScaleThenXftDpiAndNeverShrinks) {
    struct Case {
        const char* what;
        // std::nullopt means the variable is not set at all. An empty string means it is set but
        // blank, and that case expects no scale.
        std::optional<std::string> gdkScale;
        std::string resources;
        // std::nullopt means no scale could be found, for example from a commented line, a value
        // with trailing text such as "96x", or a dpi of 0.
        std::optional<double> scale;
    };
    const Case cases[] = {
        {"a 92-dpi monitor at 100%", std::nullopt, "Xft.dpi:\t96\n", 1.0},
        {"a desktop that says nothing", std::nullopt, "", std::nullopt},
        {"other resources only", std::nullopt, "Xcursor.size:\t24\nXft.hinting:\t1\n",
         std::nullopt},
        {"125%", std::nullopt, "Xcursor.size:\t24\nXft.dpi:\t120\nXft.hinting:\t1\n", 1.25},
        {"150% as xrdb prints it", std::nullopt, "Xft.antialias:\t1\nXft.dpi:\t144", 1.5},
        {"a fractional dpi", std::nullopt, "Xft.dpi: 168.0\n", 1.75},
        {"the physical dpi of a small monitor", std::nullopt, "Xft.dpi:\t92\n", 1.0},
        {"a wildcard name", std::nullopt, "*dpi: 192\n", 2.0},
        {"the exact name before a wildcard", std::nullopt, "*dpi: 192\nXft.dpi: 144\n", 1.5},
        {"a commented line", std::nullopt, "! Xft.dpi: 192\n", std::nullopt},
        {"not a number", std::nullopt, "Xft.dpi: 96x\n", std::nullopt},
        {"an absurd value", std::nullopt, "Xft.dpi: 0\n", std::nullopt},
        {"GDK_SCALE first", "2", "Xft.dpi:\t192\n", 2.0},
        {"GDK_SCALE alone", "3", "", 3.0},
        {"a GDK_SCALE that is not a whole number", "1.5", "Xft.dpi: 120\n", 1.25},
        {"GDK_SCALE 0", "0", "Xft.dpi: 144\n", 1.5},
        {"an empty GDK_SCALE", "", "", std::nullopt},
    };
    for (const Case& c : cases) {
        // Failures inside the loop are reported with the case's name.
        SCOPED_TRACE(c.what);
        EXPECT_EQ(DesktopScaleFrom({c.gdkScale, c.resources}), c.scale);
    }
}

}  // namespace
}  // namespace zeph::platform
