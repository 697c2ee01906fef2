// Reading the profile's files (system.ini, drives.ini, the hives) and
// creating the missing ones with defaults.
#include "platform/machine/profile_loader.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "base/ascii.h"
#include "base/md5.h"
#include "base/strings.h"
#include "platform/machine/host_io.h"
#include "platform/machine/paths.h"
#include "platform/machine/registry_store.h"

namespace zeph::platform {
namespace {

// Accepts only text that from_chars consumes entirely. "12" parses, while "", "12x", " 12" and
// out-of-range values fail. For an unsigned T a leading '-' fails as well.
template <typename T>
bool ParseNumber(std::string_view text, T& out) {
    if (text.empty()) {
        return false;
    }
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
    return ec == std::errc() && end == text.data() + text.size();
}

// True for a drive path such as C:\Windows. The value[1] check also requires the letter and colon
// to be the first two characters as written.
bool IsWindowsDrivePath(std::u16string_view value) {
    const auto parsed = ParseWinPath(value);
    return parsed && parsed->kind == WinPathKind::Drive && value.size() >= 2 && value[1] == u':';
}

// Drops trailing slashes but keeps a lone "/", so "/" stays the host root while "/a/b//" becomes
// "/a/b".
std::string StripSlash(std::string path) {
    while (path.size() > 1 && path.back() == '/') {
        path.pop_back();
    }
    return path;
}

}  // namespace

// Tries the effective user's password entry, then $USER, then "user", skipping an empty name at
// each step.
std::u16string DefaultUserName() {
    if (const passwd* pw = ::getpwuid(::geteuid()); pw && pw->pw_name && *pw->pw_name) {
        return U16(pw->pw_name);
    }
    if (const char* user = std::getenv("USER"); user && *user) {
        return U16(user);
    }
    return u"user";
}

// Takes the host name up to its first dot, keeps at most 15 characters, upper-cases letters and
// turns every other non-alphanumeric into '-'. For example, "my_box.lan" becomes "MY-BOX". A
// failed or empty gethostname falls back to "DESKTOP".
std::u16string DefaultComputerName() {
    char host[256] = {};
    // Passing one less than the buffer size keeps the zeroed last byte, so the name stays
    // terminated even when truncated.
    if (::gethostname(host, sizeof host - 1) != 0 || host[0] == '\0') {
        std::strcpy(host, "DESKTOP");
    }
    std::u16string name;
    for (const char* p = host; *p && *p != '.' && name.size() < 15; ++p) {
        const char c = *p;
        const bool alnum =
            (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
        name.push_back(alnum ? AsciiToUpper(static_cast<char16_t>(c)) : u'-');
    }
    return name;
}

// For example, "prof/./x/" run from /home/u gives "/home/u/prof/x".
std::string ProfileRootFolder(const std::string& root) {
    return StripSlash(
        std::filesystem::absolute(std::filesystem::path(root)).lexically_normal().string());
}

// A value starting with '/' is used as is; any other value is joined to the profile root, so
// "drive_c/" gives "<root>/drive_c".
std::string DriveHostFolder(const std::string& profileRoot, const std::string& value) {
    const std::string full =
        !value.empty() && value.front() == '/' ? value : profileRoot + "/" + value;
    return StripSlash(std::filesystem::path(full).lexically_normal().string());
}

// system.ini is read before drives.ini and the hives because the hive defaults use the facts and
// folders it sets. EnsureFolders runs last because it maps each folder to a loaded drive. The
// object tag is the first 16 hex digits of an MD5 of the root path, so one profile folder always
// gets the same tag. The registry is opened with the process kind and width from the loaded facts.
void ProfileLoader::Load() {
    Profile& p = m_profile;
    // Host names are the starting values. [system] may override them, and a newly written
    // system.ini is built from them.
    p.m_facts.userName = DefaultUserName();
    p.m_facts.computerName = DefaultComputerName();
    bool create = true;
    if (const int err = MakeHostDirs(p.m_root); err != 0) {
        Problem(p.m_root, 0,
                std::string("cannot create the profile folder: ") + std::strerror(err));
        // When the folder cannot be made nothing is created, but the existing files are still read
        // so their problems are reported.
        create = false;
    }
    LoadSystem(create);
    LoadDrives(create);
    LoadHives(create);
    if (create) {
        EnsureFolders();
    }
    const std::string tag = ToHex(Md5(p.m_root), HexCase::Lower).substr(0, 16);
    p.m_objectTag = tag;
    std::string base;
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && *runtime) {
        base = std::string(runtime) + "/zephsetup";
    } else {
        // Without XDG_RUNTIME_DIR the base falls back to a per-user name under /dev/shm, made
        // unique by the effective uid.
        base = "/dev/shm/zephsetup-" + std::to_string(::geteuid());
    }
    p.m_objectDir = base + "/objects-" + tag;
    p.m_registry = std::make_shared<Registry>(
        p.FilePath("registry"),
        p.IsWow64Process() ? RegistryProcess::Wow64 : RegistryProcess::Native,
        p.Is64Bit() ? RegistryWidth::Bits64 : RegistryWidth::Bits32);
}

void ProfileLoader::Problem(const std::string& file, int line, const std::string& message) {
    m_profile.m_problems.push_back({file, line, message});
}

// Fills `bytes` on success; sets `damaged` only on a read error other than a missing file.
bool ProfileLoader::ReadProfileFile(const std::string& path, bool create,
                                    const std::function<std::string()>& defaultText,
                                    std::string& bytes, bool& damaged) {
    const int err = ReadHostFile(path, bytes);
    // A missing file is not damage. With `create` it gets the default text, and either way the
    // caller goes on with defaults.
    if (err == ENOENT) {
        if (create) {
            WriteNew(path, defaultText());
        }
        return false;
    }
    if (err != 0) {
        Problem(path, 0, std::string("cannot read: ") + std::strerror(err));
        damaged = true;
        return false;
    }
    return true;
}

void ProfileLoader::LoadSystem(bool create) {
    Profile& p = m_profile;
    const std::string path = p.FilePath(kSystemIni);
    std::string bytes;
    // Runs only when the file is missing and may be created, so it uses the host-name facts set by
    // Load.
    const auto defaultText = [&] {
        return WriteSystemIni(p.m_facts, DefaultFolders(p.m_facts), {}, {});
    };
    if (!ReadProfileFile(path, create, defaultText, bytes, systemDamaged)) {
        p.m_folders = DefaultFolders(p.m_facts);
        return;
    }
    // Counting problems from here on means anything the parser or the entry checks report marks
    // system.ini damaged.
    const size_t before = p.m_problems.size();
    const StrictIni ini = ParseStrictIni(bytes, path, p.m_problems);
    // Facts first: the default folders depend on the user and architecture.
    for (const auto& section : ini.sections) {
        if (AsciiEqualsIgnoreCase(section.name, "system")) {
            for (const auto& entry : section.entries) {
                SystemEntry(path, entry);
            }
        }
    }
    p.m_folders = DefaultFolders(p.m_facts);
    for (const auto& section : ini.sections) {
        if (AsciiEqualsIgnoreCase(section.name, "system")) {
            continue;
        }
        if (AsciiEqualsIgnoreCase(section.name, "folders")) {
            for (const auto& entry : section.entries) {
                FolderEntry(path, entry);
            }
        } else if (AsciiEqualsIgnoreCase(section.name, "environment")) {
            for (const auto& entry : section.entries) {
                // The map serves lookups, while the ordered list keeps the keys as written so a
                // rewrite preserves them.
                p.m_environment[U16(entry.key)] = U16(entry.value);
                environmentOrder.emplace_back(U16(entry.key), U16(entry.value));
            }
        } else if (AsciiEqualsIgnoreCase(section.name, "hardware")) {
            for (const auto& entry : section.entries) {
                // An empty value is kept for rewriting but not stored, so that key stays absent
                // from m_hardware. Stored keys are lower-cased.
                if (!entry.value.empty()) {
                    p.m_hardware[AsciiLower(entry.key)] = entry.value;
                }
                hardwareOrder.emplace_back(entry.key, entry.value);
            }
        } else {
            Problem(path, section.line, "unknown section [" + section.name + "]");
        }
    }
    // Any problem in this file, including an unknown section, marks it damaged so InitProfile will
    // not overwrite it.
    systemDamaged = p.m_problems.size() != before;
}

void ProfileLoader::SystemEntry(const std::string& path, const StrictIni::Entry& entry) {
    SystemFacts& f = m_profile.m_facts;
    const std::string& key = entry.key;
    const std::string& value = entry.value;
    auto bad = [&](const char* what) {
        Problem(path, entry.line, key + ": " + what + " (\"" + value + "\")");
    };
    // Splits on dots into at most three decimal parts. "10.0.19045" gives 10, 0 and 19045, while
    // "10.0" fails the count and "10..1" fails on the empty piece.
    if (key == "version") {
        uint32_t parts[3] = {};
        size_t start = 0;
        int count = 0;
        bool ok = true;
        while (ok && count < 3) {
            const size_t dot = value.find('.', start);
            const std::string_view piece = std::string_view(value).substr(
                start, dot == std::string::npos ? std::string::npos : dot - start);
            ok = ParseNumber(piece, parts[count]);
            ++count;
            if (dot == std::string::npos) {
                break;
            }
            start = dot + 1;
        }
        if (!ok || count != 3 || value.find('.', start) != std::string::npos) {
            return bad("expected major.minor.build, such as 10.0.19045");
        }
        f.major = parts[0];
        f.minor = parts[1];
        f.build = parts[2];
    } else if (key == "product_type") {
        const auto type = ParseProductType(value);
        if (!type) {
            return bad("expected workstation, server or domain_controller");
        }
        f.productType = *type;
    } else if (key == "service_pack" || key == "service_pack_minor") {
        uint16_t number = 0;
        if (!ParseNumber(value, number)) {
            return bad("expected a number");
        }
        (key == "service_pack" ? f.servicePackMajor : f.servicePackMinor) = number;
    } else if (key == "architecture") {
        const auto arch = ParseArchitecture(value);
        if (!arch) {
            return bad("expected x86, x64, arm64 or ia64");
        }
        f.architecture = *arch;
    } else if (key == "wow64") {
        if (value != "0" && value != "1") {
            return bad("expected 0 or 1");
        }
        f.wow64Process = value == "1";
    } else if (key == "computer_name") {
        // The length is checked on the UTF-8 bytes before conversion.
        if (value.empty() || value.size() > 15) {
            return bad("expected 1 to 15 characters");
        }
        f.computerName = U16(value);
    } else if (key == "user_name") {
        if (value.empty() || value.find_first_of("\\/:*?\"<>|") != std::string::npos) {
            return bad("expected a user name");
        }
        f.userName = U16(value);
    } else if (key == "code_page") {
        // A code page of zero is rejected along with non-numbers.
        if (!ParseNumber(value, f.ansiCodePage) || f.ansiCodePage == 0) {
            return bad("expected a code page number such as 936");
        }
    } else if (key == "session_id") {
        if (!ParseNumber(value, f.sessionId)) {
            return bad("expected a number");
        }
    } else if (key == "tick_origin") {
        // Negative origins are rejected; 0 is accepted.
        if (!ParseNumber(value, f.tickOriginMs) || f.tickOriginMs < 0) {
            return bad("expected milliseconds since 1970, or 0");
        }
    } else {
        Problem(path, entry.line, "unknown key \"" + key + "\" in [system]");
    }
}

// Maps each [folders] key to its slot in the folder table. Trailing separators are trimmed but
// never below three characters, so "C:\" survives. Only syswow64 may be empty, and EnsureFolders
// skips an empty folder. Any other value must be a drive path, or the line is reported and the
// default kept.
void ProfileLoader::FolderEntry(const std::string& path, const StrictIni::Entry& entry) {
    KnownFolderTable& t = m_profile.m_folders;
    const std::pair<const char*, std::u16string*> slots[] = {
        {"windows", &t.windows},
        {"system", &t.system},
        {"syswow64", &t.systemWow64},
        {"program_files", &t.programFiles},
        {"program_files_x86", &t.programFilesX86},
        {"program_data", &t.programData},
        {"user_profile", &t.userProfile},
        {"app_data", &t.appData},
        {"local_app_data", &t.localAppData},
        {"temp", &t.temp},
        {"desktop", &t.desktop},
    };
    for (const auto& [name, slot] : slots) {
        if (entry.key == name) {
            std::u16string value = U16(entry.value);
            while (value.size() > 3 && (value.back() == u'\\' || value.back() == u'/')) {
                value.pop_back();
            }
            if (value.empty() && entry.key == "syswow64") {
                *slot = value;
                return;
            }
            if (!IsWindowsDrivePath(value)) {
                Problem(path, entry.line,
                        entry.key + ": expected a Windows path such as C:\\Windows (\"" +
                            entry.value + "\")");
                return;
            }
            *slot = value;
            return;
        }
    }
    Problem(path, entry.line, "unknown key \"" + entry.key + "\" in [folders]");
}

// Drive C is a fixed SATA disk in <root>/drive_c, and Z maps the host root as a remote drive.
std::vector<DriveSpec> ProfileLoader::DefaultDrives() const {
    DriveSpec c;
    c.letter = u'C';
    c.hostPath = m_profile.m_root + "/drive_c";
    c.type = DriveType::Fixed;
    c.bus = BusType::Sata;
    DriveSpec z;
    z.letter = u'Z';
    z.hostPath = "/";
    z.type = DriveType::Remote;
    z.bus = BusType::Unknown;
    return {c, z};
}

void ProfileLoader::LoadDrives(bool create) {
    Profile& p = m_profile;
    const std::string path = p.FilePath(kDrivesIni);
    std::string bytes;
    const auto defaultText = [&] { return WriteDrivesIni(DefaultDrives(), p.m_root); };
    if (!ReadProfileFile(path, create, defaultText, bytes, drivesDamaged)) {
        p.m_drives = DefaultDrives();
        return;
    }
    const size_t before = p.m_problems.size();
    const StrictIni ini = ParseStrictIni(bytes, path, p.m_problems);
    // Each section is one drive, named by its letter in either case, such as [c] or [D].
    for (const auto& section : ini.sections) {
        const std::string& name = section.name;
        if (name.size() != 1 ||
            !((name[0] >= 'A' && name[0] <= 'Z') || (name[0] >= 'a' && name[0] <= 'z'))) {
            Problem(path, section.line, "a section must be one drive letter, not [" + name + "]");
            continue;
        }
        DriveSpec drive;
        drive.letter = AsciiToUpper(static_cast<char16_t>(name[0]));
        bool ok = true;
        bool hasPath = false;
        bool hasBus = false;
        for (const auto& entry : section.entries) {
            auto bad = [&](const char* what) {
                Problem(path, entry.line, entry.key + ": " + what + " (\"" + entry.value + "\")");
                ok = false;
            };
            if (entry.key == "path") {
                if (entry.value.empty()) {
                    bad("expected a host folder");
                } else {
                    drive.hostPath = DriveHostFolder(p.m_root, entry.value);
                    hasPath = true;
                }
            } else if (entry.key == "type") {
                const auto type = ParseDriveType(entry.value);
                if (!type) {
                    bad("expected fixed, removable, remote, cdrom or ramdisk");
                } else {
                    drive.type = *type;
                }
            } else if (entry.key == "bus") {
                const auto bus = ParseBusType(entry.value);
                if (!bus) {
                    bad("expected a bus such as sata, nvme, usb, scsi or unknown");
                } else {
                    drive.bus = *bus;
                    hasBus = true;
                }
            } else if (entry.key == "free_mb") {
                uint64_t mb = 0;
                if (entry.value.empty()) {
                    // An empty free_mb is skipped and leaves freeMb at its default.
                    continue;
                }
                if (!ParseNumber(entry.value, mb)) {
                    bad("expected a number of MiB");
                } else {
                    drive.freeMb = mb;
                }
            } else {
                Problem(path, entry.line, "unknown key \"" + entry.key + "\" in [" + name + "]");
                ok = false;
            }
        }
        // A drive without a host path is reported on its section line and not kept.
        if (!hasPath) {
            Problem(path, section.line, "drive " + name + ": the key \"path\" is missing");
            ok = false;
        }
        // Without an explicit bus, one is derived from the type: removable gives USB, fixed gives
        // SATA, CD-ROM gives ATAPI, and anything else gives unknown.
        if (!hasBus) {
            drive.bus = drive.type == DriveType::Removable ? BusType::Usb
                        : drive.type == DriveType::Fixed   ? BusType::Sata
                        : drive.type == DriveType::CdRom   ? BusType::Atapi
                                                           : BusType::Unknown;
        }
        // A section with any bad entry is dropped whole; its problems already mark the file
        // damaged.
        if (!ok) {
            continue;
        }
        // Letters are compared after upper-casing, so a second section for a drive already kept is
        // reported and dropped, and the first one wins.
        bool duplicate = false;
        for (const auto& other : p.m_drives) {
            duplicate = duplicate || other.letter == drive.letter;
        }
        if (duplicate) {
            Problem(path, section.line, "drive " + name + " given twice");
            continue;
        }
        p.m_drives.push_back(std::move(drive));
    }
    // Sorting by letter keeps drive order independent of section order in the file.
    std::sort(p.m_drives.begin(), p.m_drives.end(),
              [](const DriveSpec& a, const DriveSpec& b) { return a.letter < b.letter; });
    drivesDamaged = p.m_problems.size() != before;
}

// Only writes hive files that do not exist; existing hives are not read here. A stat failure other
// than ENOENT leaves the file alone.
void ProfileLoader::LoadHives(bool create) {
    if (!create) {
        return;
    }
    const std::string dir = m_profile.FilePath("registry");
    MakeHostDirs(dir);
    for (Hive hive : {Hive::ClassesRoot, Hive::CurrentUser, Hive::LocalMachine, Hive::Users}) {
        const std::string path = dir + "/" + HiveFileName(hive);
        struct stat st {};
        if (::stat(path.c_str(), &st) != 0 && errno == ENOENT) {
            WriteNew(path, DefaultHiveText(hive, m_profile.m_facts, m_profile.m_folders));
        }
    }
}

// Maps each drive-lettered folder onto its drive's host folder and creates it; for example,
// C:\Users\bob\AppData becomes <root>/drive_c/Users/bob/AppData. The default C folder is created
// first so a new profile works. Any other drive's host folder must already be a directory, or its
// folders are skipped.
void ProfileLoader::EnsureFolders() {
    const KnownFolderTable& t = m_profile.m_folders;
    for (const std::u16string* folder :
         {&t.windows, &t.system, &t.systemWow64, &t.programFiles, &t.programFilesX86,
          &t.programData, &t.userProfile, &t.appData, &t.localAppData, &t.temp, &t.desktop}) {
        if (folder->empty()) {
            continue;
        }
        const auto parsed = ParseWinPath(*folder);
        if (!parsed || parsed->kind != WinPathKind::Drive) {
            continue;
        }
        const DriveSpec* drive = m_profile.FindDrive(parsed->drive);
        if (drive == nullptr) {
            continue;
        }
        if (drive->hostPath == m_profile.m_root + "/drive_c") {
            MakeHostDirs(drive->hostPath);
        }
        struct stat st {};
        if (::stat(drive->hostPath.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
            continue;
        }
        std::string host = drive->hostPath;
        for (const auto& part : parsed->components) {
            host += "/" + U8(part);
        }
        MakeHostDirs(host);
    }
}

// A failed write becomes a problem but does not set either damage flag.
void ProfileLoader::WriteNew(const std::string& path, const std::string& text) {
    if (const int err = ReplaceHostFile(path, text); err != 0) {
        Problem(path, 0, std::string("cannot create: ") + std::strerror(err));
    }
}

}  // namespace zeph::platform
