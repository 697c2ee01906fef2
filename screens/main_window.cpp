// The main window's life: construction, initialisation with the worker's
// start, the message map and the clicks, and the destruction that waits for
// the worker and sends the window summary. Pages, looks and the tray are in
// main_window_pages.cpp.
#include "screens/main_window.h"

#include <atomic>
#include <cstdlib>
#include <mutex>

#include "app/installer.h"
#include "base/ini.h"
#include "base/install_settings.h"
#include "base/strings.h"
#include "platform/desktop/tray.h"
#include "platform/machine/files.h"
#include "platform/machine/system_info.h"
#include "platform/windows/timer.h"
#include "platform/windows/ui_thread.h"
#include "platform/windows/window.h"
#include "screens/basic_boxes.h"
#include "screens/main_window_messages.h"

namespace zeph::screens {

namespace {

// The single observer that Notify reports to. While it is null, events go nowhere.
// SetMainWindowObserver replaces it without taking ownership.
IMainWindowObserver* g_observer = nullptr;

// What the worker's destruction waits for, by whether the packages were
// being launched.
constexpr std::chrono::milliseconds kWaitInstalling{600000};
constexpr std::chrono::milliseconds kWaitOtherwise{1000};

// The custom area's panel in page 100 holds the edit; the elements of the
// install button, pages and finish/error buttons.
constexpr int kFinishButton = 401;
constexpr int kErrorButton = 501;
constexpr int kCloseButton = 1;
constexpr int kMinimizeButton = 2;

}  // namespace

void SetMainWindowObserver(IMainWindowObserver* observer) {
    g_observer = observer;
}

// The worker's sink: everything becomes a message posted to the window.
// Called on the worker's thread; the title is read by the UI thread after
// the worker said its initialisation ended.
class MainWindowSink : public IInstallSink {
  public:
    // Holds only the window's handle. Both the window and the worker are handed the same shared
    // pointer to this sink.
    explicit MainWindowSink(platform::WindowHandle hwnd) : m_hwnd(hwnd) {}

    std::u16string Title() {
        std::lock_guard lock(m_lock);
        return m_title;
    }
    // Read by the destructor to choose how long to wait for the worker. It is atomic because the
    // worker's thread sets it.
    bool InstallStarted() const { return m_installStarted.load(); }

    // Only stores the title under the lock and posts nothing. Initialise reads it through Title
    // after WaitInitDone.
    void OnInitDone(const std::u16string& title) override {
        std::lock_guard lock(m_lock);
        m_title = title;
    }
    // Download failures go to OnDownloadFailed, which turns code 261 into the disk-space row.
    // Every other kind goes to OnInstallFailed, which does not use the code.
    void OnFailed(FailureKind kind, int32_t code) override {
        Post(kind == FailureKind::Download ? kMsgDownloadFailed : kMsgInstallFailed,
             static_cast<platform::WParam>(code));
    }
    // The message starts the simulated install fill on the UI thread. The flag then makes the
    // destructor wait up to 600 s instead of 1 s.
    void OnInstallStarted() override {
        Post(kMsgInstallStarted);
        m_installStarted = true;
    }
    void OnFinished() override { Post(kMsgFinished); }
    // Whatever end and code the worker reports, the window's modal loop ends with 2.
    void OnEnded(InstallEnd, int32_t) override { Post(kMsgWorkerEnd); }

    void PostWindowMessage(net::WindowHandle window, uint32_t message, uintptr_t wParam,
                           intptr_t lParam) override {
        platform::PostMessage(window, message, wParam, lParam);
    }
    void PostComponentNotification(ComponentNotification code, intptr_t value) override {
        Post(kMsgComponent, static_cast<platform::WParam>(code), value);
    }
    void PostComponentTitle(std::u16string title) override {
        // The window takes the text over and frees it.
        auto* text = new std::u16string(std::move(title));
        // If the post fails, the window never receives the pointer, so the string is freed here.
        // Otherwise the Title case of OnComponent owns and frees it.
        if (!platform::PostMessage(m_hwnd, kMsgComponent,
                                   static_cast<platform::WParam>(ComponentNotification::Title),
                                   reinterpret_cast<platform::LParam>(text))) {
            delete text;
        }
    }
    int32_t ShowRecommendPopup(const std::u16string& picturePath,
                               const std::u16string& buttonText) override {
        // The result stays kTimedOut when no recommend popup box is registered.
        int32_t answer = kTimedOut;
        // Modal on the UI thread, which keeps its windows going meanwhile.
        platform::RunOnUiThread([&] {
            if (Boxes().recommendPopup) {
                answer = Boxes().recommendPopup(picturePath, buttonText);
            }
        });
        return answer;
    }

  private:
    void Post(std::uint32_t message, platform::WParam wParam = 0, platform::LParam lParam = 0) {
        platform::PostMessage(m_hwnd, message, wParam, lParam);
    }

    platform::WindowHandle m_hwnd;
    std::mutex m_lock;
    std::u16string m_title;
    std::atomic<bool> m_installStarted{false};
};

// Only stores the ids and the folder and sets up the frame. No window exists until Run calls
// Create, so the sink, worker, tray icon and edit are all made in Initialise.
KDetectorMainDlg::KDetectorMainDlg(int32_t cid, int32_t tid, int32_t kid,
                                   std::u16string resourceFolder)
    : ui::CBkDialogViewEx(kLayout),
      m_cid(cid),
      m_tid(tid),
      m_kid(kid),
      m_resourceFolder(std::move(resourceFolder)),
      m_title(kDefaultTitle) {
    // A soft shadow and the cut-corner line keep the white lower panel from
    // melting into a white desktop.
    EnableShadow(kShadowSize);
    SetBorderLine(ui::BorderLine::CutCorners);
}

// Observers hear Ending first, while the worker and sink still exist. The worker is then finished
// with the wait chosen from the sink's flag, and only after that are the summary, toast and icon
// handled.
KDetectorMainDlg::~KDetectorMainDlg() {
    Notify(MainWindowEvent::Ending, 0);
    if (m_worker) {
        m_worker->Finish(m_sink->InstallStarted() ? kWaitInstalling : kWaitOtherwise);
    }
    // The summary is sent only when Create succeeded. It is sent even when Initialise then failed.
    if (m_created) {
        MakeMainWindowSummaryReport(m_summary).Send();
    }
    // LiveToast gives 0 once the toast has destroyed itself, so only a toast window that is still
    // open is destroyed here.
    if (LiveToast() != 0) {
        platform::DestroyWindow(m_toast);
    }
    // WM_DESTROY normally removes the icon and zeroes m_trayOwner. This removes an icon that is
    // still registered when the object goes.
    if (m_trayOwner != 0) {
        platform::ShellNotifyIcon(platform::NotifyIconAction::Delete, TrayIcon());
    }
}

// Returns 0 without any message loop when Create or Initialise fails. Otherwise it returns the
// value passed to EndWindow: 2 from kMsgWorkerEnd, and 0 from the user's closes and the toast
// outcomes.
platform::LResult KDetectorMainDlg::Run() {
    if (Create() == 0) {
        return 0;
    }
    m_created = true;
    // A failed Initialise destroys the window created above. m_created is already true at this
    // point.
    if (!Initialise()) {
        platform::DestroyWindow(Hwnd());
        return 0;
    }
    return DoModal();
}

void KDetectorMainDlg::Notify(MainWindowEvent event, int value) {
    if (g_observer != nullptr) {
        g_observer->OnMainWindowEvent(*this, event, value);
    }
}

void KDetectorMainDlg::ReadInstallConfig() {
    std::string bytes;
    if (platform::ReadWholeFile(m_resourceFolder + u"\\installconfig.ini", bytes) !=
        platform::WinError::Success) {
        // Without the file nothing hides by itself.
        return;
    }
    // Keys missing from the install section give 1 image (no rotation), no auto hide and a 2 s
    // delay. An unreadable file leaves the member defaults, where the delay is 0.
    const IniDocument ini = IniDocument::ParseBytes(bytes, platform::GetAnsiCodePage());
    m_imageCount = ini.GetInt(u"install", u"imagecounts", 1);
    m_autoHide = ini.GetInt(u"install", u"autoclose", 0);
    m_hideDelay = ini.GetInt(u"install", u"delaytime", 2);
}

// The order matters. Settings and config come first, then the silent-run exit, then the worker is
// started and awaited, and its title is taken. Only after that come the window text, tray, edit
// and install start that use the title.
bool KDetectorMainDlg::Initialise() {
    const InstallSettings& settings = Settings();
    m_source = settings.source;
    ReadInstallConfig();
    // A silent run with a pending reboot ends before any sink or worker exists, so the destructor
    // has no worker to finish.
    if (RunOnceRebootPending() && settings.silent) {
        return false;
    }
    m_downloadWording = SpeaksOfDownloading();
    // The sink needs Hwnd(), so it can only be made after Create. The worker's setup still carries
    // the default title, because the sink's title replaces m_title only after WaitInitDone.
    m_sink = std::make_shared<MainWindowSink>(Hwnd());
    m_worker = std::make_unique<InstallWorker>(
        m_sink, InstallWorker::Setup{.ids = {.cid = m_cid, .tid = m_tid, .kid = m_kid},
                                     .revealOnly = m_downloadWording,
                                     .progressWindow = Hwnd(),
                                     .title = m_title});
    m_worker->Start();
    // The window stays empty until the driver has its configuration.
    m_worker->WaitInitDone();
    m_title = m_sink->Title();

    // The default title gets the longer suffix that includes the download word. Any other title
    // gets only the short suffix.
    platform::SetWindowText(
        Hwnd(), m_title + (m_title == kDefaultTitle ? U16("下载-极速安装包") : U16("-极速安装包")));
    AddTrayIcon();
    // Silent runs post kMsgStartInstall even though StartInstall is also called below. Whichever
    // runs second returns at once when the edit held text, because m_installFolder is then
    // non-empty.
    if (settings.silent) {
        platform::PostMessage(Hwnd(), kMsgStartInstall);
    }
    // Rotation needs two or more images. OnBannerTick cycles the index from 0 to m_imageCount - 1.
    if (m_imageCount > 1) {
        platform::SetTimer(Hwnd(), kTimerBanner, kBannerPeriodMs);
    }
    m_defaultFolder = DefaultInstallFolder();
    // The real edit control is placed over element 106 using that element's rect, with the
    // 150-character limit. Without the element, the edit is never created or filled.
    if (ui::CBkWindow* slot = FindElementById(path_ids::kPathEdit)) {
        m_edit.Create(Hwnd(), path_ids::kPathEdit, slot->GetRect(), kPathEditLimit);
        m_edit.SetText(m_defaultFolder);
        Header().SyncRealWindow();
    }
    StartInstall();
    ShowBalloon(m_title + (m_downloadWording ? U16("正在下载请勿中断") : U16("正在安装请勿中断")));
    if (m_source != 0) {
        platform::PostMessage(Hwnd(), kMsgApplyLook);
    }
    Notify(MainWindowEvent::Initialised, 0);
    return true;
}

void KDetectorMainDlg::StartInstall() {
    if (!m_installFolder.empty()) {
        // Silent runs ask twice; the second would only flip the page back.
        return;
    }
    // Only non-silent runs are counted as started by the user.
    if (!Settings().silent) {
        m_summary.startedByUser = true;
    }
    // At most kPathReadLimit (260) characters are read, which is more than the edit's limit of
    // 150.
    m_installFolder = m_edit.TextUpTo(kPathReadLimit);
    m_worker->BeginInstall(m_installFolder);
    ShowPage(MainPage::Progress);
    // Collapse returns false and changes nothing when the area is not expanded.
    m_area.Collapse(Hwnd(), *this);
    // Only autoclose=1 arms the hide timer. For example, a delaytime of 2 gives 2000 ms before
    // OnAutoHide runs.
    if (m_autoHide == 1) {
        platform::SetTimer(Hwnd(), kTimerAutoHide, static_cast<unsigned>(m_hideDelay) * 1000);
    }
}

// The MainPage values are the element ids of the four page panels. Each panel is set visible or
// hidden directly, so exactly one of them stays visible.
void KDetectorMainDlg::ShowPage(MainPage page) {
    for (MainPage p : {MainPage::Start, MainPage::Progress, MainPage::Finish, MainPage::Error}) {
        SetElementVisible(static_cast<int>(p), p == page);
    }
    m_page = page;
    Notify(MainWindowEvent::PageShown, static_cast<int>(page));
}

void KDetectorMainDlg::OnPainted() {
    ui::CBkDialogViewEx::OnPainted();
    // The base class paints first. FirstPaint goes out once, on the first paint only.
    if (!m_painted) {
        m_painted = true;
        Notify(MainWindowEvent::FirstPaint, 0);
    }
}

void KDetectorMainDlg::EndWindow(platform::LResult result) {
    EndModalLoop(result);
}

// Returns a result for each message handled here and nullopt to leave the message to the base
// class. That includes WM_SYSCOMMAND other than close, and WM_DESTROY after the icon is removed.
std::optional<platform::LResult> KDetectorMainDlg::OnScreenMessage(std::uint32_t message,
                                                                   platform::WParam wParam,
                                                                   platform::LParam lParam) {
    switch (message) {
        case kMsgProgress:
            OnProgress(static_cast<int32_t>(wParam));
            return 0;
        case kMsgTray:
            // Only left or right button presses on this program's icon restore the window. Other
            // mouse messages are ignored.
            if (wParam == kTrayIconId &&
                (lParam == platform::WM_LBUTTONDOWN || lParam == platform::WM_RBUTTONDOWN)) {
                RestoreFromTray();
            }
            return 0;
        case kMsgWorkerEnd:
            // 2 becomes Run's result. It is the only non-zero value the window ends with.
            EndWindow(2);
            return 0;
        case kMsgDownloadFailed:
            OnDownloadFailed(static_cast<int32_t>(wParam));
            return 0;
        // The check result travels as wParam. ShowFolderError ignores values outside 0 to 5.
        case kMsgFolderError:
            ShowFolderError(*this, static_cast<int32_t>(wParam));
            return 0;
        case kMsgInstallStarted:
            OnInstallStarted();
            return 0;
        case kMsgFinished:
            OnFinished();
            return 0;
        case kMsgInstallFailed:
            OnInstallFailed();
            return 0;
        case kMsgStartInstall:
            StartInstall();
            return 0;
        case kMsgApplyLook:
            ApplyLook();
            return 0;
        case kMsgComponent:
            OnComponent(static_cast<int32_t>(wParam), lParam);
            return 0;
        case platform::WM_TIMER:
            if (wParam == kTimerInstallFill) {
                OnInstallFillTick();
            } else if (wParam == kTimerBanner) {
                OnBannerTick();
            } else if (wParam == kTimerAutoHide) {
                OnAutoHide();
            }
            return 0;
        case platform::WM_GETMINMAXINFO: {
            // The layer's size is the smallest look: the custom area and the
            // partner looks grow the window beyond it.
            auto& info = *reinterpret_cast<platform::MinMaxInfo*>(lParam);
            ui::ApplyLayerSizeLimits(Layer(), info);
            // For example, a 458 x 314 layer gives a largest size of 602 x 452: 144 and 88 for the
            // looks, plus the custom area's 50.
            const platform::Point most{Layer().width + kLookGrowWidth,
                                       Layer().height + kLookGrowHeight + CustomArea::kAreaHeight};
            info.maxSize = most;
            info.maxTrackSize = most;
            return 0;
        }
        case platform::WM_SYSCOMMAND:
            // The low four bits of a system command are masked off before it is compared with
            // SC_CLOSE.
            if ((wParam & 0xFFF0) == platform::SC_CLOSE) {
                Close();
                return 0;
            }
            return std::nullopt;
        case platform::WM_CLOSE:
            Close();
            return 0;
        case platform::WM_DESTROY:
            // The icon lives as long as the window.
            if (m_trayOwner != 0) {
                platform::ShellNotifyIcon(platform::NotifyIconAction::Delete, TrayIcon());
                m_trayOwner = 0;
            }
            return std::nullopt;
        // Only change notifications from the path edit are handled here. Other commands go to the
        // base class.
        case platform::WM_COMMAND:
            if (platform::LoWord(wParam) == path_ids::kPathEdit &&
                platform::HiWord(wParam) == kEditChange) {
                CheckTypedFolder();
                return 0;
            }
            return std::nullopt;
        default:
            return std::nullopt;
    }
}

// Only command notifications act. Ids not listed below are ignored.
void KDetectorMainDlg::OnElementNotify(const ui::ElementNotify& notify) {
    if (notify.code != ui::kNotifyCommand) {
        return;
    }
    switch (static_cast<int>(notify.itemId)) {
        case kCloseButton:
            Close();
            break;
        case kMinimizeButton:
            HideToTray();
            break;
        case path_ids::kInstallButton:
            StartInstall();
            break;
        case path_ids::kToggle:
            ToggleCustomArea();
            break;
        case path_ids::kBrowse:
            Browse();
            break;
        case path_ids::kRestore:
            RestoreDefaultFolder();
            break;
        case path_ids::kLicence:
            OpenLicence();
            break;
        case kFinishButton:
            OnFinishButton();
            break;
        case kErrorButton:
            OnErrorButton();
            break;
        default:
            break;
    }
}

// Only a successful expand is recorded, as bit 1 of m_actionFlags. The summary gets a copy of all
// bits each time. Collapsing records nothing.
void KDetectorMainDlg::ToggleCustomArea() {
    if (m_area.Expanded()) {
        m_area.Collapse(Hwnd(), *this);
    } else if (m_area.Expand(Hwnd(), *this)) {
        m_actionFlags |= 1;
        m_summary.actionFlags = m_actionFlags;
    }
}

void KDetectorMainDlg::Browse() {
    // An empty result means no folder was picked, and the edit keeps its text.
    const auto picked = Boxes().browseFolder(Hwnd());
    if (!picked) {
        return;
    }
    m_edit.SetText(FolderFromBrowser(*picked));
    // The picked folder is checked at once and the result is posted, so ShowFolderError runs from
    // the message loop after this handler.
    platform::PostMessage(Hwnd(), kMsgFolderError,
                          static_cast<platform::WParam>(ToInt(CheckFolder(m_edit.Text()))));
    // Bit 2 marks use of the browser. It is set only when a folder was picked.
    m_actionFlags |= 2;
    m_summary.actionFlags = m_actionFlags;
}

void KDetectorMainDlg::CheckTypedFolder() {
    // Runs on every change of the edit's text, so each edit runs CheckFolder, including its drive
    // and free-space tests, and posts a new result.
    platform::PostMessage(
        Hwnd(), kMsgFolderError,
        static_cast<platform::WParam>(ToInt(CheckFolder(m_edit.TextUpTo(kPathReadLimit)))));
}

// The default folder is taken as valid without running CheckFolder. The error line is hidden and
// the install button enabled straight away.
void KDetectorMainDlg::RestoreDefaultFolder() {
    m_edit.SetText(m_defaultFolder);
    ShowFolderError(*this, ToInt(FolderCheck::Ok));
}

}  // namespace zeph::screens
