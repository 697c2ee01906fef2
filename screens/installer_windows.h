// The screen steps of the install routine with windows: the UI engine's
// definition sets, the message boxes, the main installer window and the
// partner start screen. The program's main hands it to start-up when a
// window backend runs. Main (UI) thread only.
#pragma once

#include "app/screens.h"

namespace zeph::screens {

class InstallerWindows : public IInstallerScreens {
  public:
    void LoadDefinitions(DefinitionSet set, const std::u16string& resourceFolder) override;
    int32_t ShowMessageBox(const MessageBoxRequest& request) override;
    int32_t RunMainWindow(const ChannelIds& ids, const std::u16string& resourceFolder) override;
    int32_t RunPartnerStartScreen(const std::u16string& resourceFolder, bool source3) override;
};

}  // namespace zeph::screens
