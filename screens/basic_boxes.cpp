/*
 * Keeps one process-wide ScreenBoxes that holds the installer's real boxes. Tests replace its
 * members, and ResetBoxes puts the defaults back.
 */
#include "screens/basic_boxes.h"

#include "screens/folder_browser.h"
#include "screens/message_boxes.h"
#include "screens/recommend_pop_dlg.h"

namespace zeph::screens {
namespace {

int32_t ShowExitConfirmBox(platform::WindowHandle parent, bool installLogo) {
    return ShowExitConfirm(parent, installLogo ? InstallLogo::Shown : InstallLogo::Hidden);
}

// A fresh browser for each call, so no state carries over between runs.
std::optional<std::u16string> BrowseForFolder(platform::WindowHandle owner) {
    FolderBrowser browser;
    return browser.Browse(owner);
}

ScreenBoxes DefaultBoxes() {
    return {&ShowMessageBoxRequest, &ShowExitConfirmBox, &ShowRecommendPopup, &BrowseForFolder};
}

}  // namespace

ScreenBoxes& Boxes() {
    // Built on first use.
    static ScreenBoxes boxes = DefaultBoxes();
    return boxes;
}

void ResetBoxes() {
    Boxes() = DefaultBoxes();
}

}  // namespace zeph::screens
