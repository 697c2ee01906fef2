#include "launch/package_launch.h"

#include "base/ascii.h"
#include "base/format.h"
#include "base/install_settings.h"
#include "base/log.h"
#include "base/strings.h"
#include "launch/process_start.h"
#include "platform/machine/files.h"
#include "platform/machine/system_info.h"
#include "platform/processes/process.h"
#include "rules/config_text.h"
#include "rules/install_config.h"

namespace zeph {
namespace {

constexpr int32_t kDllCondition = 60;
// The export's name as the loader takes it, in the ANSI code page.
constexpr size_t kMaxExportNameBytes = 255;

}  // namespace

bool KInstallLoader::Setup(const std::u16string& moduleType, const std::u16string& filePath,
                           std::u16string param, const std::u16string& funcName,
                           int32_t showValue) {
    if (moduleType.empty() || filePath.empty()) {
        return false;
    }
    moduletype = moduleType;
    path = filePath;
    funcname = funcName;
    show = showValue;
    m_param = std::move(param);
    if (Flags().optimizeFlag && m_param.find(u"-rs:") != std::u16string::npos) {
        m_param += u" -optimize:1";
    }
    return !(AsciiEqualsIgnoreCase(moduletype, u"dll") && funcname.empty());
}

LaunchResult KInstallLoader::Launch(int32_t index) {
    if (AsciiEqualsIgnoreCase(moduletype, u"dll")) {
        return LaunchDll(index);
    }
    if (AsciiEqualsIgnoreCase(moduletype, u"exe")) {
        return LaunchExe();
    }
    return LaunchResult::BadModuleType;
}

LaunchResult KInstallLoader::LaunchExe() {
    if (path.empty()) {
        return LaunchResult::EmptyPath;
    }
    if (!platform::FileExists(path)) {
        return LaunchResult::FileMissing;
    }
    if (StartInUserSession(path, m_param, show) || StartAsSessionUser(path, m_param, show) ||
        StartProcess(show, path, m_param, 0)) {
        return LaunchResult::Ok;
    }
    return LaunchResult::StartFailed;
}

LaunchResult KInstallLoader::LaunchDll(int32_t index) {
    if (m_reporter != nullptr) {
        m_reporter->SendCondition(kDllCondition, 1, index, 0, u"");
    }
    platform::SharedLibrary library;
    std::string detail;
    if (platform::SharedLibrary::Load(path, library, &detail) != platform::WinError::Success) {
        Log("LaunchDll: %s cannot be loaded: %s", U8(path).c_str(), detail.c_str());
        return LaunchResult::LoadFailed;
    }
    if (m_reporter != nullptr) {
        m_reporter->SendCondition(kDllCondition, 2, index, 0, u"");
    }
    std::string name = Utf16ToCodePage(funcname, platform::GetAnsiCodePage());
    if (name.size() > kMaxExportNameBytes) {
        name.resize(kMaxExportNameBytes);
    }
    const platform::PackageEntry entry = library.Export(name.c_str());
    if (entry == nullptr) {
        return LaunchResult::NoExport;
    }
    // The package's answer is not read: a started package is its own
    // installer from here on.
    entry(m_param.c_str());
    library.Unload();
    return LaunchResult::Ok;
}

LaunchResult LaunchPackage(ILaunchReporter* reporter, const KDlFileNode* dlfile, int32_t index,
                           std::u16string params, const std::u16string& conversionVisitorId) {
    if (dlfile == nullptr || !dlfile->IsValid()) {
        return LaunchResult::NoDlFile;
    }
    KInstallLoader loader(reporter);
    if (dlfile->semtype != 0) {
        const int source = Settings().source;
        if (source == 0) {
            params += FormatW(u" -semtype:%d", 1);
        } else if (source == 1 || source == 3) {
            params += FormatW(u" -semtype:%d", 2);
        }
    }
    if (!conversionVisitorId.empty()) {
        params += FormatW(u" -bdvid:%s", conversionVisitorId.c_str());
    }
    const std::u16string path = dlfile->Path();
    if (!loader.Setup(ConfigTextToWide(dlfile->moduletype, ConfigText::Machine), path,
                      std::move(params), ConfigTextToWide(dlfile->funcname, ConfigText::Machine),
                      dlfile->show)) {
        platform::DeleteFile(path);
        return LaunchResult::InvalidRequest;
    }
    loader.initfuncname = ConfigTextToWide(dlfile->initfuncname, ConfigText::Machine);
    loader.uninitfuncname = ConfigTextToWide(dlfile->uninitfuncname, ConfigText::Machine);
    return loader.Launch(index);
}

}  // namespace zeph
