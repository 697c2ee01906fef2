// The install driver: one run of the installer for one channel. It loads
// the channel's install configuration, selects the tryno, and then phase by
// phase checks whether installing is allowed, downloads every package file,
// verifies their digests, launches them and starts the programs of the run
// list. Every phase is logged and reported.
//
// KMain has no window: it lives on the main window's worker thread, which
// calls its operations (Init, the phases, Uninit) in order. Progress goes to
// the download callback; the window's notifications and the recommendation
// pop-up are reached through the interfaces below. One thread at a time.
#pragma once

#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "report/report_objects.h"
#include "rules/install_config.h"

namespace zeph {

namespace net {
class IDownloadCallback;
}

// The window messages the driver's run produces.
inline constexpr uint32_t kProgressMessage = 1127;   // percentage, speed (download callback)
inline constexpr uint32_t kComponentMessage = 1142;  // notification code, value

// Codes of message 1142 that the download phase posts.
enum class ComponentNotification : int32_t {
    RsValue = 1000,    // value: the file's "rs" switch
    ShowToast = 1001,  // value: the file's speedcomponentpop (at least 1)
    NoToast = 1002,    // the file's speedcomponentpop is below 1
    Title = 1007,      // the file's title (PostComponentTitle)
};

// The main window as the driver posts to it (message 1142).
class IDriverWindow {
  public:
    virtual ~IDriverWindow() = default;
    virtual void PostComponentNotification(ComponentNotification code, intptr_t value) = 0;
    // Code 1007; the window owns the text from here on.
    virtual void PostComponentTitle(std::u16string title) = 0;
};

// The recommendation pop-up, shown modally before a package that asks for
// it is launched.
class IRecommendPopup {
  public:
    enum Answer : int32_t { kAccepted = 1, kClosed = 2, kTimedOut = 3 };
    virtual ~IRecommendPopup() = default;
    // `picturePath`: the background picture (Windows form); `buttonText`:
    // the button's caption, empty for the layout's own.
    virtual int32_t ShowRecommendPopup(const std::u16string& picturePath,
                                       const std::u16string& buttonText) = 0;
};

class IKDetector {
  public:
    virtual int32_t Init(int32_t companyId, int32_t trynoId) = 0;
    virtual int32_t Uninit() = 0;
    virtual bool CheckItem(int32_t itemId) = 0;
    virtual int32_t RunDetector(int32_t nAction) = 0;
    virtual ~IKDetector() = default;
};

// Result codes of the driver; codes of the rules, the downloads and the
// launcher pass through unchanged.
enum class DriverResult : int32_t {
    Ok = 0,
    EmptyUrlOrPath = 54,
    TrynoNotFound = 150,
    ConditionFails = 200,
    NoTrynoForCheck = 206,
    NoCheckItem = 207,
    Md5Mismatch = 251,
    PathNotExpanded = 252,
    InvalidFile = 253,
    NoTrynoForDownload = 254,
    NoDriveWithRoom = 261,
    DownloadExcluded = 262,
    LoadExcluded = 263,
    Md5Excluded = 264,
    Md5MismatchAtLoad = 305,
    NoTrynoForLoad = 306,
};

constexpr int32_t ToInt(DriverResult r) {
    return static_cast<int32_t>(r);
}

// The driver's step reports (table 7988), with the numbers the telemetry
// store knows them by.
enum class InstallStep : int32_t {
    Started = 0,           // Init: the channel values were captured
    InitEnded = 11,        // Init's result
    CheckStarted = 20,     // the tryno's condition
    CheckEnded = 21,       // its result
    DownloadStarted = 30,  //
    FileDownloaded = 31,   // once per file: downloaded, present or why not
    VerifyStarted = 40,    //
    FileVerified = 41,     // once per file: the digest check
    LoadStarted = 50,      //
    FileLoaded = 51,       // once per file: launched or why not
    CheckItemStarted = 60,
    CheckItemEnded = 61,
};

// The download phase's condition report (table 4680, code 40): a time-out
// retried on the resumable downloader after the network probe answered, and
// a file that finally failed.
inline constexpr int32_t kDownloadConditionCode = 40;
enum class DownloadCondition : int32_t {
    SlowHostRetry = 1,
    Failed = 2,
};

// The short status report (table 5847) around the recommendation pop-up.
inline constexpr int32_t kRecommendPopupStatus = 1;

// The phases RunDetector runs, by bit.
enum DetectorAction : int32_t {
    kActionDownload = 1,
    kActionVerify = 2,
    kActionLoad = 4,
    kActionRunAfterInstall = 8,
};

// Free space a package's drive needs, in MiB.
inline constexpr uint64_t kPackageDriveMinFreeMb = 1024;
// Free space the software-manager download needs, in MiB.
inline constexpr uint64_t kSoftwareDriveMinFreeMb = 260;

// The package-path memo: HKEY_CLASSES_ROOT key and the value name of file
// `index` (1-based) of a channel. The driver opens the key, never creates it.
std::u16string PackagePathMemoName(int32_t companyId, int32_t trynoId, int32_t index);
std::optional<std::u16string> ReadPackagePathMemo(int32_t companyId, int32_t trynoId,
                                                  int32_t index);
bool WritePackagePathMemo(int32_t companyId, int32_t trynoId, int32_t index,
                          const std::u16string& path);

class KMain : public IKDetector {
  public:
    explicit KMain(int32_t kid);
    ~KMain() override;
    KMain(const KMain&) = delete;
    KMain& operator=(const KMain&) = delete;

    // Starts the logger, loads the configuration and matches the tryno; on
    // failure Uninit has run. Sends step 11 with the result.
    int32_t Init(int32_t companyId, int32_t trynoId) override;
    // Waits for the launch-provenance task (bounded by its one request's
    // limit), stops the logger and forgets the channel.
    int32_t Uninit() override;
    // Reports steps 60 and 61 (207): the configuration offers no lookup by id.
    bool CheckItem(int32_t itemId) override;
    // Runs the phases of the bits of nAction (1 download, 2 verify, 4 load,
    // 8 run list) in that order, stopping at the first non-zero result.
    int32_t RunDetector(int32_t nAction) override;

    int32_t CheckEnvironmentAndDownload();
    // pass 0: the first download; pass 1: after the recommendation pop-up
    // was accepted (with a non-zero scene only files with delaydownload 1).
    int32_t DownloadPackages(int32_t pass);
    int32_t VerifyPackages();
    int32_t LoadPackages();
    int32_t RunAfterInstall();
    // What the software-manager path does with the verified file.
    enum class SoftwareAction : uint8_t { Start, Reveal };
    // The software-manager path: one catalogue entry downloaded and started
    // (or shown in the file manager).
    int32_t DownloadSoftware(const std::u16string& fileName, const std::u16string& url,
                             const std::u16string& md5, SoftwareAction action);

    // Set by the window before Init; none of them is owned.
    void SetDownloadCallback(net::IDownloadCallback* callback) { m_downloadCallback = callback; }
    void SetWindow(IDriverWindow* window) { m_window = window; }
    void SetRecommendPopup(IRecommendPopup* popup) { m_recommendPopup = popup; }
    // Stored only.
    void SetInstallFolder(std::u16string folder) { m_installFolder = std::move(folder); }

    const std::u16string& SoftName() const { return m_softName; }
    int32_t AbBucket() const { return m_abBucket; }
    int32_t CompanyId() const { return m_companyId; }
    int32_t TrynoId() const { return m_trynoId; }
    KTrynoNode* Tryno() const { return m_tryno; }
    KInstallConfigMgr& Config() { return m_config; }
    const std::set<std::u16string>& CleanupFolders() const { return m_cleanupFolders; }
    ZEdozureRare::ZEdozureRareReport& Report() { return m_report; }

  private:
    int32_t InitChannel(int32_t companyId, int32_t trynoId);
    int32_t MatchChannelConfig();
    int32_t CheckInstallCondition();
    // One file: the plain download, and after a time-out that the network
    // probe calls a slow host, the resumable download. `curlResult` gets
    // the download's auxiliary number.
    int32_t DownloadSinglePacket(const std::u16string& url, const std::u16string& path,
                                 int32_t index, int32_t sd, int32_t timeoutSeconds,
                                 int& curlResult);
    void PostSpeedNotifications(const KDlFileNode& file);
    // False when the file is to be skipped (the picture did not come, or
    // the user did not accept).
    bool RecommendationAccepted();
    std::u16string PackagePath(int32_t index, KDlFileNode& file) const;
    // A package file whose digest is wrong: deleted (at the next restart
    // when busy) and never started by the run list of this run.
    void RejectPackageFile(const std::u16string& path);
    bool IsRejectedPackageFile(const std::u16string& path) const;
    void StartBackgroundTask();
    void StopBackgroundTask();
    void SendStep(InstallStep step, int32_t result, int32_t small = 0, int32_t medium = 0,
                  const std::u16string& text = {});

    ZEdozureRare::ZEdozureRareReport m_report;
    int32_t m_companyId = -1;
    int32_t m_trynoId = -1;
    int32_t m_kid;
    int32_t m_abBucket = 0;
    KInstallConfigMgr m_config;
    KTrynoNode* m_tryno = nullptr;  // owned by m_config
    std::thread m_backgroundTask;
    std::shared_ptr<std::atomic<bool>> m_backgroundDone;
    net::IDownloadCallback* m_downloadCallback = nullptr;  // not owned
    std::u16string m_installFolder;
    IDriverWindow* m_window = nullptr;            // not owned
    IRecommendPopup* m_recommendPopup = nullptr;  // not owned
    std::u16string m_softName;
    std::set<std::u16string> m_cleanupFolders;
    std::set<std::u16string> m_rejectedFiles;  // lower-case paths
    // Package files still running when they were to be deleted: tried again
    // when the driver ends, else the restart deletes them.
    std::vector<std::u16string> m_busyFiles;
};

}  // namespace zeph
