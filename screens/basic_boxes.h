// The boxes the main window asks with: the message boxes, the exit
// confirmation, the recommendation pop-up and the folder browser. The
// window reaches them through Boxes(), so that tests can answer them in
// their place. UI thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "app/screens.h"
#include "platform/windows/message.h"

namespace zeph::screens {

// Box results: the element that closed the box.
inline constexpr int32_t kBoxFirstButton = 1;
inline constexpr int32_t kBoxSecondButton = 2;
inline constexpr int32_t kBoxFirstLink = 4;
inline constexpr int32_t kBoxSecondLink = 8;
inline constexpr int32_t kBoxClosed = 32;

// The boxes the screens ask with.
struct ScreenBoxes {
    // The general box over `parent` (0: the active window).
    std::function<int32_t(platform::WindowHandle parent, const MessageBoxRequest&)> message;
    // The exit confirmation; bit 0 of the result set means confirmed.
    std::function<int32_t(platform::WindowHandle parent, bool installLogo)> exitConfirm;
    // The recommendation pop-up with its picture file and button text
    // (empty: the layout's); 1 accepted, 2 closed, 3 timed out.
    std::function<int32_t(const std::u16string& picturePath, const std::u16string& buttonText)>
        recommendPopup;
    // The folder browser over `owner`: the folder taken, or nothing.
    std::function<std::optional<std::u16string>(platform::WindowHandle owner)> browseFolder;
};

// The process's boxes: the installer's own until others are set.
ScreenBoxes& Boxes();
void ResetBoxes();

}  // namespace zeph::screens
