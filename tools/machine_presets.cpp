/*
 * Describes simulated Windows machines for a rehearsal prefix: named presets of version, product
 * type, service pack and architecture, and --with items that plant what the installer's probes
 * look for. The Products table drives the item names, the help text, the check and the writing
 * alike. IsMachineState only validates an item, while AddMachineState writes files below host
 * paths and keys into the registry. Both try product names first, then the uninstalled= prefix,
 * then reboot-pending. Writing reads CurrentProfile() to choose the Program Files folder and the
 * registry view, so the profile must be set up first.
 */
#include "tools/machine_presets.h"

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "base/strings.h"
#include "platform/machine/clock.h"
#include "platform/machine/paths.h"
#include "platform/machine/registry.h"

namespace zephctl {
namespace {

using namespace zeph;
using namespace zeph::platform;

// Fills one ProfileChanges from the version numbers given. The ANSI code page and the WOW64 flag
// are the same for every preset.
ProfileChanges Windows(uint32_t major, uint32_t minor, uint32_t build, ProductType type,
                       uint16_t servicePack, ProcessorArchitecture arch) {
    ProfileChanges changes;
    changes.major = major;
    changes.minor = minor;
    changes.build = build;
    changes.productType = type;
    changes.servicePackMajor = servicePack;
    changes.architecture = arch;
    // The installer is a 32-bit program: on 64-bit Windows it runs under WOW64.
    changes.wow64Process = true;
    changes.ansiCodePage = 936;
    return changes;
}

// A product as the probes find it: a string value naming its folder (or a
// file in it), the files in that folder, and the services it registers.
struct Product {
    // The --with item name, also listed by MachineStateHelp.
    const char* name;
    const char16_t* key;  // below HKLM, as a 32-bit program writes it
    const char16_t* value;
    const char16_t* folder;     // below Program Files (x86 on a 64-bit system)
    const char16_t* valueFile;  // when the value names a file of the folder, not the folder
    // Paths relative to folder, possibly with subfolders, which WriteFile creates.
    std::vector<const char16_t*> files;
    // Each gets a key with no values under the services branch.
    std::vector<const char16_t*> services;
};

const std::vector<Product>& Products() {
    // Built once on the first call; the returned reference stays valid for the rest of the
    // program.
    static const std::vector<Product> products = {
        {"suite",
         u"SOFTWARE\\Tarnwell\\Antivirus",
         u"ProgramPath",
         u"Tarnwell\\Zeph",
         nullptr,
         {u"zephtray.exe", u"zephsvc.exe", u"zephmain.exe"},
         {}},
        {"360safe",
         u"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\360安全卫士",
         u"InstallLocation",
         u"360\\360Safe",
         nullptr,
         {u"360Safe.exe", u"deepscan\\zhudongfangyu.exe", u"EfiMon.sys"},
         {u"360SelfProtection"}},
        {"huorong",
         u"SOFTWARE\\Huorong\\Sysdiag",
         u"InstallPath",
         u"Huorong\\Sysdiag",
         nullptr,
         {u"bin\\HipsTray.exe", u"bin\\HipsDaemon.exe"},
         {}},
        {"qqpcmgr",
         u"SOFTWARE\\Tencent\\QQPCMgr",
         u"InstallDir",
         u"Tencent\\QQPCMgr",
         nullptr,
         {u"QQPCMgr.exe", u"TSSysKit.sys", u"QQPCRTP.exe"},
         {u"QQPCRTP"}},
        {"baidu-antivirus",
         u"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\百度杀毒",
         u"UninstallString",
         u"Baidu\\BaiduSd",
         u"uninst.exe",
         {u"baidusdSvc.exe", u"baidusd.exe"},
         {}},
        {"baidu-safe",
         u"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\百度卫士",
         u"UninstallString",
         u"Baidu\\BaiduAn",
         u"uninst.exe",
         {u"BaiduAn.exe", u"BaiduAnTray.exe"},
         {}},
        {"rising",
         u"SOFTWARE\\rising\\RAV",
         u"installpath",
         u"Rising\\RAV",
         nullptr,
         {u"rstray.exe", u"rsmain.exe", u"ravmond.exe"},
         {u"rsravmon"}},
        {"2345explorer",
         u"SOFTWARE\\2345Explorer",
         u"path",
         u"2345Soft\\2345Explorer",
         u"2345Explorer.exe",
         {u"2345Explorer.exe"},
         {}},
        {"vkrt",
         u"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\VkrtDriverHelper",
         u"DisplayIcon",
         u"Vkrt",
         u"vkrt.exe",
         {u"vkrt.exe", u"vkrtsvc.exe"},
         {}},
    };
    return products;
}

// The view a 32-bit program writes in: Wow6432Node on a 64-bit system.
RegView ProgramView() {
    return CurrentProfile()->Is64Bit() ? RegView::Wow64_32 : RegView::Default;
}

// Maps the Windows path to a host file through ToHostPath and fails when no drive maps it. Errors
// in creating the folders surface through the flush check, since the file then cannot be opened.
bool WriteFile(const std::u16string& windowsPath, std::string& error) {
    const auto host = ToHostPath(windowsPath);
    if (!host) {
        error = "no drive for " + U8(windowsPath);
        return false;
    }
    std::error_code ec;
    std::filesystem::create_directories(std::filesystem::path(*host).parent_path(), ec);
    std::ofstream out(*host, std::ios::binary | std::ios::trunc);
    out << "rehearsal stand-in for " << U8(windowsPath) << "\n";
    if (!out.flush()) {
        error = "cannot write " + *host;
        return false;
    }
    return true;
}

// Opens the key through RegKey::Create in the given view. For services and reboot-pending, the key
// with no values is all that is written.
bool OpenForWriting(std::u16string_view subKey, RegView view, RegKey& key, std::string& error) {
    if (RegKey::Create(Hive::LocalMachine, subKey, view, key) != WinError::Success) {
        error =
            "cannot write HKLM\\" + U8(subKey) + " (is the registry damaged? zephctl prefix show)";
        return false;
    }
    return true;
}

// Writes the files first, then the value that points at the folder or at valueFile in it, then the
// service keys. With folder A\B and valueFile x.exe on a 64-bit profile, the value is C:\Program
// Files (x86)\A\B\x.exe; without valueFile it ends at B.
bool AddProduct(const Product& product, std::string& error) {
    const bool is64 = CurrentProfile()->Is64Bit();
    const std::u16string folder =
        std::u16string(is64 ? u"C:\\Program Files (x86)\\" : u"C:\\Program Files\\") +
        product.folder;
    for (const char16_t* file : product.files) {
        if (!WriteFile(folder + u"\\" + file, error)) {
            return false;
        }
    }
    RegKey key;
    if (!OpenForWriting(product.key, ProgramView(), key, error)) {
        return false;
    }
    const std::u16string value =
        product.valueFile != nullptr ? folder + u"\\" + product.valueFile : folder;
    if (key.SetString(product.value, value) != WinError::Success) {
        error = "cannot set " + U8(product.value);
        return false;
    }
    for (const char16_t* service : product.services) {
        RegKey serviceKey;
        if (!OpenForWriting(u"SYSTEM\\CurrentControlSet\\services\\" + std::u16string(service),
                            RegView::Default, serviceKey, error)) {
            return false;
        }
    }
    return true;
}

// "uninstalled=DAYS[,COUNT]": the suite was uninstalled DAYS days ago,
// COUNT times in all (1 when left out).
bool ParseUninstall(const std::string& value, unsigned& days, unsigned& count, std::string& error) {
    // count starts at 1 because sscanf leaves it untouched when only DAYS is given.
    count = 1;
    char extra = 0;
    // n counts the fields read: "3" gives 1 and "3,2" gives 2. A trailing character, as in "3,2x",
    // fills extra and gives 3, which is refused. An empty string gives EOF, which is below 1.
    const int n = std::sscanf(value.c_str(), "%u,%u%c", &days, &count, &extra);
    // The character check also refuses signs and spaces that %u would accept, and days is capped
    // at 36500.
    if (n < 1 || n > 2 || days > 36500 ||
        value.find_first_not_of("0123456789,") != std::string::npos) {
        error = "uninstalled wants DAYS[,COUNT], such as uninstalled=3,2";
        return false;
    }
    return true;
}

bool AddUninstall(const std::string& value, std::string& error) {
    unsigned days = 0, count = 1;
    if (!ParseUninstall(value, days, count, error)) {
        return false;
    }
    RegKey key;
    if (!OpenForWriting(u"SOFTWARE\\Tarnwell\\Antivirus", RegView::Default, key, error)) {
        return false;
    }
    // An hour less than the days asked, so "3 days ago" stays 3 days for a while.
    const int64_t time = UnixTime() - static_cast<int64_t>(days) * 86400 - 3600;
    if (key.SetDword(u"uninstall_time", static_cast<uint32_t>(time)) != WinError::Success ||
        key.SetDword(u"uninstall_count", count) != WinError::Success) {
        error = "cannot set the uninstall history";
        return false;
    }
    return true;
}

}  // namespace

const std::vector<MachinePreset>& MachinePresets() {
    // Each entry pairs a name and description with the profile changes from Windows();
    // FindMachinePreset matches the name exactly.
    static const std::vector<MachinePreset> presets = {
        {"win7-x86", "Windows 7 SP1, 32-bit (OS version code 11)",
         Windows(6, 1, 7601, ProductType::Workstation, 1, ProcessorArchitecture::Intel)},
        {"win10-x64", "Windows 10 22H2, 64-bit (OS version code 20)",
         Windows(10, 0, 19045, ProductType::Workstation, 0, ProcessorArchitecture::Amd64)},
        {"win11-x64", "Windows 11 23H2, 64-bit (OS version code 0)",
         Windows(10, 0, 22631, ProductType::Workstation, 0, ProcessorArchitecture::Amd64)},
        {"server2008r2-x64", "Windows Server 2008 R2 SP1, 64-bit (OS version code 14)",
         Windows(6, 1, 7601, ProductType::Server, 1, ProcessorArchitecture::Amd64)},
        {"server2019-x64", "Windows Server 2019, 64-bit (OS version code 0)",
         Windows(10, 0, 17763, ProductType::Server, 0, ProcessorArchitecture::Amd64)},
    };
    return presets;
}

// A linear search with an exact, case-sensitive match, returning nullptr for an unknown name. The
// pointer points into the static table and stays valid.
const MachinePreset* FindMachinePreset(const std::string& name) {
    for (const auto& preset : MachinePresets()) {
        if (name == preset.name) {
            return &preset;
        }
    }
    return nullptr;
}

// Lists the suite first, then every other product from the table, then the uninstalled and
// reboot-pending items, in the layout of the prefix command's help.
std::string MachineStateHelp() {
    std::string text =
        "               suite               the suite is installed (its folder and executables)\n";
    for (const Product& product : Products()) {
        if (std::string(product.name) != "suite") {
            // Names are padded to 20 columns so the descriptions line up; a 6-letter name gets 14
            // spaces.
            text += "               " + std::string(product.name) +
                    std::string(20 - std::string(product.name).size(), ' ') +
                    "a security product the installer probes for\n";
        }
    }
    text +=
        "               uninstalled=DAYS[,COUNT]  the suite was uninstalled DAYS days ago,\n"
        "                                   COUNT times in all (default 1)\n"
        "               reboot-pending      an earlier install waits for a restart\n";
    return text;
}

bool IsMachineState(const std::string& item, std::string& error) {
    for (const Product& product : Products()) {
        if (item == product.name) {
            return true;
        }
    }
    // The 12 characters of "uninstalled=" are cut off before parsing; the parsed numbers are
    // discarded here.
    if (item.rfind("uninstalled=", 0) == 0) {
        unsigned days = 0, count = 0;
        return ParseUninstall(item.substr(12), days, count, error);
    }
    if (item == "reboot-pending") {
        return true;
    }
    error = "unknown --with item \"" + item + "\" (zephctl prefix --help lists them)";
    return false;
}

// Matches in the same order as IsMachineState, but each match writes its state and returns whether
// that succeeded.
bool AddMachineState(const std::string& item, std::string& error) {
    for (const Product& product : Products()) {
        if (item == product.name) {
            return AddProduct(product, error);
        }
    }
    if (item.rfind("uninstalled=", 0) == 0) {
        return AddUninstall(item.substr(12), error);
    }
    // A pending reboot is written as the KNeedReboot key itself, with no values.
    if (item == "reboot-pending") {
        RegKey key;
        return OpenForWriting(u"SOFTWARE\\Tarnwell\\Antivirus\\KNeedReboot", RegView::Default, key,
                              error);
    }
    error = "unknown --with item \"" + item + "\" (zephctl prefix --help lists them)";
    return false;
}

}  // namespace zephctl
