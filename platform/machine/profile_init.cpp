// `zephctl prefix init`: creating a profile and writing changed facts and
// drives into its files.
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <optional>

#include "base/strings.h"
#include "platform/machine/host_io.h"
#include "platform/machine/profile.h"
#include "platform/machine/profile_loader.h"
#include "platform/machine/registry_store.h"

namespace zeph::platform {
namespace {

// Overwrites `fact` only when the optional change holds a value, so a change left unset keeps
// whatever the profile already had.
template <typename T, typename U>
void Change(T& fact, const std::optional<U>& change) {
    if (change) {
        fact = *change;
    }
}

// Copies each fact a change can carry onto `facts`; userName and servicePackMinor are not among
// them, so they keep their loaded or default values.
void ApplyFacts(const ProfileChanges& changes, SystemFacts& facts) {
    Change(facts.major, changes.major);
    Change(facts.minor, changes.minor);
    Change(facts.build, changes.build);
    Change(facts.productType, changes.productType);
    Change(facts.servicePackMajor, changes.servicePackMajor);
    Change(facts.architecture, changes.architecture);
    Change(facts.wow64Process, changes.wow64Process);
    Change(facts.computerName, changes.computerName);
    Change(facts.ansiCodePage, changes.ansiCodePage);
    Change(facts.sessionId, changes.sessionId);
    Change(facts.tickOriginMs, changes.tickOriginMs);
}

}  // namespace

// Creates or updates the profile at `root`. A missing system.ini is first written from host
// defaults with the changes applied. Then the profile is loaded, and both ini files are rewritten
// with the changed facts and drives, but only when neither of them is damaged. Returns false with
// problems on damage or on a failed write. On success `problems` may still hold a note about the
// registry copy.
bool InitProfile(const std::string& root, const ProfileChanges& changes,
                 std::vector<ProfileProblem>& problems) {
    // The list is cleared here and again after loading, so on success it only holds what went
    // wrong after the files were rewritten.
    problems.clear();
    std::shared_ptr<Profile> profile(new Profile());
    profile->m_root = ProfileRootFolder(root);
    if (const int err = MakeHostDirs(profile->m_root); err != 0) {
        problems.push_back(
            {profile->m_root, 0,
             std::string("cannot create the profile folder: ") + std::strerror(err)});
        return false;
    }
    // The lock object lives until the function returns, so loading, both rewrites and the registry
    // update all happen while it is held.
    HostFileLock lock(profile->m_root + "/.lock");
    ProfileLoader loader(*profile);
    // Changes that shape the defaults of a new profile go in first.
    const bool fresh = ::access(profile->FilePath(kSystemIni).c_str(), F_OK) != 0;
    // For a new profile the changes go in before the first write, so DefaultFolders already sees a
    // changed architecture. Load then reads this file instead of writing its own defaults.
    if (fresh) {
        SystemFacts facts;
        facts.userName = DefaultUserName();
        facts.computerName = DefaultComputerName();
        ApplyFacts(changes, facts);
        if (const int err = ReplaceHostFile(profile->FilePath(kSystemIni),
                                            WriteSystemIni(facts, DefaultFolders(facts), {}, {}));
            err != 0) {
            problems.push_back({profile->FilePath(kSystemIni), 0,
                                std::string("cannot create: ") + std::strerror(err)});
            return false;
        }
    }
    // Load also writes a missing drives.ini and missing hives, building the hive defaults from the
    // facts now on disk.
    loader.Load();
    for (const auto& problem : profile->m_problems) {
        problems.push_back(problem);
    }
    // The damage flags cover only system.ini and drives.ini, which are the two files rewritten
    // below.
    if (loader.systemDamaged || loader.drivesDamaged) {
        return false;  // never rewrite a damaged file
    }
    // Other load problems, such as a hive that could not be created, do not stop the rewrite and
    // are dropped here.
    problems.clear();

    SystemFacts& f = profile->m_facts;
    // The copy lets later steps compare old and new values to decide whether the x86 folders and
    // the registry need updating.
    const SystemFacts before = f;
    ApplyFacts(changes, f);
    // Only the two x86 folders are reset from the defaults for the new architecture; every other
    // folder, including user-set ones, is kept.
    if (f.architecture != before.architecture) {
        // The x86 folders follow the architecture.
        const KnownFolderTable defaults = DefaultFolders(f);
        profile->m_folders.systemWow64 = defaults.systemWow64;
        profile->m_folders.programFilesX86 = defaults.programFilesX86;
    }

    // Removals run before additions, so a letter that is both removed and added ends up with the
    // added spec.
    std::vector<DriveSpec> drives = profile->m_drives;
    for (char16_t letter : changes.removedDrives) {
        // Letters are upper-cased as LoadDrives stores them, so removing 'd' removes drive D.
        letter = AsciiToUpper(letter);
        std::erase_if(drives, [letter](const DriveSpec& d) { return d.letter == letter; });
    }
    for (DriveSpec drive : changes.drives) {
        drive.letter = AsciiToUpper(drive.letter);
        // A relative host path is resolved inside the profile folder, giving the same absolute
        // form LoadDrives produces.
        drive.hostPath = DriveHostFolder(profile->m_root, drive.hostPath);
        // Adding a letter that already exists replaces the old drive instead of adding a second
        // one.
        std::erase_if(drives, [&](const DriveSpec& d) { return d.letter == drive.letter; });
        drives.push_back(drive);
    }
    // Sorted by letter, the same order LoadDrives keeps.
    std::sort(drives.begin(), drives.end(),
              [](const DriveSpec& a, const DriveSpec& b) { return a.letter < b.letter; });

    const std::string systemPath = profile->FilePath(kSystemIni);
    // The environment and hardware sections are written back in the order they were read.
    if (const int err = ReplaceHostFile(
            systemPath,
            WriteSystemIni(f, profile->m_folders, loader.environmentOrder, loader.hardwareOrder));
        err != 0) {
        problems.push_back({systemPath, 0, std::string("cannot write: ") + std::strerror(err)});
        return false;
    }
    const std::string drivesPath = profile->FilePath(kDrivesIni);
    // system.ini has already been replaced at this point, so a failure here leaves the two files
    // out of step.
    if (const int err = ReplaceHostFile(drivesPath, WriteDrivesIni(drives, profile->m_root));
        err != 0) {
        problems.push_back({drivesPath, 0, std::string("cannot write: ") + std::strerror(err)});
        return false;
    }
    for (const auto& drive : drives) {
        // Only host paths under the profile root are created. Drive Z's "/" and other outside
        // folders are left as they are.
        if (drive.hostPath.rfind(profile->m_root + "/", 0) == 0) {
            MakeHostDirs(drive.hostPath);  // folders inside the profile are ours to make
        }
    }

    // The registry's copies of the facts follow them.
    if (f.major != before.major || f.minor != before.minor || f.build != before.build ||
        f.computerName != before.computerName || f.ansiCodePage != before.ansiCodePage) {
        // Written through the stores directly: the views play no part.
        Registry registry(profile->FilePath("registry"), RegistryProcess::Native,
                          RegistryWidth::Bits32);
        auto text = [](std::u16string_view value) { return RegSzData(value); };
        // Modify hands the LocalMachine tree to the callback, which reports `changed`. All three
        // copies are written whenever any of the five compared facts differs.
        const WinError result =
            registry.Store(Hive::LocalMachine)->Modify([&](RegNode& tree, bool& changed) {
                bool created = false;
                std::vector<std::u16string> path;
                SplitKeyPath(u"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion", path);
                RegNode* version = tree.FindOrCreate(path, created);
                // The build goes in as decimal text under both build value names; for example,
                // build 19045 is stored as the REG_SZ "19045".
                const std::u16string build = U16(std::to_string(f.build));
                version->SetValue(u"CurrentBuild", RegType::Sz, text(build));
                version->SetValue(u"CurrentBuildNumber", RegType::Sz, text(build));
                SplitKeyPath(u"SYSTEM\\CurrentControlSet\\Control\\ComputerName\\ComputerName",
                             path);
                tree.FindOrCreate(path, created)
                    ->SetValue(u"ComputerName", RegType::Sz, text(f.computerName));
                SplitKeyPath(u"SYSTEM\\CurrentControlSet\\Control\\Nls\\CodePage", path);
                tree.FindOrCreate(path, created)
                    ->SetValue(u"ACP", RegType::Sz, text(U16(std::to_string(f.ansiCodePage))));
                changed = true;
                return WinError::Success;
            });
        // A failed registry update is reported but does not fail init, because both ini files are
        // already written.
        if (result != WinError::Success) {
            problems.push_back(
                {profile->FilePath("registry/HKLM.reg"), 0,
                 "the registry's copy of the facts was not updated: " + WinErrorMessage(result)});
        }
    }
    return true;
}

}  // namespace zeph::platform
