// Running the message boxes.
#include "screens/message_boxes.h"

#include <atomic>

#include "platform/windows/window.h"
#include "screens/msgbox_lite.h"
#include "screens/msgbox_new.h"

namespace zeph::screens {

namespace {

// Holds 0 until set and again once cleared; ParentFor checks the handle with IsWindow, so a
// destroyed main window falls back to 0.
std::atomic<platform::WindowHandle> g_mainWindow{0};

// The given parent, else the main window while it exists; 0 leaves the
// choice to the modal run (the active window).
platform::WindowHandle ParentFor(platform::WindowHandle parent) {
    if (parent != 0) {
        return parent;
    }
    const platform::WindowHandle main = g_mainWindow.load();
    return main != 0 && platform::IsWindow(main) ? main : 0;
}

}  // namespace

void SetMessageBoxMainWindow(platform::WindowHandle hwnd) {
    g_mainWindow.store(hwnd);
}

int32_t ShowNewMsgbox(platform::WindowHandle parent, const NewMsgboxArgs& args) {
    KNewMsgbox box(args);
    // The owner takes no input during the run; the result is the bit value of the element that
    // closed the box, or 0 when the box could not be made or ended another way.
    const int32_t result = box.RunModal(ParentFor(parent), OwnerWhileRunning::Disabled);
    // Reported after every run, even one that returned 0.
    NotifyScreenClosed(AltScreen::NewMsgbox, result);
    return result;
}

int32_t ShowNewMsgbox(platform::WindowHandle parent, std::u16string_view message,
                      std::u16string_view caption, std::u16string_view firstText,
                      std::u16string_view secondText, int32_t flags, MsgboxIcon icon,
                      MsgboxLines lines, InstallLogo logo) {
    // The views are copied into owned strings because NewMsgboxArgs keeps them for the box's
    // lifetime.
    return ShowNewMsgbox(
        parent,
        NewMsgboxArgs{std::u16string(message), std::u16string(caption), std::u16string(firstText),
                      std::u16string(secondText), flags, icon, lines, logo});
}

int32_t ShowMessageBoxRequest(platform::WindowHandle parent, const MessageBoxRequest& request) {
    // The icon and line-layout integers are cast without checks; an unlisted icon value shows as
    // Question.
    return ShowNewMsgbox(
        parent,
        NewMsgboxArgs{request.message, request.caption, request.firstText, request.secondText,
                      request.flags, static_cast<MsgboxIcon>(request.icon),
                      static_cast<MsgboxLines>(request.lineLayout),
                      request.installLogo ? InstallLogo::Shown : InstallLogo::Hidden});
}

int32_t ShowExitConfirm(platform::WindowHandle parent, InstallLogo logo) {
    KLiteMsgbox box(logo);
    // Enter answers 2 here, so only the first button's bit 1 makes ExitConfirmed true.
    const int32_t result = box.RunModal(ParentFor(parent), OwnerWhileRunning::Disabled);
    NotifyScreenClosed(AltScreen::LiteMsgbox, result);
    return result;
}

}  // namespace zeph::screens
