// The installer's main window: the skinned 458 x 314 window of layout 11001
// that runs the install worker on its own thread and shows what it does: the
// download and install progress, the finish page or the failure page with
// its action, a tray icon with tooltips and balloon tips, and the partner
// and source-2 looks. It starts the install itself during initialisation,
// so the start page and its custom area are not on screen in a normal run;
// they work as the install path selection whenever they are shown.
//
// UI thread only. The worker reaches the window only by posted messages
// (main_window_messages.h) and the two events of the install worker.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <random>
#include <string>

#include "app/command_line.h"
#include "app/install_worker.h"
#include "platform/desktop/tray.h"
#include "report/report_objects.h"
#include "screens/install_path.h"
#include "screens/path_edit.h"
#include "ui/host/dialog_view_ex.h"

namespace zeph::screens {

class MainWindowSink;
class KDetectorMainDlg;

// The pages of the lower panel.
enum class MainPage : int {
    Start = 100,
    Progress = 200,
    Finish = 400,
    Error = 500,
};

// What an observer hears of a main window (tests drive the window with it,
// a shell integration may follow it). Called on the UI thread.
enum class MainWindowEvent : std::uint8_t {
    Initialised,  // the worker's initialisation ended and the install started
    FirstPaint,   // the window was painted on the screen for the first time
    PageShown,    // value: the page
    TrayState,    // value: the tray state now shown
    Ending,       // the window is about to be destroyed
};

class IMainWindowObserver {
  public:
    virtual ~IMainWindowObserver() = default;
    virtual void OnMainWindowEvent(KDetectorMainDlg& window, MainWindowEvent event, int value) = 0;
};
// Not owned; nullptr for none.
void SetMainWindowObserver(IMainWindowObserver* observer);

// The component toast as the main window keeps it: a window that reports
// back with kMsgComponent and takes kMsgToastProgress and kMsgToastFailed.
struct ToastRequest {
    platform::WindowHandle parent = 0;      // the active window
    platform::WindowHandle mainWindow = 0;  // where outcomes go
    std::u16string resourceFolder;
    std::u16string componentName;
    intptr_t value = 0;  // the file's speedcomponentpop
};
// Makes and shows the toast; its window, or 0 when there is none. The
// toast destroys itself; the main window destroys a toast still open when
// it goes.
using ToastFactory = platform::WindowHandle (*)(const ToastRequest& request);
void SetToastFactory(ToastFactory factory);

class KDetectorMainDlg : public ui::CBkDialogViewEx {
  public:
    static constexpr int kLayout = 11001;

    KDetectorMainDlg(int32_t cid, int32_t tid, int32_t kid, std::u16string resourceFolder);
    // Waits for the worker (600 s once the install started, else 1 s),
    // sends the window summary, destroys the toast.
    ~KDetectorMainDlg() override;

    // Creates and initialises the window and runs it modally: 2 when the
    // worker ended it, else 0.
    platform::LResult Run();

    // The window as it is now (observers and tests).
    MainPage Page() const { return m_page; }
    const std::u16string& Title() const { return m_title; }
    int32_t TrayState() const { return m_trayState; }
    int32_t ErrorRow() const { return m_errorRow; }
    int32_t InstallFill() const { return m_installFill; }
    int32_t ActionFlags() const { return m_actionFlags; }
    PathEdit& Edit() { return m_edit; }
    const CustomArea& Area() const { return m_area; }
    ZEdozureRare::MainWindowSummary Summary() const { return m_summary; }
    const std::u16string& InstallFolder() const { return m_installFolder; }

    // The failure page with the message and button of `row` (0 to 4).
    void ShowErrorPage(int32_t row);
    // The custom area, as its toggle, browse and restore act (also for
    // tests that show the start page).
    void ToggleCustomArea();
    void Browse();
    void RestoreDefaultFolder();
    // The edit's text changed: check it and show the result.
    void CheckTypedFolder();

    // Timer ids and periods.
    static constexpr std::uintptr_t kTimerInstallFill = 1;
    static constexpr std::uintptr_t kTimerBanner = 2;
    static constexpr std::uintptr_t kTimerAutoHide = 3;
    static constexpr unsigned kInstallFillPeriodMs = 150;
    static constexpr unsigned kBannerPeriodMs = 5000;
    // The tray icon's id and the window's grown size in the looks.
    static constexpr std::uint32_t kTrayIconId = 2;
    static constexpr int kTrayIconResource = 102;
    static constexpr int kLookGrowWidth = 144;
    static constexpr int kLookGrowHeight = 88;
    // The drop shadow's width, as the skin "dlg_shadow" is drawn.
    static constexpr int kShadowSize = 4;

  protected:
    std::optional<platform::LResult> OnScreenMessage(std::uint32_t message, platform::WParam wParam,
                                                     platform::LParam lParam) override;
    void OnElementNotify(const ui::ElementNotify& notify) override;
    void OnPainted() override;

  private:
    // Initialisation; false when the window ends at once.
    bool Initialise();
    void ReadInstallConfig();
    void StartInstall();
    void ShowPage(MainPage page);
    void Notify(MainWindowEvent event, int value);

    // Worker messages.
    void OnProgress(int32_t percent);
    void OnInstallStarted();
    void OnInstallFillTick();
    void OnFinished();
    void OnDownloadFailed(int32_t code);
    void OnInstallFailed();
    void ApplyLook();
    void OnComponent(int32_t code, platform::LParam value);
    void OnBannerTick();
    void OnAutoHide();

    // User actions.
    void Close();
    void HideToTray();
    void RestoreFromTray();
    void OnFinishButton();
    void OnErrorButton();
    void OpenLicence();
    void EndWindow(platform::LResult result);

    // Tray.
    platform::NotifyIconData TrayIcon() const;
    void AddTrayIcon();
    bool AddTrayIconAgain();
    void SetTrayState(int32_t state, int32_t number);
    void ShowBalloon(const std::u16string& text);
    // The toast, while its window lives.
    platform::WindowHandle LiveToast() const;
    void SendUiEvent(int32_t value, int32_t kind);

    // Texts that depend on the wording.
    std::u16string Progressing(int32_t percent, bool installing) const;

    int32_t m_cid;
    int32_t m_tid;
    int32_t m_kid;
    std::u16string m_resourceFolder;
    std::u16string m_title;
    std::u16string m_defaultFolder;
    std::u16string m_installFolder;
    int32_t m_source = 0;
    int32_t m_imageCount = 1;
    int32_t m_autoHide = 0;
    int32_t m_hideDelay = 0;
    bool m_downloadWording = false;
    uint32_t m_bannerIndex = 0;
    int32_t m_installFill = 0;
    std::minstd_rand m_random;
    int32_t m_trayState = 0;
    int32_t m_trayPercent = 0;
    int32_t m_componentNumber = 0;
    std::u16string m_componentName;
    int32_t m_installFailed = 0;
    int32_t m_actionFlags = 0;
    int32_t m_errorRow = -1;
    bool m_errorShown = false;
    MainPage m_page = MainPage::Start;
    ZEdozureRare::MainWindowSummary m_summary;
    ZEdozureRare::ZEdozureRareReport m_report;
    platform::WindowHandle m_toast = 0;
    platform::WindowHandle m_trayOwner = 0;  // the icon's owner while it is there

    PathEdit m_edit;
    CustomArea m_area;
    std::shared_ptr<MainWindowSink> m_sink;
    std::unique_ptr<InstallWorker> m_worker;
    bool m_created = false;
    bool m_painted = false;
};

}  // namespace zeph::screens
