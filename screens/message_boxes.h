// The installer's two message boxes, each run modally over a parent window
// and destroyed again: the general box (up to three lines of text, an icon,
// up to two buttons or links) and the exit confirmation of the installer
// windows. Both return the result of the element that closed them. UI
// thread only.
//
// Keys: Esc and the system close answer like the close button (32). Enter
// answers like the general box's first element shown of 1008, 1010, 1006,
// 1007 (none: 32), and like the exit confirmation's "取消" (2), so that
// Enter never ends an install by itself.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "app/screens.h"
#include "platform/windows/message.h"
#include "screens/msgbox_base.h"

namespace zeph::screens {

// Bits of the general box's flags.
inline constexpr int32_t kShowFirstButton = 1;     // button 1008
inline constexpr int32_t kShowSecondButton = 2;    // button 1010
inline constexpr int32_t kFirstLinkInstead = 4;    // link 1006 when bit 0 is clear
inline constexpr int32_t kSecondLinkInstead = 8;   // link 1007 when bit 1 is clear
inline constexpr int32_t kShowCheckedOption = 16;  // the option 1005, checked

enum class MsgboxIcon : int32_t {
    Question = 0,  // also every value not listed
    Tick = 1,
    Info = 2,
    Exclamation = 3,
};

enum class MsgboxLines : int32_t {
    Normal = 0,
    Explanation = 1,  // both buttons, the second line a red explanation
    ThreeLines = 2,
};

enum class InstallLogo : uint8_t { Hidden, Shown };

struct NewMsgboxArgs {
    std::u16string message;     // up to three lines separated by "\n"
    std::u16string caption;     // for element 1001 (not in the shipped layout)
    std::u16string firstText;   // caption of button 1008, or text of link 1006
    std::u16string secondText;  // caption of button 1010, or text of link 1007
    int32_t flags = 0;
    MsgboxIcon icon = MsgboxIcon::Question;
    MsgboxLines lines = MsgboxLines::Normal;
    InstallLogo logo = InstallLogo::Hidden;
};

// The general box over `parent`; without one over the window set with
// SetMessageBoxMainWindow, else over the active window.
int32_t ShowNewMsgbox(platform::WindowHandle parent, std::u16string_view message,
                      std::u16string_view caption, std::u16string_view firstText,
                      std::u16string_view secondText, int32_t flags, MsgboxIcon icon,
                      MsgboxLines lines, InstallLogo logo);
int32_t ShowNewMsgbox(platform::WindowHandle parent, const NewMsgboxArgs& args);
// A box that start-up asks for (the reboot reminder).
int32_t ShowMessageBoxRequest(platform::WindowHandle parent, const MessageBoxRequest& request);

// The exit confirmation; ExitConfirmed reads its result.
int32_t ShowExitConfirm(platform::WindowHandle parent, InstallLogo logo);
inline bool ExitConfirmed(int32_t result) {
    return (result & kResultFirstButton) != 0;
}

// The installer's main window while it lives (0 afterwards): boxes shown
// without a parent appear over it.
void SetMessageBoxMainWindow(platform::WindowHandle hwnd);

}  // namespace zeph::screens
