#include "tests/support/test_display.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/drawing/image.h"
#include "platform/windows/window.h"

namespace zeph::test {

std::optional<std::string> UseTestDisplay() {
    const char* display = std::getenv("ZEPH_TEST_DISPLAY");
    if (display == nullptr || *display == '\0') {
        return std::nullopt;
    }
    setenv("DISPLAY", display, 1);
    return std::string(display);
}

void UseSdlOnTestDisplay(std::string& display) {
    const std::optional<std::string> named = UseTestDisplay();
    if (!named) {
        GTEST_SKIP() << kNoTestDisplay;
    }
    display = *named;
    ASSERT_EQ(platform::InitWindowSystem(platform::BackendKind::Sdl), platform::BackendKind::Sdl);
}

std::optional<platform::Bitmap> ScreenshotOf(const std::string& display,
                                             const std::filesystem::path& file) {
    const std::string command =
        "import -display '" + display + "' -window root '" + file.string() + "' 2>/dev/null";
    if (std::system(command.c_str()) != 0) {
        return std::nullopt;
    }
    return platform::DecodeImageFile(file);
}

}  // namespace zeph::test
