// The main window's pages and looks: progress, the simulated install
// progress, the finish and error pages with their buttons, the partner and
// source-2 looks, banner rotation, auto hide, the tray states and balloons,
// and the component notifications.
#include <random>

#include "app/installer.h"
#include "base/format.h"
#include "base/ini.h"
#include "base/install_settings.h"
#include "base/strings.h"
#include "launch/process_start.h"
#include "net/endpoints.h"
#include "net/soft_detail.h"
#include "platform/desktop/tray.h"
#include "platform/drawing/image.h"
#include "platform/machine/files.h"
#include "platform/machine/system_info.h"
#include "platform/windows/timer.h"
#include "platform/windows/window.h"
#include "report/report_context.h"
#include "rules/environment_probes.h"
#include "screens/basic_boxes.h"
#include "screens/main_window.h"
#include "screens/main_window_messages.h"
#include "screens/membership.h"
#include "ui/program_resources.h"
#include "ui/system_access.h"

namespace zeph::screens {
namespace {

// Element ids of layout 11001 beyond the path area's.
constexpr int kBanner = 3;
constexpr int kHeadBackground = 601;
constexpr int kHeadLogo = 602;
constexpr int kHeading = 603;
constexpr int kSoftIcon = 604;
constexpr int kDefaultIcon = 605;
constexpr int kSoftTitle = 606;
constexpr int kSourceTwoCaption = 509;
constexpr int kProgressText = 201;
constexpr int kProgressBar = 206;
constexpr int kErrorText = 507;
constexpr int kErrorButtonText = 508;
constexpr int kErrorButtonId = 501;
constexpr int kMinimize = 2;
constexpr int kClose = 1;

// The download failure code that selects error row 3 and tray state 7.
constexpr int32_t kNoRoomCode = 261;
// The simulated install bar starts at 20 and stops at 99. It never reaches 100 by itself.
constexpr int32_t kInstallFillStart = 20;
constexpr int32_t kInstallFillMost = 99;
// Soft names of at most 10 characters get the wording suffix in ApplyLook.
constexpr size_t kShortSoftName = 10;
constexpr size_t kChatLinkChars = 512;
// Balloon tips ask for the shortest time the shell allows.
constexpr std::uint32_t kBalloonTimeoutMs = 30;

// Indexed by ShowErrorPage's row, 0 to 4. OnErrorButton chooses its action by comparing the button
// caption set from here, not by the row number.
struct ErrorRow {
    const char* message;
    const char* button;
};
constexpr ErrorRow kErrorRows[] = {
    {"当前网络断开，请稍后重试", "退出安装"},
    {"卸载泽斐后尚未重启电脑，请重启后再安装", "退出安装"},
    {"安装过程出现异常，请联系客服处理", "联系客服"},
    {"硬盘空间不足，请先清理硬盘空间", "查看教程"},
    {"下载信息异常，请进入网站重新下载", "打开网站"},
};

// States 1 to 7 are ordered as SetTrayState lets them rise. For state 7, source 2 gets the plain
// failure text. Any other state gives an empty tip.
std::u16string TrayTip(int32_t state, int32_t number, int32_t source) {
    switch (state) {
        case 1:
            return FormatW(u"正在下载，已完成：%d%%", number);
        case 2:
            return U16("下载完成，准备安装");
        case 3:
            return U16("下载失败");
        case 4:
            return FormatW(u"正在安装，已完成：%d%%", number);
        case 5:
            return U16("安装成功");
        case 6:
            return U16("安装失败");
        case 7:
            return source == 2 ? U16("安装失败") : U16("空间不足，软件安装失败");
        default:
            return {};
    }
}

// Null until SetToastFactory is called. While it is null, ShowToast makes no toast and only sets
// the flag and the channel.
ToastFactory g_toastFactory = nullptr;

}  // namespace

void SetToastFactory(ToastFactory factory) {
    g_toastFactory = factory;
}

// installing selects the install wording. percent is printed as given, with no clamping.
std::u16string KDetectorMainDlg::Progressing(int32_t percent, bool installing) const {
    return FormatW(installing ? u"正在安装，已完成 %d%%" : u"正在下载，已完成 %d%%", percent);
}

// The label's wording follows m_downloadWording rather than the phase. The tray update is dropped
// once the tray state has risen past 1, but the text and bar still change.
void KDetectorMainDlg::OnProgress(int32_t percent) {
    SetElementText(kProgressText, Progressing(percent, !m_downloadWording));
    SetElementAttribute(kProgressBar, "value", Format("%d", percent));
    SetTrayState(1, percent);
}

// The fill restarts at 20, and the generator is reseeded from the tick count on each start, so the
// steps differ from run to run.
void KDetectorMainDlg::OnInstallStarted() {
    m_installFill = kInstallFillStart;
    m_random.seed(static_cast<unsigned>(platform::TickCount()));
    platform::SetTimer(Hwnd(), kTimerInstallFill, kInstallFillPeriodMs);
}

void KDetectorMainDlg::OnInstallFillTick() {
    // The launch gives no progress of its own; the bar creeps on so that
    // the window does not look stuck.
    m_installFill += static_cast<int32_t>(m_random() % 5) + 1;
    // Each tick adds 1 to 5. For example, from 97 a step of 4 gives 101, which is clamped to 99,
    // and the timer stops. The bar then waits there for the finish or a failure.
    if (m_installFill > kInstallFillMost) {
        m_installFill = kInstallFillMost;
        platform::KillTimer(Hwnd(), kTimerInstallFill);
    }
    SetElementText(kProgressText, Progressing(m_installFill, true));
    SetElementAttribute(kProgressBar, "value", Format("%d", m_installFill));
    SetTrayState(4, m_installFill);
}

void KDetectorMainDlg::OnBannerTick() {
    // The timer only runs when m_imageCount is at least 2. With 3 images the skins go
    // mainbg_banner1, 2, 0, 1 and so on.
    m_bannerIndex = (m_bannerIndex + 1) % static_cast<uint32_t>(m_imageCount);
    SetElementAttribute(kBanner, "skin", Format("mainbg_banner%u", m_bannerIndex));
}

void KDetectorMainDlg::OnAutoHide() {
    // The timer is killed first, so the window is hidden only once.
    platform::KillTimer(Hwnd(), kTimerAutoHide);
    // The install goes on, visible in the tray.
    platform::ShowWindow(Hwnd(), platform::SW_HIDE);
}

void KDetectorMainDlg::OnFinished() {
    // Tray state 5 is ignored after a failure state of 6 or 7, because SetTrayState never goes
    // down.
    SetTrayState(5, 0);
    platform::KillTimer(Hwnd(), kTimerBanner);
    SetElementAttribute(kBanner, "skin", m_source != 0 ? "mainbg_new" : "mainbg_banner0");
    ShowPage(MainPage::Finish);
}

platform::WindowHandle KDetectorMainDlg::LiveToast() const {
    // m_toast is not cleared when the toast destroys itself. IsWindow decides whether the handle
    // still names a window.
    return m_toast != 0 && platform::IsWindow(m_toast) ? m_toast : 0;
}

void KDetectorMainDlg::OnDownloadFailed(int32_t code) {
    // Only when no toast was ever made is the icon added again and the failure balloon shown.
    if (m_toast == 0) {
        AddTrayIconAgain();
        ShowBalloon(U16("下载安装失败！"));
    }
    // Code 261 shows the disk-space row 3 with tray state 7, including its balloon. Any other code
    // shows row 0 with state 3.
    if (code == kNoRoomCode) {
        ShowErrorPage(3);
        SetTrayState(7, 0);
    } else {
        ShowErrorPage(0);
        SetTrayState(3, 0);
    }
    if (const platform::WindowHandle toast = LiveToast()) {
        platform::PostMessage(toast, kMsgToastFailed);
    }
}

void KDetectorMainDlg::OnInstallFailed() {
    // This flag makes the error button open the support chat when its caption is neither of the
    // two web captions, as it is with row 2's button.
    m_installFailed = 1;
    SetTrayState(6, 0);
    ShowErrorPage(2);
    if (const platform::WindowHandle toast = LiveToast()) {
        platform::PostMessage(toast, kMsgToastFailed);
    }
}

// Source 2 sets its own text and button and returns before the row table. Sources 1 and 3 hide the
// soft icon and title first. Then the row sets the texts, and a row outside 0 to 4 keeps the texts
// already shown.
void KDetectorMainDlg::ShowErrorPage(int32_t row) {
    platform::KillTimer(Hwnd(), kTimerBanner);
    m_errorShown = true;
    m_errorRow = row;
    if (m_source == 0) {
        SetElementAttribute(kBanner, "skin", "mainbg_error");
    } else if (m_source == 2) {
        SetElementAttribute(kBanner, "skin", "downloader_error");
        SetElementText(kErrorText, U16("安装遇到问题，请重新到网站下载"));
        SetElementVisible(kErrorText, true);
        SetElementVisible(kSourceTwoCaption, false);
        SetElementText(kErrorButtonText, U16("退出安装"));
        ShowPage(MainPage::Error);
        return;
    } else if (m_source == 1 || m_source == 3) {
        SetElementAttribute(kBanner, "skin", "mainbg_error_new");
        for (int id : {kSoftIcon, kDefaultIcon, kSoftTitle}) {
            SetElementVisible(id, false);
        }
    }
    if (row >= 0 && row < static_cast<int32_t>(std::size(kErrorRows))) {
        SetElementText(kErrorText, U16(kErrorRows[row].message));
        SetElementVisible(kErrorText, true);
        SetElementText(kErrorButtonText, U16(kErrorRows[row].button));
    }
    ShowPage(MainPage::Error);
}

void KDetectorMainDlg::ApplyLook() {
    // The window grows on every call, even when it returns early below. For example, 458 x 314
    // becomes 602 x 402.
    const platform::Rect r = platform::GetWindowRect(Hwnd());
    platform::SetWindowPos(
        Hwnd(), 0, 0, 0, r.Width() + kLookGrowWidth, r.Height() + kLookGrowHeight,
        platform::SWP_NOMOVE | platform::SWP_NOZORDER | platform::SWP_NOACTIVATE);
    // Once an error page is shown it has set its own banner and texts, so the look's elements are
    // left alone.
    if (m_errorShown) {
        return;
    }
    // Shared by sources 1, 3 and 2. It moves the minimise and close buttons, hides the three
    // heading elements, and repositions the error text, error button and banner.
    auto newLookFrame = [this] {
        SetElementAttribute(kMinimize, "skin", "minimize_new");
        SetElementAttribute(kMinimize, "pos", "-45,15,-32,27");
        SetElementAttribute(kClose, "skin", "close_new");
        SetElementAttribute(kClose, "pos", "-24,15,-12,27");
        for (int id : {kHeadBackground, kHeadLogo, kHeading}) {
            SetElementVisible(id, false);
        }
        SetElementAttribute(kErrorText, "class", "error_page_text_foot_new");
        SetElementAttribute(kErrorText, "pos", "0,203,-0 ,235");
        SetElementAttribute(kErrorButtonId, "pos", "-371,-110,-231,-74");
        SetElementAttribute(kBanner, "pos", "0,0,-0,-0");
    };
    const InstallSettings& settings = Settings();
    if (m_source == 1 || m_source == 3) {
        SetElementAttribute(kBanner, "skin", "mainbg_new");
        newLookFrame();
        SetElementAttribute(static_cast<int>(MainPage::Progress), "pos", "0,-105,-0,-15");
        // Source 3 replaces the banner set just above.
        if (m_source == 3) {
            SetElementAttribute(kBanner, "skin", "aladdin_mainbg_new");
        }
        // The picture the partner start screen fetched, named without a
        // separator after the folder.
        const std::u16string icon = m_resourceFolder + u"softtemprory.png";
        // The built-in icon is shown when the fetched picture is absent.
        if (platform::FileExists(icon)) {
            SetElementStringAttribute(kSoftIcon, "filepath", icon);
            SetElementVisible(kSoftIcon, true);
        } else {
            SetElementVisible(kDefaultIcon, true);
        }
        std::u16string name = net::GetSoftDetail().softname;
        // For example, a 10-character name gets the suffix, while an 11-character name is shown
        // alone.
        if (name.size() <= kShortSoftName) {
            name += m_downloadWording ? U16("纯净安全下载") : U16("纯净安全安装");
        }
        SetElementText(kSoftTitle, name);
        SetElementVisible(kSoftTitle, true);
        // Scene 1 comes last, so its banner and positions win over the source banners set above.
        if (settings.scene == 1) {
            SetElementAttribute(kBanner, "skin", "aladdin_common_install_ui");
            SetElementAttribute(kSoftIcon, "pos", "90,122,150,182");
            SetElementAttribute(kDefaultIcon, "pos", "90,122,150,182");
            SetElementAttribute(kSoftTitle, "pos", "170,135,-88,163");
            SetElementAttribute(static_cast<int>(MainPage::Progress), "pos", "0,220,-0,-4");
        }
    } else if (m_source == 2) {
        // Source 2 keeps the header's other elements and moves only the progress text and bar
        // under its caption.
        SetElementAttribute(kBanner, "skin", "downloader_progressbar");
        SetElementVisible(kSourceTwoCaption, true);
        SetElementText(kSourceTwoCaption, U16("软件正在下载安装...."));
        SetElementAttribute(kProgressText, "pos", "20,51,-20,63");
        SetElementAttribute(kProgressBar, "pos", "20,73,-20,76");
        newLookFrame();
    }
}

// Tray

namespace {

// The tray icon: the program's icon resource 102 (PNG data), apart from
// the pictures so a packet's picture 102 never replaces it.
std::shared_ptr<const platform::Bitmap> TrayPicture() {
    // Decoded once, on first use. A missing resource or a failed decode stays null for the rest of
    // the run.
    static const std::shared_ptr<const platform::Bitmap> picture =
        []() -> std::shared_ptr<const platform::Bitmap> {
        const auto bytes = ui::FindProgramResource("ICO", KDetectorMainDlg::kTrayIconResource);
        if (!bytes) {
            return nullptr;
        }
        auto decoded = platform::DecodeImage(*bytes);
        return decoded ? std::make_shared<const platform::Bitmap>(std::move(*decoded)) : nullptr;
    }();
    return picture;
}

}  // namespace

// Holds only the owner and id, which is enough to name the icon for modify and delete.
// AddTrayIconAgain fills in the rest for an add.
platform::NotifyIconData KDetectorMainDlg::TrayIcon() const {
    platform::NotifyIconData data;
    data.owner = m_trayOwner;
    data.id = kTrayIconId;
    return data;
}

void KDetectorMainDlg::AddTrayIcon() {
    // A non-zero m_trayOwner also tells WM_DESTROY and the destructor that an icon was added.
    m_trayOwner = Hwnd();
    AddTrayIconAgain();
}

// Returns whether the shell accepted the add. The component cases show their balloon only when it
// did.
bool KDetectorMainDlg::AddTrayIconAgain() {
    platform::NotifyIconData data = TrayIcon();
    data.callbackMessage = kMsgTray;
    data.icon = TrayPicture();
    data.tip = m_title + U16("-极速安装包");
    return platform::ShellNotifyIcon(platform::NotifyIconAction::Add, data);
}

void KDetectorMainDlg::ShowBalloon(const std::u16string& text) {
    platform::NotifyIconData data = TrayIcon();
    // The balloon title follows the wording. The 30 ms timeout requests the shortest display the
    // shell allows.
    data.balloon = platform::TrayBalloon{m_downloadWording ? U16("下载") : U16("安装"), text,
                                         platform::BalloonIcon::Info, kBalloonTimeoutMs};
    platform::ShellNotifyIcon(platform::NotifyIconAction::Modify, data);
}

void KDetectorMainDlg::SetTrayState(int32_t state, int32_t number) {
    // The state only rises. For example, after state 4 a late download progress in state 1 is
    // dropped. Equal states pass, so progress within one state still updates.
    if (state < m_trayState) {
        return;
    }
    m_trayState = state;
    m_trayPercent = number;
    const std::u16string tip = TrayTip(state, number, m_source);
    platform::NotifyIconData data = TrayIcon();
    data.tip = tip;
    platform::ShellNotifyIcon(platform::NotifyIconAction::Modify, data);
    // Only the disk-space state also pops a balloon, using the same text as the tip.
    if (state == 7) {
        ShowBalloon(tip);
    }
    // A live toast gets the same number, which is 0 for the end states.
    if (const platform::WindowHandle toast = LiveToast()) {
        platform::PostMessage(toast, kMsgToastProgress, static_cast<platform::WParam>(number));
    }
    Notify(MainWindowEvent::TrayState, state);
}

void KDetectorMainDlg::HideToTray() {
    m_summary.hiddenToTray = true;
    platform::ShowWindow(Hwnd(), platform::SW_HIDE);
}

void KDetectorMainDlg::RestoreFromTray() {
    platform::ShowWindow(Hwnd(), platform::SW_SHOW);
    platform::SetForegroundWindow(Hwnd());
    m_summary.restoredFromTray = true;
}

// Component notifications

void KDetectorMainDlg::SendUiEvent(int32_t value, int32_t kind) {
    // Sends the component number last set by RsValue, which is 0 before any arrives.
    m_report.SendUiEvent(m_title, m_componentNumber, value, kind);
}

void KDetectorMainDlg::OnComponent(int32_t code, platform::LParam value) {
    switch (code) {
        case static_cast<int32_t>(ComponentNotification::RsValue):
            m_componentNumber = static_cast<int32_t>(value);
            break;
        case static_cast<int32_t>(ComponentNotification::ShowToast): {
            // A toast is made only for source 0, only with a factory, and only once, since a later
            // ShowToast sees m_toast set.
            if (m_toast == 0 && m_source == 0 && g_toastFactory != nullptr) {
                m_toast = g_toastFactory({platform::GetActiveWindow(), Hwnd(), m_resourceFolder,
                                          m_componentName, value});
            }
            // Set for every ShowToast, whether or not a toast was made.
            Flags().optimizeFlag = true;
            const ReportContextValues channel = ReportContext::Instance().Values();
            m_report.SetChannel({channel.CidText(), channel.TidText(), channel.KidText(),
                                 ReportContext::Instance().Idex()},
                                channel.did);
            break;
        }
        case static_cast<int32_t>(ComponentNotification::NoToast):
            if (AddTrayIconAgain()) {
                ShowBalloon(m_title + U16("正在安装请勿中断"));
            }
            break;
        // Cancel, timeout after failure and close after failure end the window with 0. Closing
        // while working keeps the install going with a balloon of the last tray percentage. The
        // kinds reported are 1, 2, 3 and 2.
        case static_cast<int32_t>(ToastOutcome::Cancelled):
            SendUiEvent(static_cast<int32_t>(value), 1);
            EndWindow(0);
            break;
        case static_cast<int32_t>(ToastOutcome::ClosedWhileWorking):
            SendUiEvent(static_cast<int32_t>(value), 2);
            if (AddTrayIconAgain()) {
                ShowBalloon(FormatW(u"正在初始化安全组件，已完成%d%%", m_trayPercent));
            }
            break;
        case static_cast<int32_t>(ToastOutcome::TimedOutAfterFailure):
            SendUiEvent(static_cast<int32_t>(value), 3);
            EndWindow(0);
            break;
        case static_cast<int32_t>(ToastOutcome::ClosedAfterFailure):
            SendUiEvent(static_cast<int32_t>(value), 2);
            EndWindow(0);
            break;
        case static_cast<int32_t>(ComponentNotification::Title): {
            // Takes ownership of the string that PostComponentTitle allocated, so it is freed on
            // every path. A null value changes nothing.
            std::unique_ptr<std::u16string> text(reinterpret_cast<std::u16string*>(value));
            if (text) {
                m_componentName = std::move(*text);
            }
            break;
        }
        default:
            break;
    }
}

// User actions

void KDetectorMainDlg::Close() {
    // Scene 2 shows the install logo in the boxes below.
    const bool installLogo = Settings().scene == 2;
    // With a reboot pending, the window ends after the notice whatever the page, without asking.
    if (IsRebootPending()) {
        MessageBoxRequest request = RebootPendingMessage();
        request.installLogo = installLogo;
        Boxes().message(Hwnd(), request);
        EndWindow(0);
        return;
    }
    // The finish and error pages close without confirmation.
    if (m_page == MainPage::Finish || m_page == MainPage::Error) {
        EndWindow(0);
        return;
    }
    const int32_t answer = Boxes().exitConfirm(Hwnd(), installLogo);
    // Bit 0 of the answer means exit. Any answer without it keeps the window and records a
    // declined exit.
    if ((answer & 1) == 0) {
        m_summary.declinedExit = true;
        return;
    }
    m_summary.closedByUser = true;
    // The download in progress aborts.
    m_worker->Cancel();
    EndWindow(0);
}

void KDetectorMainDlg::OnFinishButton() {
    // EndWindow comes first and the reboot notice is shown after it. Here scene 0 shows the logo,
    // where Close uses scene 2.
    EndWindow(0);
    if (IsRebootPending()) {
        MessageBoxRequest request = RebootPendingMessage();
        request.installLogo = Settings().scene == 0;
        Boxes().message(Hwnd(), request);
    }
}

void KDetectorMainDlg::OnErrorButton() {
    // The caption set by the error page picks the action. Any other caption only ends the window,
    // unless the install failed.
    ui::CBkWindow* caption = FindElementById(kErrorButtonText);
    const std::u16string button = caption != nullptr ? caption->Text() : std::u16string();
    const net::Endpoints& endpoints = net::GetEndpoints();
    if (button == U16("查看教程")) {
        ui::OpenWithShell(net::WebsitePageUrl(u"//help/2/2/20200311.shtml"));
    } else if (button == U16("打开网站")) {
        ui::OpenWithShell(endpoints.download_site);
    } else if (m_installFailed == 1) {
        // Members and non-members get different chat links. A readable contact file in the program
        // folder overrides the endpoint link, keeps it when the key is absent, and reads at most
        // 512 characters.
        const bool member = IsSuiteMember();
        std::u16string link = member ? endpoints.vip_chat : endpoints.chat;
        std::string bytes;
        if (platform::ReadWholeFile(ui::ProgramFolder() + u"data\\operation_contact.dat", bytes) ==
            platform::WinError::Success) {
            const IniDocument contact = IniDocument::ParseBytes(bytes, platform::GetAnsiCodePage());
            link = contact.GetString(u"FeedBack", member ? u"VipMarketQQLink" : u"MarketQQLink",
                                     link, kChatLinkChars);
        }
        ui::OpenWithShell(link);
    }
    EndWindow(0);
}

void KDetectorMainDlg::OpenLicence() {
    const std::u16string url =
        net::WebsitePageUrl(u"/privacy/zeph-enduserlicenseandsevice-agreement.html");
    // Nothing more is done when the shell opened the page.
    if (ui::TryOpenWithShell(url)) {
        return;
    }
    // Without a default browser: the one in the program files, as the user.
    StartWithExplorerToken(platform::GetKnownFolder(platform::KnownFolder::ProgramFiles) +
                               u"\\Internet Explorer\\iexplore.exe",
                           url);
}

}  // namespace zeph::screens
