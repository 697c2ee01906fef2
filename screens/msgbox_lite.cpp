// The exit confirmation: its fixed text and two buttons.
#include "screens/msgbox_lite.h"

#include "platform/windows/window.h"
#include "ui/bk_font.h"

namespace zeph::screens {

namespace {

// Element ids of layout 11004.
constexpr int kLogo = 99;
constexpr int kCloseButton = 100;
constexpr int kLine1 = 103;
constexpr int kLine2 = 104;
constexpr int kFirstButton = 108;
constexpr int kSecondButton = 110;

}  // namespace

// Keeps which logo to show until Fill runs; the base takes the layout id, the screen kind and the
// lite animation, which it receives through the unique_ptr.
KLiteMsgbox::KLiteMsgbox(InstallLogo logo)
    : KMsgboxBase(kLayout, AltScreen::LiteMsgbox, std::make_unique<ui::CLiteWndAnimate>()),
      m_logo(logo) {}

void KLiteMsgbox::Fill() {
    platform::SetWindowText(Hwnd(), u"塔威泽斐");
    // The lines are placed for the YaHei face; the fallback face sits higher.
    const bool yaHei = ui::IsYaHeiFace(ui::BkFontPool::Instance().BaseFace());
    if (!yaHei) {
        SetElementAttribute(kLine1, "pos", "100,28,-20,53");
        SetElementAttribute(kLine2, "pos", "100,45,-20,71");
    }
    const size_t split = kMessage.find(u'\n');
    SetElementText(kLine1, kMessage.substr(0, split));
    SetElementText(kLine2, kMessage.substr(split + 1));
    SetElementVisible(kLine2, true);
    SetElementAttribute(kLine1, "pos", yaHei ? "100,25,-20,50" : "100,19,-20,44");
    if (m_logo == InstallLogo::Shown) {
        SetElementAttribute(kLogo, "skin", "messagebox_install_logo");
    }
    SetElementVisible(kFirstButton, true);
    SetElementVisible(kSecondButton, true);
}

// Maps a clicked element to the box's result; any other id gives 0. Enter is handled separately
// and always answers as the second button.
int32_t KLiteMsgbox::ResultOfElement(int id) const {
    switch (id) {
        case kFirstButton:
            return kResultFirstButton;
        case kSecondButton:
            return kResultSecondButton;
        case kCloseButton:
            return kResultCloseButton;
        default:
            return 0;
    }
}

}  // namespace zeph::screens
