// The machine profile: the words of its files, opening one, and the
// profile every platform call works on.
#include "platform/machine/profile.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <mutex>

#include "base/ascii.h"
#include "platform/machine/host_io.h"
#include "platform/machine/profile_loader.h"

namespace zeph::platform {
namespace {

// Each product type has one word, used both to read and to write system.ini.
constexpr struct {
    ProductType type;
    const char* word;
} kProductTypes[] = {
    {ProductType::Workstation, "workstation"},
    {ProductType::DomainController, "domain_controller"},
    {ProductType::Server, "server"},
};

constexpr struct {
    ProcessorArchitecture arch;
    const char* word;
} kArchitectures[] = {
    {ProcessorArchitecture::Intel, "x86"}, {ProcessorArchitecture::Amd64, "x64"},
    {ProcessorArchitecture::Arm, "arm"},   {ProcessorArchitecture::Arm64, "arm64"},
    {ProcessorArchitecture::Ia64, "ia64"},
};

}  // namespace

std::string ProfileProblem::ToString() const {
    if (line > 0) {
        return file + ":" + std::to_string(line) + ": " + message;
    }
    return file + ": " + message;
}

std::optional<ProductType> ParseProductType(std::string_view word) {
    for (const auto& entry : kProductTypes) {
        if (AsciiEqualsIgnoreCase(word, entry.word)) {
            return entry.type;
        }
    }
    return std::nullopt;
}

std::optional<ProcessorArchitecture> ParseArchitecture(std::string_view word) {
    for (const auto& entry : kArchitectures) {
        if (AsciiEqualsIgnoreCase(word, entry.word)) {
            return entry.arch;
        }
    }
    // Accepted only when reading; ArchitectureWord writes Amd64 back as "x64".
    if (AsciiEqualsIgnoreCase(word, "amd64") || AsciiEqualsIgnoreCase(word, "x86_64")) {
        return ProcessorArchitecture::Amd64;
    }
    return std::nullopt;
}

const char* ProductTypeWord(ProductType type) {
    for (const auto& entry : kProductTypes) {
        if (entry.type == type) {
            return entry.word;
        }
    }
    // A value outside the table is written as workstation.
    return "workstation";
}

const char* ArchitectureWord(ProcessorArchitecture arch) {
    for (const auto& entry : kArchitectures) {
        if (entry.arch == arch) {
            return entry.word;
        }
    }
    return "x64";
}

std::shared_ptr<Profile> Profile::Open(const std::string& root) {
    // Uses plain new because the constructor is private, which std::make_shared cannot reach.
    std::shared_ptr<Profile> profile(new Profile());
    profile->m_root = ProfileRootFolder(root);
    MakeHostDirs(profile->m_root);
    // The lock file stays held until Open returns, so the loader reads or creates the files under
    // it.
    HostFileLock lock(profile->m_root + "/.lock");
    ProfileLoader loader(*profile);
    loader.Load();
    return profile;
}

Profile::~Profile() = default;

// The letter is upper-cased first, so 'c' finds drive C. The pointer points into m_drives.
const DriveSpec* Profile::FindDrive(char16_t letter) const {
    letter = AsciiToUpper(letter);
    for (const auto& drive : m_drives) {
        if (drive.letter == letter) {
            return &drive;
        }
    }
    return nullptr;
}

bool Profile::Is64Bit() const {
    // Every architecture but Intel and Arm counts as 64-bit, so Ia64 and Arm64 do too.
    return m_facts.architecture != ProcessorArchitecture::Intel &&
           m_facts.architecture != ProcessorArchitecture::Arm;
}

bool Profile::IsWow64Process() const {
    return Is64Bit() && m_facts.wow64Process;
}

std::string DefaultProfilePath() {
    // An empty variable counts as unset, so an empty ZEPH_PREFIX falls through to XDG_DATA_HOME.
    // When neither HOME nor the password entry gives a home folder, /tmp is used.
    if (const char* prefix = std::getenv("ZEPH_PREFIX"); prefix && *prefix) {
        return prefix;
    }
    if (const char* data = std::getenv("XDG_DATA_HOME"); data && *data) {
        return std::string(data) + "/zephsetup/prefix";
    }
    std::string home;
    if (const char* h = std::getenv("HOME"); h && *h) {
        home = h;
    } else if (const passwd* pw = ::getpwuid(::geteuid()); pw && pw->pw_dir) {
        home = pw->pw_dir;
    } else {
        home = "/tmp";
    }
    return home + "/.local/share/zephsetup/prefix";
}

namespace {

// Guarded by g_currentMutex. It is null until the first CurrentProfile or SetCurrentProfile.
std::mutex g_currentMutex;
std::shared_ptr<Profile> g_current;

}  // namespace

std::shared_ptr<Profile> CurrentProfile() {
    std::lock_guard lock(g_currentMutex);
    // Opening and printing happen under the mutex, so concurrent first callers open the profile
    // only once. Problems are printed only for a profile opened here. After
    // SetCurrentProfile(nullptr) the next call opens the default profile again.
    if (!g_current) {
        g_current = Profile::Open(DefaultProfilePath());
        for (const auto& problem : g_current->Problems()) {
            std::fprintf(stderr, "zephsetup: %s\n", problem.ToString().c_str());
        }
    }
    return g_current;
}

void SetCurrentProfile(std::shared_ptr<Profile> profile) {
    std::lock_guard lock(g_currentMutex);
    g_current = std::move(profile);
}

}  // namespace zeph::platform
