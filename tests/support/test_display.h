// The real X server of the window tests: scripts/test starts an Xvfb and
// names it in ZEPH_TEST_DISPLAY; without it those tests skip.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "platform/drawing/draw.h"

namespace zeph::test {

// Why a window test skips when there is no test display.
inline constexpr const char* kNoTestDisplay =
    "ZEPH_TEST_DISPLAY is not set (scripts/test starts an Xvfb and sets it)";

// The test display, made this process's DISPLAY; nullopt when none is set.
std::optional<std::string> UseTestDisplay();

// For a fixture's SetUp: the test display made this process's and the SDL
// window backend started on it; `display` gets its name. Without a test
// display the test is skipped, and a backend that does not start fails it;
// either way SetUp returns at once.
void UseSdlOnTestDisplay(std::string& display);

// The whole screen of `display`, taken through `file` (ImageMagick's
// import); nullopt when it cannot be taken.
std::optional<platform::Bitmap> ScreenshotOf(const std::string& display,
                                             const std::filesystem::path& file);

}  // namespace zeph::test
