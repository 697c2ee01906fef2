#include "screens/installer_windows.h"

#include "screens/basic_boxes.h"
#include "screens/main_window.h"
#include "ui/host/dialog_view_ex.h"
#include "ui/image_pools.h"
#include "ui/resource_locator.h"

namespace zeph::screens {
namespace {

// The partner start screen as far as the flow needs it: the choice and its
// end code. The partner screen with its page setup and reports replaces
// it.
class PartnerChoice : public ui::CBkDialogViewEx {
  public:
    PartnerChoice() : ui::CBkDialogViewEx(11006) {}
    int32_t EndCode() const { return m_end; }

  protected:
    void OnElementNotify(const ui::ElementNotify& notify) override {
        if (notify.code != ui::kNotifyCommand) {
            return;
        }
        switch (notify.itemId) {
            case 1001:
            case 1002:
                End(PartnerEnd::SecureInstall);
                break;
            case 1005:
            case 1006:
                End(PartnerEnd::NormalInstall);
                break;
            case 103:
                if ((Boxes().exitConfirm(Hwnd(), false) & 1) != 0) {
                    End(PartnerEnd::ClosedAfterConfirming);
                }
                break;
            case 110:
                End(PartnerEnd::ExitOnFailure);
                break;
            case 102:
                platform::ShowWindow(Hwnd(), platform::SW_MINIMIZE);
                break;
            default:
                break;
        }
    }

  private:
    void End(PartnerEnd end) {
        m_end = static_cast<int32_t>(end);
        EndModalLoop(m_end);
    }
    int32_t m_end = static_cast<int32_t>(PartnerEnd::ClosedAfterConfirming);
};

}  // namespace

void InstallerWindows::LoadDefinitions(DefinitionSet set, const std::u16string& resourceFolder) {
    ui::ResourceLocator& locator = ui::ResourceLocator::Instance();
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
    return Boxes().message(0, request);
}

int32_t InstallerWindows::RunMainWindow(const ChannelIds& ids,
                                        const std::u16string& resourceFolder) {
    KDetectorMainDlg window(ids.cid, ids.tid, ids.kid, resourceFolder);
    return static_cast<int32_t>(window.Run());
}

int32_t InstallerWindows::RunPartnerStartScreen(const std::u16string& /*resourceFolder*/,
                                                bool /*source3*/) {
    PartnerChoice screen;
    screen.DoModal();
    return screen.EndCode();
}

}  // namespace zeph::screens
