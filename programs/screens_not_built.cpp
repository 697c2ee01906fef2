/*
 * Implements each installer screen for a build that has no windows: every method writes on
 * standard error which screen is not built and returns at once. The picture reports false, and the
 * message box and both window runs report 0. Nothing is drawn or loaded.
 */
#include "programs/screens_not_built.h"

#include <cstdio>

#include "base/strings.h"

namespace zeph {
namespace {

void Say(const char* what) {
    // All notices share this one prefix and go to standard error, so standard output stays free
    // for other use.
    std::fprintf(stderr, "zephsetup: %s is not part of this build\n", what);
}

}  // namespace

bool ScreensNotBuilt::ScreenPicture(const std::u16string&, int32_t) {
    Say("the channel screen picture");
    return false;
}

void ScreensNotBuilt::LoadDefinitions(DefinitionSet, const std::u16string&) {
    Say("the window markup");
}

int32_t ScreensNotBuilt::ShowMessageBox(const MessageBoxRequest& request) {
    Say("the message box");
    // The message text is still printed, converted to UTF-8, so what the box would have said is
    // not lost.
    std::fprintf(stderr, "zephsetup: message: %s\n", U8(request.message).c_str());
    return 0;
}

int32_t ScreensNotBuilt::RunMainWindow(const ChannelIds& ids, const std::u16string& resourceFolder) {
    Say("the installer window");
    // The channel numbers and resource folder are echoed so a run of this build still shows what
    // the window would have been given.
    std::fprintf(stderr, "zephsetup: channel cid=%d tid=%d kid=%d, resources in %s\n", ids.cid,
                 ids.tid, ids.kid, U8(resourceFolder).c_str());
    return 0;
}

int32_t ScreensNotBuilt::RunPartnerStartScreen(const std::u16string&, bool) {
    Say("the partner start screen");
    return 0;
}

}  // namespace zeph
