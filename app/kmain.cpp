// The install driver's life: construction, Init and its channel matching,
// Uninit, the phase dispatcher, the launch-provenance task, and the
// destruction that removes the package folders made on other drives.
#include "app/kmain.h"

#include <cstdlib>
#include <ctime>

#include "app/logger.h"
#include "app/work_folder.h"
#include "base/format.h"
#include "base/log.h"
#include "base/strings.h"
#include "platform/machine/drives.h"
#include "platform/machine/files.h"
#include "platform/machine/registry.h"
#include "report/dump_mgr.h"
#include "report/report_context.h"
#include "rules/config_text.h"
#include "rules/registry_places.h"
#include "rules/variables.h"

namespace zeph {
namespace {

// Free bytes divided by this give MiB: 2 GiB free gives 2048, which passes the 1024 MiB minimum.
constexpr uint64_t kMb = uint64_t{1} << 20;

// A drive root ("C:\") that may hold packages: fixed, with room.
bool IsSuitablePackageDrive(const std::u16string& root) {
    // Only fixed drives qualify, whatever their room; a free-space query that fails counts as too
    // little room.
    if (platform::GetDriveType(root) != platform::DriveType::Fixed) {
        return false;
    }
    platform::DiskFreeSpace space;
    return platform::GetDiskFreeSpace(root, space) == platform::WinError::Success &&
           space.totalFreeBytes / kMb >= kPackageDriveMinFreeMb;
}

}  // namespace

// Company 5, tryno 7 and index 1 give "PacketPath_5_7_1".
std::u16string PackagePathMemoName(int32_t companyId, int32_t trynoId, int32_t index) {
    return FormatW(u"PacketPath_%d_%d_%d", companyId, trynoId, index);
}

std::optional<std::u16string> ReadPackagePathMemo(int32_t companyId, int32_t trynoId,
                                                  int32_t index) {
    platform::RegKey key;
    if (platform::RegKey::Open(platform::Hive::ClassesRoot, kDeviceIdKey, platform::RegAccess::Read,
                               platform::RegView::Default, key) != platform::WinError::Success) {
        return std::nullopt;
    }
    auto value = key.ReadString(PackagePathMemoName(companyId, trynoId, index));
    // An empty stored string counts as absent, so callers only ever see nullopt or a non-empty
    // path.
    if (value && value->empty()) {
        return std::nullopt;
    }
    return value;
}

bool WritePackagePathMemo(int32_t companyId, int32_t trynoId, int32_t index,
                          const std::u16string& path) {
    // Opened, never created: the self-update check creates the key.
    platform::RegKey key;
    if (platform::RegKey::Open(platform::Hive::ClassesRoot, kDeviceIdKey,
                               platform::RegAccess::Write, platform::RegView::Default,
                               key) != platform::WinError::Success) {
        return false;
    }
    return key.SetString(PackagePathMemoName(companyId, trynoId, index), path) ==
           platform::WinError::Success;
}

KMain::KMain(int32_t kid) : m_kid(kid) {}

KMain::~KMain() {
    // The background task is joined first; then the still-busy files get one more delete, and the
    // kinsttemp folders recorded by MatchChannelConfig are removed.
    StopBackgroundTask();
    for (const auto& path : m_busyFiles) {
        platform::DeleteFile(path);
    }
    for (const auto& folder : m_cleanupFolders) {
        CleanWorkFolder(folder);
    }
}

void KMain::SendStep(InstallStep step, int32_t result, int32_t small, int32_t medium,
                     const std::u16string& text) {
    m_report.SendStep(static_cast<int32_t>(step), result, small, medium, text);
}

int32_t KMain::Init(int32_t companyId, int32_t trynoId) {
    // Reseeded on each Init; the bucket, from 1 to 100, is drawn before matching because
    // IsEligible reads it there.
    std::srand(static_cast<unsigned>(std::time(nullptr)));
    m_abBucket = std::rand() % 100 + 1;
    GetDumpMgr().SetChannel(companyId, trynoId);
    const int32_t result = InitChannel(companyId, trynoId);
    // Step 11 is sent even when InitChannel failed and Uninit has already run.
    SendStep(InstallStep::InitEnded, result);
    return result;
}

int32_t KMain::InitChannel(int32_t companyId, int32_t trynoId) {
    Logger::Instance().Start(LogPath());
    Log("KMain::_Init nCompanyID = %d nTrynoID = %d", companyId, trynoId);
    m_companyId = companyId;
    m_trynoId = trynoId;
    // Captured before StartBackgroundTask, because the task reads only this context.
    ReportContext::Instance().Capture(companyId, trynoId, m_kid, ReportContext::Products::Compute);
    SendStep(InstallStep::Started, 0);
    Log("检测器启动");
    Log("加载配置开始  m_nCompanyID = %d m_nTrynoID = %d", m_companyId, m_trynoId);
    int32_t result = ToInt(m_config.LoadInstallConfig(companyId, trynoId));
    Log("加载配置结束 nRet = %d", result);
    if (result != 0) {
        Log("加载配置失败!");
    } else {
        Log("匹配渠道配置开始");
        result = MatchChannelConfig();
        Log("匹配渠道配置结束  nRet = %d", result);
        if (result != 0) {
            Log("匹配配置失败!");
        } else {
            StartBackgroundTask();
        }
    }
    // Either failure runs Uninit, so the logger is stopped and the channel forgotten before a
    // non-zero result returns; the task starts only when both steps returned 0.
    if (result != 0) {
        Uninit();
    }
    return result;
}

int32_t KMain::MatchChannelConfig() {
    m_tryno = m_config.FindTryno(m_trynoId);
    if (m_tryno == nullptr || !m_tryno->IsValid()) {
        return ToInt(DriverResult::TrynoNotFound);
    }
    if (!m_tryno->softname.empty()) {
        m_softName = ConfigTextToWide(m_tryno->softname, ConfigText::Display);
    }
    m_report.SetConfigVersion(m_tryno->version);
    // One invalid file fails the whole match, even after earlier files were resolved and their
    // cleanup folders recorded.
    for (int32_t i = 0; i < m_tryno->GetDlFileCount(); ++i) {
        KDlFileNode* file = m_tryno->GetDlFile(i);
        if (file == nullptr || !file->IsValid()) {
            return ToInt(DriverResult::InvalidFile);
        }
        if (!file->IsEligible(m_abBucket)) {
            continue;
        }
        std::u16string path = ConfigTextToWide(file->path, ConfigText::Machine);
        if (!ExpandPathVariables(path)) {
            return ToInt(DriverResult::PathNotExpanded);
        }
        // The first three characters are taken as the root: "D:\p\a.exe" tests "D:\". A drive that
        // does not qualify moves the file into a kinsttemp folder under the same name.
        if (!IsSuitablePackageDrive(path.substr(0, 3))) {
            const auto folder = ChooseKinsttempFolder(kPackageDriveMinFreeMb);
            if (!folder) {
                return ToInt(DriverResult::NoDriveWithRoom);
            }
            const size_t slash = path.find_last_of(u'\\');
            path = *folder + (slash == std::u16string::npos ? path : path.substr(slash + 1));
            m_cleanupFolders.insert(*folder);
        }
        file->resolvedPath = path;
    }
    return 0;
}

int32_t KMain::Uninit() {
    StopBackgroundTask();
    m_companyId = -1;
    m_trynoId = -1;
    m_tryno = nullptr;
    // Clearing the kid means a later Init captures the report context with kid 0. Uninit returns 1
    // in every case.
    m_kid = 0;
    Logger::Instance().Stop();
    return 1;
}

bool KMain::CheckItem(int32_t /*itemId*/) {
    SendStep(InstallStep::CheckItemStarted, 0);
    SendStep(InstallStep::CheckItemEnded, ToInt(DriverResult::NoCheckItem));
    return false;
}

int32_t KMain::RunDetector(int32_t nAction) {
    Log("_RunDetector start nAction = %d", nAction);
    struct Phase {
        int32_t bit;
        int32_t (KMain::*run)();
    };
    // The table fixes the order and the bits only select: nAction 12 runs load and then the run
    // list. A failing phase returns before the end log line.
    static constexpr Phase kPhases[] = {
        {kActionDownload, &KMain::CheckEnvironmentAndDownload},
        {kActionVerify, &KMain::VerifyPackages},
        {kActionLoad, &KMain::LoadPackages},
        {kActionRunAfterInstall, &KMain::RunAfterInstall},
    };
    for (const Phase& phase : kPhases) {
        if ((nAction & phase.bit) == 0) {
            continue;
        }
        const int32_t result = (this->*phase.run)();
        if (result != 0) {
            return result;
        }
    }
    Log("_RunDetector end nAction = %d", nAction);
    return 0;
}

void KMain::StartBackgroundTask() {
    // A task that is still running prevents a new one; a finished one is joined first, because
    // assigning to a joinable std::thread calls std::terminate.
    if (m_backgroundTask.joinable()) {
        if (!m_backgroundDone->load()) {
            return;  // the previous run is still alive
        }
        m_backgroundTask.join();
    }
    // The flag is shared by pointer so that both the thread and the driver can read it, whichever
    // ends first.
    auto done = std::make_shared<std::atomic<bool>>(false);
    m_backgroundDone = done;
    // The task reads only the report context, fixed before it starts.
    m_backgroundTask = std::thread([done] {
        ZEdozureRare::KProcessInfoReport::Collect().Send();
        done->store(true);
    });
}

void KMain::StopBackgroundTask() {
    // Joined, never abandoned: a detached task would go on using the report
    // context, the endpoints, the profile and the logger while the process
    // tears them down. The wait is bounded by the task itself: it makes one
    // telemetry post, which ends within that request's own 10-second limit.
    if (m_backgroundTask.joinable()) {
        m_backgroundTask.join();
    }
}

}  // namespace zeph
