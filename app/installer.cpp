/*
 * Runs the installer from start to finish. It settles the channel ids and silent flag from the
 * switches and the file name, unpacks the packet, and reads the packet's ini only when the ids are
 * still unknown. It then picks packet or built-in markup and either stops with a message while a
 * restart is pending, or hands over to the main window or the partner flow. The shared Settings()
 * object carries the source, scene and work folder from one step to the next, so the steps have to
 * run in this order. The partner flow can start a downloaded partner installer in place of the
 * main window.
 */
#include "app/installer.h"

#include "app/packet_reader.h"
#include "app/report_hooks.h"
#include "app/screen_picture.h"
#include "app/seven_zip_extract.h"
#include "app/work_folder.h"
#include "base/format.h"
#include "base/ini.h"
#include "base/install_settings.h"
#include "base/log.h"
#include "base/strings.h"
#include "launch/md5_check.h"
#include "launch/process_start.h"
#include "net/downloader.h"
#include "net/endpoints.h"
#include "net/soft_detail.h"
#include "platform/machine/files.h"
#include "platform/machine/registry.h"
#include "platform/machine/system_info.h"
#include "rules/environment_probes.h"
#include "rules/partner_offer.h"
#include "rules/signed_document.h"

namespace zeph {
namespace {

using platform::WinError;

// GetPrivateProfileStringW's buffer in the original reads.
constexpr size_t kIniChars = 256;
// Time limit of the partner downloads.
constexpr int kPartnerDownloadSeconds = 1800;

constexpr const char16_t* kRunOnceKey = u"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\RunOnce";
constexpr const char16_t* kRunOnceRebootValue = u"TAV7NEEDREBOOT";

// Returns everything before the last backslash, or empty when there is none: "C:\w\a.exe" gives
// "C:\w", while a bare "a.exe" gives an empty folder, which the caller treats as a refusal.
std::u16string FolderPart(std::u16string_view path) {
    const size_t slash = path.find_last_of(u'\\');
    return slash == std::u16string_view::npos ? std::u16string()
                                              : std::u16string(path.substr(0, slash));
}

// Both partner downloads: only into a folder that exists.
bool DownloadIntoExistingFolder(const std::u16string& url, const std::u16string& path) {
    const std::u16string folder = FolderPart(path);
    if (folder.empty() || !platform::DirectoryExists(folder)) {
        return false;
    }
    // aux takes the downloader's auxiliary number, which is ignored here; success needs both an Ok
    // code and the file being present afterwards.
    int aux = 0;
    return net::DownloadUrlToFile(url, path, aux, nullptr, kPartnerDownloadSeconds) ==
               net::DownloadCode::Ok &&
           platform::FileExists(path);
}

}  // namespace

// RunInstaller shows this only in a run that is not silent, just before it returns without
// installing.
MessageBoxRequest RebootPendingMessage() {
    MessageBoxRequest request;
    request.message = U16("您安装塔威泽斐后尚未重新启动系统，重启后即可\n享受塔威泽斐的全面保护！");
    request.secondText = U16("我知道了");
    request.flags = 2;
    request.icon = 2;
    request.lineLayout = 0;
    request.installLogo = false;
    return request;
}

// The switches come first; the file name is asked only when they leave the ids not Known. The file
// name can turn silent on but never off.
StartupIdentity ReadStartupIdentity(const CommandLineArgs& args, std::u16string_view exePath) {
    StartupIdentity identity;
    ChannelIds& ids = identity.ids;
    ids.cid = args.GetInt(u"cid");
    ids.tid = args.GetInt(u"tid");
    ids.kid = args.GetInt(u"kid");
    ids.scene = args.GetInt(u"scene");
    ids.sysDoctorId = args.GetInt(u"sysdoctorid");
    identity.silent = args.Has(u"silent");
    identity.known = ids.Known();
    if (!identity.known) {
        identity.known = ChannelIdFromFileName(exePath, ids);
    }
    if (FileNameSaysSilent(exePath)) {
        identity.silent = true;
    }
    return identity;
}

// Only the value's presence counts, not its content; a key that cannot be opened counts as no
// pending restart.
bool RunOnceRebootPending() {
    platform::RegKey key;
    if (platform::RegKey::Open(platform::Hive::LocalMachine, kRunOnceKey, platform::RegAccess::Read,
                               platform::RegView::Default, key) != WinError::Success) {
        return false;
    }
    return key.ReadString(kRunOnceRebootValue).has_value();
}

bool ReadInstallConfig(const std::u16string& iniPath, ChannelIds& ids) {
    std::string bytes;
    if (platform::ReadWholeFile(iniPath, bytes) != WinError::Success) {
        return false;
    }
    const IniDocument ini = IniDocument::ParseBytes(bytes, platform::GetAnsiCodePage());
    // A missing ID key reaches ParseChannelId as an empty string, capped like the other reads at
    // kIniChars.
    ParseChannelId(ini.GetString(u"install", u"ID", u"", kIniChars), ids);
    InstallSettings& settings = Settings();
    settings.source = ini.GetInt(u"install", u"source", 0);
    // The pending restart forces scene 1 before the scene is copied into the settings, so ids and
    // settings agree.
    if (RunOnceRebootPending()) {
        ids.scene = 1;
    }
    settings.scene = ids.scene;
    settings.sysDoctorId = ids.sysDoctorId;
    settings.recommendPopChickText =
        ini.GetString(u"install", u"RecommendPopChickText", u"", kIniChars);
    return true;
}

void RunInstaller(const std::u16string& commandLine, IInstallerScreens& screens,
                  const std::u16string& exePath) {
    InstallSettings& settings = Settings();
    const CommandLineArgs args = ParseCommandLine(commandLine);
    StartupIdentity identity = ReadStartupIdentity(args, exePath);
    ChannelIds& ids = identity.ids;
    // The OR keeps silent set if anything set it earlier; a run is never made less silent here.
    settings.silent = settings.silent || identity.silent;
    settings.scene = ids.scene;
    settings.sysDoctorId = ids.sysDoctorId;

    InitConversionReports();
    settings.workFolder = ChooseWorkFolder();
    settings.softId = SoftIdFromFileName(exePath);
    if (!settings.softId.empty()) {
        net::LoadSoftDetail(settings.softId);
    }
    // A missing or damaged packet is not reported: the steps below find no
    // files and use the built-in markup.
    UnpackPacket(exePath, settings.workFolder);

    // The ini lives inside the unpacked install_res folder, so it can only be read after
    // UnpackPacket. Its result is ignored: a failed read leaves the ids as ReadStartupIdentity
    // found them.
    const std::u16string iniPath = settings.workFolder + u"install_res\\installconfig.ini";
    if (!identity.known && platform::FileExists(iniPath)) {
        ReadInstallConfig(iniPath, ids);
    }
    const std::u16string resourceFolder = settings.workFolder + u"install_res";

    // Packet markup needs both ScreenPicture's consent and the folder's existence; otherwise the
    // built-in set loads with an empty folder.
    const bool usePacket = ScreenPicture(resourceFolder, ids.tid);
    if (usePacket && platform::DirectoryExists(resourceFolder)) {
        screens.LoadDefinitions(DefinitionSet::Packet, resourceFolder);
    } else {
        screens.LoadDefinitions(DefinitionSet::BuiltIn, u"");
    }

    if (IsRebootPending()) {
        if (!settings.silent) {
            screens.ShowMessageBox(RebootPendingMessage());
        }
        // The unpacked files stay for the run after the restart.
        return;
    }
    // Only source 1 or 3 runs the partner flow; any other value opens the main window directly.
    if (settings.source == 1 || settings.source == 3) {
        RunPartnerFlow(resourceFolder, ids, screens);
    } else {
        screens.RunMainWindow(ids, resourceFolder);
    }
    // Runs after either path, but not on the early return for a pending restart.
    CleanWorkFolder(resourceFolder);
}

void RunPartnerFlow(const std::u16string& resourceFolder, const ChannelIds& ids,
                    IInstallerScreens& screens) {
    InstallSettings& settings = Settings();
    StartPartnerReports(ids);
    // The offer is tried only when IsQQPCRtpPresent is false; cid 12 and tid 34 give the key
    // "12_34". When the offer is taken, the main window never runs.
    if (!IsQQPCRtpPresent() && TryPartnerOffer(resourceFolder, Format("%d_%d", ids.cid, ids.tid))) {
        CleanWorkFolder(resourceFolder);
        // Queued partner reports are still delivered.
        StopPartnerReports();
        return;
    }
    bool rebootScene = false;
    int32_t endCode = 0;
    // An installed suite or a pending RunOnce restart skips the start screen: endCode stays 0, so
    // the main window runs with scene 1.
    if (IsSuiteInstalled() || RunOnceRebootPending()) {
        rebootScene = true;
    } else {
        endCode = screens.RunPartnerStartScreen(resourceFolder, settings.source == 3);
        // Codes 7 and 9 select scene 1, codes 5 and 10 end without the main window, and any other
        // code, such as 3, runs it with scene 0.
        rebootScene = endCode == 7 || endCode == 9;
    }
    if (endCode != 5 && endCode != 10) {
        settings.scene = rebootScene ? 1 : 0;
        screens.RunMainWindow(ids, resourceFolder);
    }
    StopPartnerReports();
}

std::u16string PartnerFileName(std::u16string_view url) {
    const size_t slash = url.find_last_of(u'/');
    const std::u16string name(slash == std::u16string_view::npos ? url : url.substr(slash + 1));
    // Only a plain name stays in the work folder: no backslash, drive or
    // stream colon, and not "." or "..".
    if (name.find(u'\\') != std::u16string::npos || !IsSafeItemName(name) || name == u".") {
        return {};
    }
    return name;
}

bool TryPartnerOffer(const std::u16string& resourceFolder, const std::string& key) {
    // Each failure on the way to a parsed list means no offer: the download, the read, an empty
    // decode, or a list with zero entries.
    const std::u16string listPath = resourceFolder + u"\\qqpcmgr.dat";
    if (!DownloadIntoExistingFolder(net::PartnerOfferUrl(), listPath)) {
        return false;
    }
    std::string body;
    if (platform::ReadWholeFile(listPath, body) != WinError::Success) {
        return false;
    }
    const std::string text = DecodeConfigBody(body);
    KPartnerOfferList list;
    if (text.empty() || list.ParsePartnerOfferList(text) == 0) {
        return false;
    }
    std::u16string url;
    std::u16string md5;
    int32_t condition = 0;
    // Its return value is unused; an empty url or md5 is the only sign that no offer matched.
    list.FindPartnerOffer(key, url, md5, condition);
    if (url.empty() || md5.empty()) {
        return false;
    }
    int32_t s360 = 0;
    int32_t hr = 0;
    int32_t area = 0;
    // Each of the three flags set to 1 refuses the offer when its check holds; a flag that stays 0
    // leaves that check unasked.
    list.FindPartnerCondition(condition, s360, hr, area);
    if (s360 == 1 && Is360Installed()) {
        return false;
    }
    if (hr == 1 && IsHuorongInstalled()) {
        return false;
    }
    if (area == 1 && Flags().evadeArea) {
        return false;
    }
    const std::u16string name = PartnerFileName(url);
    if (name.empty()) {
        Log("PartnerOffer refuses the file name of url:%s", U8(url).c_str());
        return false;
    }
    // The installer goes into the work folder itself, not install_res, under the name that was
    // checked above.
    const std::u16string path = Settings().workFolder + name;
    if (!DownloadIntoExistingFolder(url, path)) {
        return false;
    }
    // A wrong digest returns false and leaves the downloaded file in place.
    if (!CheckFileMd5(path, md5)) {
        return false;
    }
    // A start that fails is no offer taken: the install goes on.
    return StartProcess(1, path, u"", 0);
}

}  // namespace zeph
