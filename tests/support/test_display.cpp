#include "tests/support/test_display.h"

#include <cstdlib>

#include "platform/drawing/image.h"

namespace zeph::test {

std::optional<std::string> UseTestDisplay() {
    const char* display = std::getenv("ZEPH_TEST_DISPLAY");
    if (display == nullptr || *display == '\0') {
        return std::nullopt;
    }
    setenv("DISPLAY", display, 1);
    return std::string(display);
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
