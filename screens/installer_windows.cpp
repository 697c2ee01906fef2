/*
 * Implements the window-backed screen steps. LoadDefinitions loads the UI engine's strings, skins
 * and styles. The other three methods each hand off to a box or a modal screen and return its
 * result as int32_t.
 */
#include "screens/installer_windows.h"

#include "screens/main_window.h"
#include "screens/message_boxes.h"
#include "screens/partner_start_screen.h"
#include "screens/speed_download_dlg.h"
#include "ui/image_pools.h"
#include "ui/resource_locator.h"

namespace zeph::screens {

void InstallerWindows::LoadDefinitions(DefinitionSet set, const std::u16string& resourceFolder) {
    ui::ResourceLocator& locator = ui::ResourceLocator::Instance();
    // The packet set points the locator at resourceFolder and empties the PNG pool before loading
    // resources 6000 to 6002. The other set resets the folder to empty and loads 10000 to 10002,
    // skins first.
    if (set == DefinitionSet::Packet) {
        locator.SetFolder(resourceFolder);
        ui::BkPngPool::Instance().Clear();
        locator.LoadStrings(6000);
        locator.LoadSkins(6001);
        locator.LoadStyles(6002);
    } else {
        locator.SetFolder(u"");
        locator.LoadSkins(10000);
        locator.LoadStyles(10001);
        locator.LoadStrings(10002);
    }
}

int32_t InstallerWindows::ShowMessageBox(const MessageBoxRequest& request) {
    return ShowMessageBoxRequest(0, request);
}

int32_t InstallerWindows::RunMainWindow(const ChannelIds& ids,
                                        const std::u16string& resourceFolder) {
    // The factory is registered before the window exists, because the window only calls it later,
    // when a ShowToast component notification arrives.
    SetToastFactory(&ShowSpeedDownloadToast);
    KDetectorMainDlg window(ids.cid, ids.tid, ids.kid, resourceFolder);
    return static_cast<int32_t>(window.Run());
}

int32_t InstallerWindows::RunPartnerStartScreen(const std::u16string& resourceFolder,
                                                bool source3) {
    // Any false source3 selects Source1.
    return screens::RunPartnerStartScreen(
        resourceFolder, source3 ? PartnerSource::Source3 : PartnerSource::Source1);
}

}  // namespace zeph::screens
