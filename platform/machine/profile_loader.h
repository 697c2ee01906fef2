// Reading a profile's files into a Profile, creating the missing ones with
// defaults; shared by opening a profile and by `zephctl prefix init`.
#pragma once

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "platform/machine/profile.h"
#include "platform/machine/profile_files.h"

namespace zeph::platform {

inline constexpr const char* kSystemIni = "system.ini";
inline constexpr const char* kDrivesIni = "drives.ini";

// The defaults of a new profile: this host's user and computer names.
std::u16string DefaultUserName();
std::u16string DefaultComputerName();

// The profile folder of `root`: absolute, normalised, without a trailing
// slash.
std::string ProfileRootFolder(const std::string& root);
// The host folder of a drive: a relative one is in the profile folder.
std::string DriveHostFolder(const std::string& profileRoot, const std::string& value);

// Reads and creates the files of a profile. Runs under the profile's lock.
class ProfileLoader {
  public:
    explicit ProfileLoader(Profile& profile) : m_profile(profile) {}

    // Missing files are created with defaults, unless the profile folder
    // itself cannot be made.
    void Load();

    // system.ini's [environment] and [hardware] as written, for rewriting
    // the file in the same order.
    std::vector<std::pair<std::u16string, std::u16string>> environmentOrder;
    std::vector<std::pair<std::string, std::string>> hardwareOrder;
    // A file that had problems is never rewritten.
    bool systemDamaged = false;
    bool drivesDamaged = false;

  private:
    void Problem(const std::string& file, int line, const std::string& message);
    // The bytes of a profile file; false when there are none to parse and
    // the defaults stand: a missing file is then written with `defaultText`
    // (when `create`), an unreadable one is a problem and counts as damaged.
    bool ReadProfileFile(const std::string& path, bool create,
                         const std::function<std::string()>& defaultText, std::string& bytes,
                         bool& damaged);
    void LoadSystem(bool create);
    void SystemEntry(const std::string& path, const StrictIni::Entry& entry);
    void FolderEntry(const std::string& path, const StrictIni::Entry& entry);
    std::vector<DriveSpec> DefaultDrives() const;
    void LoadDrives(bool create);
    void LoadHives(bool create);
    // The known folders exist on a Windows machine; creates the missing ones
    // on drives whose folder exists.
    void EnsureFolders();
    void WriteNew(const std::string& path, const std::string& text);

    Profile& m_profile;
};

}  // namespace zeph::platform
