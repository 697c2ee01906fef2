// The desktop's logical scale factor (the user's "125%", "200%"), never
// the monitor's physical DPI: a 92-dpi monitor at 100% is scale 1.
//
// Sources, first found wins:
//   1. GDK_SCALE, a whole number of 1 or more (GTK's integer window scale);
//   2. Xft.dpi among the X resources (the root window's RESOURCE_MANAGER,
//      what `xrdb -query` prints; "Xft*dpi" or "*dpi" when "Xft.dpi" is
//      not set), divided by 96;
//   3. nothing: the desktop did not say, which means 1.
// A scale below 1 counts as 1: the installer never draws smaller than
// designed. GDK_DPI_SCALE (text only) is not used, as layouts scale whole.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace zeph::platform {

struct ScaleSources {
    std::optional<std::string> gdkScale;  // the GDK_SCALE variable, when set
    std::string xResources;               // RESOURCE_MANAGER text, may be empty
};

// The Xft.dpi value of an X resource text; nothing when it is absent or
// not a number between 1 and 1000.
std::optional<double> ParseXftDpi(std::string_view resources);

// The scale the sources give, or nothing when none gives one.
std::optional<double> DesktopScaleFrom(const ScaleSources& sources);

}  // namespace zeph::platform
