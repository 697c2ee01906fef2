// The screen steps for a build without the installer's windows: each step
// says on standard error that the window is not part of this build and
// gives the neutral result (no channel picture, the built-in markup, no
// button pressed, end code 0).
#pragma once

#include "app/screens.h"

namespace zeph {

class ScreensNotBuilt : public IInstallerScreens {
public:
    bool ScreenPicture(const std::u16string& resourceFolder, int32_t tid) override;
    void LoadDefinitions(DefinitionSet set, const std::u16string& resourceFolder) override;
    int32_t ShowMessageBox(const MessageBoxRequest& request) override;
    int32_t RunMainWindow(const ChannelIds& ids, const std::u16string& resourceFolder) override;
    int32_t RunPartnerStartScreen(const std::u16string& resourceFolder, bool source3) override;
};

}  // namespace zeph
