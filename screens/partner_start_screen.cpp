// The partner start screen: page setup, clicks and their reports.
#include "screens/partner_start_screen.h"

#include "base/install_settings.h"
#include "net/downloader.h"
#include "net/endpoints.h"
#include "net/soft_detail.h"
#include "platform/machine/files.h"
#include "platform/windows/window.h"
#include "report/report_helper.h"
#include "screens/alt_screen_watch.h"
#include "screens/message_boxes.h"
#include "ui/system_access.h"

namespace zeph::screens {

namespace {

// Element ids of layout 11006. Two elements carry 1001: the default icon,
// which look-ups find, and the secure-install button, met only through its
// clicks.
constexpr int kSoftwareIcon = 100;
constexpr int kTitle = 101;
constexpr int kMinimize = 102;
constexpr int kClose = 103;
constexpr int kChoicePanel = 104;
constexpr int kBackground = 107;
constexpr int kNormalContent = 108;
constexpr int kFailurePanel = 109;
constexpr int kFailureExit = 110;
constexpr int kSourceThreePanel = 200;
constexpr int kPrivacyLink = 201;
constexpr int kDefaultIcon = 1001;
constexpr int kSecureInstall = 1001;
constexpr int kSecureDownload = 1002;
constexpr int kNormalInstall = 1005;
constexpr int kNormalDownload = 1006;

// Posted to itself once the modal run has shown the screen.
constexpr uint32_t kMsgScreenShown = platform::WM_APP + 0x241;

constexpr int kIconDownloadSeconds = 3;
// Names up to this long get the suffix.
constexpr size_t kShortNameLength = 10;

// Only enqueues the action; with no report helper the action is dropped.
void Report(int32_t action) {
    if (KSemReport::ReportHelper* helper = KSemReport::GetReportHelper()) {
        helper->Enqueue(action);
    }
}

}  // namespace

// Shadow and border shape are set before Create, which Run calls.
KDetectorMainDlgShell::KDetectorMainDlgShell(std::u16string resourceFolder, PartnerSource source)
    : CBkDialogViewEx(kLayout), m_resourceFolder(std::move(resourceFolder)), m_source(source) {
    EnableShadow(4);
    SetBorderLine(ui::BorderLine::CutCorners);
}

// The page is set up before the modal loop. The shown message is posted rather than sent, so it is
// handled inside DoModal once the window is running. The screen-closed notice gets the same code
// that Run returns.
int32_t KDetectorMainDlgShell::Run() {
    if (Create() == 0) {
        return 0;
    }
    SetUpPage();
    Report(KSemReport::kScreenShown);
    platform::PostMessage(Hwnd(), kMsgScreenShown);
    const auto end = static_cast<int32_t>(DoModal(0, ui::Activation::BringToFront));
    NotifyScreenClosed(AltScreen::PartnerStart, end);
    return end;
}

// Only the background, normal content and failure panel change; the title and icon elements keep
// whatever state they had.
void KDetectorMainDlgShell::ShowFailureLook() {
    SetElementAttribute(kBackground, "skin", "aladdin_error_ui");
    SetElementVisible(kNormalContent, false);
    SetElementVisible(kFailurePanel, true);
}

// Source3 with a soft id swaps the choice panel for the source-3 panel and goes on. Source3
// without one takes the failure look and still reaches the detail check. Source1 without a soft id
// takes the suite's look and returns before any detail is read.
void KDetectorMainDlgShell::SetUpPage() {
    const InstallSettings& settings = Settings();
    if (m_source == PartnerSource::Source3) {
        if (!settings.softId.empty()) {
            SetElementVisible(kChoicePanel, false);
            SetElementVisible(kSourceThreePanel, true);
        } else {
            ShowFailureLook();
        }
    }
    if (settings.softId.empty() && m_source == PartnerSource::Source1) {
        // No particular software: the suite's own look.
        SetElementVisible(kSoftwareIcon, false);
        SetElementVisible(kDefaultIcon, false);
        SetElementVisible(kTitle, false);
        SetElementAttribute(kBackground, "skin", "mainbg_new");
        return;
    }
    const net::SoftDetail& detail = net::GetSoftDetail();
    // Any non-zero value counts as valid.
    if (detail.valid == 0) {
        ShowFailureLook();
        return;
    }
    ShowSoftwareIcon(detail.logo);
    std::u16string title = detail.softname;
    // Length counts UTF-16 units: a 10-unit name gets the suffix, while an 11-unit one is shown as
    // it is.
    if (title.size() <= kShortNameLength) {
        title += u"纯净安全安装";
    }
    SetElementText(kTitle, title);
}

// The path is plain concatenation, so the resource folder must end in a separator. If the download
// fails or leaves no file, the default icon replaces the software icon; auxCode is not read.
void KDetectorMainDlgShell::ShowSoftwareIcon(const std::u16string& logoUrl) {
    const std::u16string path = m_resourceFolder + std::u16string(kIconFileName);
    int auxCode = 0;
    if (net::DownloadUrlToFile(logoUrl, path, auxCode, nullptr, kIconDownloadSeconds) ==
            net::DownloadCode::Ok &&
        platform::FileExists(path)) {
        SetElementStringAttribute(kSoftwareIcon, "filepath", path);
        return;
    }
    SetElementVisible(kSoftwareIcon, false);
    SetElementVisible(kDefaultIcon, true);
}

// The enum value becomes DoModal's result and so Run's end code.
void KDetectorMainDlgShell::End(PartnerEnd end) {
    EndModalLoop(static_cast<platform::LResult>(end));
}

// m_asking, shared with AskAboutNormalInstall, drops any further request while a question box is
// open. The close button, SC_CLOSE and WM_CLOSE can all arrive here during that time, and each
// extra request is ignored, not queued.
void KDetectorMainDlgShell::AskToExit() {
    if (m_asking) {
        return;
    }
    m_asking = true;
    const int32_t answer = ShowExitConfirm(Hwnd(), InstallLogo::Hidden);
    m_asking = false;
    // Any answer that is not a confirmed exit leaves the screen open.
    if (ExitConfirmed(answer)) {
        Report(KSemReport::kClosedAfterConfirm);
        End(PartnerEnd::ClosedAfterConfirm);
    }
}

void KDetectorMainDlgShell::AskAboutNormalInstall() {
    if (m_asking) {
        return;
    }
    m_asking = true;
    Report(KSemReport::kNormalInstallPressed);
    // The Explanation layout shows both buttons whatever the flags are. The first button confirms
    // the normal install, and the second switches to the secure install.
    const int32_t answer = ShowNewMsgbox(
        Hwnd(), u"您正在使用普通安装方式安装软件\n(建议选择软件安全安装，纯净安全无插件)", u"test",
        u"确认", u"软件安全安装", kShowFirstButton | kShowSecondButton, MsgboxIcon::Exclamation,
        MsgboxLines::Explanation, InstallLogo::Hidden);
    m_asking = false;
    // Enter in this box picks the first visible element, here the first button, so it confirms the
    // normal install. The close button's result matches neither branch, so the screen stays open.
    if (answer == kResultFirstButton) {
        Report(KSemReport::kQuestionFirstButton);
        End(PartnerEnd::NormalInstall);
    } else if (answer == kResultSecondButton) {
        Report(KSemReport::kQuestionSecondButton);
        End(PartnerEnd::SecureFromQuestion);
    }
}

// Only command notifications count. Both secure buttons end the screen at once, while both normal
// buttons ask first.
void KDetectorMainDlgShell::OnElementNotify(const ui::ElementNotify& notify) {
    if (notify.code != ui::kNotifyCommand) {
        return;
    }
    switch (notify.itemId) {
        case kMinimize:
            platform::ShowWindow(Hwnd(), platform::SW_MINIMIZE);
            break;
        case kClose:
            AskToExit();
            break;
        case kSecureInstall:
        case kSecureDownload:
            Report(KSemReport::kSecureInstallPressed);
            End(PartnerEnd::SecureInstall);
            break;
        case kNormalInstall:
        case kNormalDownload:
            AskAboutNormalInstall();
            break;
        case kFailureExit:
            Report(KSemReport::kFailureExitPressed);
            End(PartnerEnd::FailureExit);
            break;
        case kPrivacyLink:
            ui::OpenWithShell(net::WebsitePageUrl(kPrivacyPath));
            break;
        default:
            break;
    }
}

// Returning 0 marks a message as handled; std::nullopt leaves it to the base's handling.
std::optional<platform::LResult> KDetectorMainDlgShell::OnScreenMessage(std::uint32_t message,
                                                                        platform::WParam wParam,
                                                                        platform::LParam) {
    switch (message) {
        case kMsgScreenShown:
            platform::UpdateWindow(Hwnd());
            NotifyScreenShown(AltScreen::PartnerStart, Hwnd(), *this);
            return 0;
        case platform::WM_SYSCOMMAND:
            // The low four bits of a system command's wParam belong to the system and are masked
            // off; other commands, such as minimise, pass on.
            if ((wParam & 0xFFF0) != platform::SC_CLOSE) {
                return std::nullopt;
            }
            AskToExit();
            return 0;
        case platform::WM_CLOSE:
            // The desktop's close asks first, like the close button.
            AskToExit();
            return 0;
        default:
            return std::nullopt;
    }
}

// The screen lives on this stack frame only for the length of its modal run.
int32_t RunPartnerStartScreen(const std::u16string& resourceFolder, PartnerSource source) {
    KDetectorMainDlgShell screen(resourceFolder, source);
    return screen.Run();
}

}  // namespace zeph::screens
