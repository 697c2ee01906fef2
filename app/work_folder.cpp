/*
 * Picks and removes the folder the installer unpacks into. ChooseWorkFolder tries three places in
 * order: the expanded %TEMP% folder, when it accepts new entries, lies on a fixed drive and has
 * kWorkFolderMinFreeMb free; then ChooseKinsttempFolder; then a "kinsttemp" folder beside the
 * module. ChooseKinsttempFolder ranks drives by the space available to the caller and moves the
 * system drive last. It then takes the first fixed, non-USB drive in that order. CleanWorkFolder
 * deletes a tree and, when that fails, schedules its removal for the next restart.
 */
#include "app/work_folder.h"

#include <vector>

#include "base/ascii.h"
#include "platform/machine/drives.h"
#include "platform/machine/files.h"
#include "platform/machine/system_info.h"
#include "platform/processes/process.h"

namespace zeph {
namespace {

using platform::WinError;

constexpr uint64_t kMb = uint64_t{1} << 20;
// ExpandEnvironmentStringsW's buffer, and MAX_PATH.
constexpr size_t kMaxPath = 260;

std::u16string WithTrailingBackslash(std::u16string folder) {
    if (folder.empty() || folder.back() != u'\\') {
        folder.push_back(u'\\');
    }
    return folder;
}

// A folder is usable unless creating something in it is refused outright.
bool IsUsableFolder(const std::u16string& folder) {
    // Any result other than AccessDenied counts as usable, so a probe that already exists, or a
    // folder that does not exist (PathNotFound), also passes.
    const std::u16string probe = WithTrailingBackslash(folder) + u"access";
    const WinError e = platform::CreateDirectory(probe);
    if (e == WinError::Success) {
        platform::RemoveDirectory(probe);
        return true;
    }
    return e != WinError::AccessDenied;
}

std::optional<std::u16string> TempCandidate() {
    const auto expanded = platform::ExpandEnvironmentStrings(u"%TEMP%", kMaxPath);
    // A '%' left in the result means %TEMP% was not expanded.
    if (!expanded || expanded->empty() || expanded->find(u'%') != std::u16string::npos) {
        return std::nullopt;
    }
    if (!IsUsableFolder(*expanded)) {
        return std::nullopt;
    }
    const std::u16string candidate = WithTrailingBackslash(*expanded);
    // The first three characters are taken as the drive root, e.g. "C:\Users\x\Temp\" gives "C:\".
    const std::u16string root = candidate.substr(0, 3);
    if (platform::GetDriveType(root) != platform::DriveType::Fixed) {
        return std::nullopt;
    }
    platform::DiskFreeSpace space;
    if (platform::GetDiskFreeSpace(root, space) != WinError::Success ||
        space.totalFreeBytes / kMb < kWorkFolderMinFreeMb) {
        return std::nullopt;
    }
    return candidate;
}

std::u16string SystemDrive() {
    const std::u16string windows = platform::GetKnownFolder(platform::KnownFolder::Windows);
    // "C:\Windows" gives "C:\"; a shorter path, or one without a drive letter, gives an empty
    // string, meaning no system drive is known.
    if (windows.size() > 7 && windows[1] == u':' && windows[2] == u'\\') {
        return windows.substr(0, 3);
    }
    return {};
}

struct DriveSpace {
    std::u16string root;
    uint64_t freeBytes = 0;
};

bool IsFixedNonUsb(const std::u16string& root) {
    if (root.empty() || platform::GetDriveType(root) != platform::DriveType::Fixed) {
        return false;
    }
    // The storage query fails for a drive it cannot open; such a drive
    // does not qualify.
    const auto bus = platform::GetDriveBusType(root[0]);
    return bus.has_value() && *bus != platform::BusType::Usb;
}

}  // namespace

std::optional<std::u16string> ChooseKinsttempFolder(uint64_t minFreeMb) {
    const std::u16string systemDrive = SystemDrive();
    std::vector<std::u16string> roots = platform::GetLogicalDriveStrings();
    if (roots.empty()) {
        // Used only when enumerating drives returns nothing.
        roots = {u"C:\\", u"D:\\", u"E:\\", u"F:\\"};
    }
    std::vector<DriveSpace> drives;
    for (const auto& root : roots) {
        // A drive that is not fixed, or whose space cannot be read, keeps 0 free bytes, so it
        // sorts last and is dropped unless minFreeMb is 0.
        DriveSpace drive{root, 0};
        platform::DiskFreeSpace space;
        if (platform::GetDriveType(root) == platform::DriveType::Fixed &&
            platform::GetDiskFreeSpace(root, space) == WinError::Success) {
            drive.freeBytes = space.freeBytesAvailable;
        }
        drives.push_back(drive);
    }
    // Selection sort, most free space first; of equal ones the earlier stays first.
    for (size_t i = 0; i < drives.size(); ++i) {
        size_t best = i;
        for (size_t j = i + 1; j < drives.size(); ++j) {
            if (drives[j].freeBytes > drives[best].freeBytes) {
                best = j;
            }
        }
        if (best != i) {
            std::swap(drives[i], drives[best]);
        }
    }
    // The list is sorted with the most free space first, so trimming from the back removes exactly
    // the drives under the limit (200 MiB is 209715200 bytes).
    while (!drives.empty() && drives.back().freeBytes < minFreeMb * kMb) {
        drives.pop_back();
    }
    if (drives.empty()) {
        return std::nullopt;
    }
    // This only reorders drives that kept enough room; a system drive that was dropped is not
    // added back here.
    for (size_t i = 0; i < drives.size(); ++i) {
        if (AsciiEqualsIgnoreCase(drives[i].root, systemDrive)) {
            DriveSpace system = drives[i];
            drives.erase(drives.begin() + static_cast<std::ptrdiff_t>(i));
            drives.push_back(system);
            break;
        }
    }
    std::u16string chosen;
    for (const auto& drive : drives) {
        if (IsFixedNonUsb(drive.root)) {
            chosen = drive.root;
            break;
        }
    }
    if (chosen.empty()) {
        // When no remaining drive qualifies, the system drive is used even if it lacks the room or
        // is not among the candidates.
        chosen = systemDrive;
    }
    if (chosen.empty()) {
        // Without a system drive there is no sound last choice.
        return std::nullopt;
    }
    // "c:\" becomes "C:\kinsttemp\". The folder is returned even if CreateDirectories fails, since
    // its result is not checked.
    const std::u16string folder = AsciiUpper(chosen) + u"kinsttemp\\";
    if (!platform::DirectoryExists(folder)) {
        platform::CreateDirectories(folder);
    }
    return folder;
}

std::u16string ChooseWorkFolder() {
    if (auto temp = TempCandidate()) {
        return *temp;
    }
    if (auto folder = ChooseKinsttempFolder(kWorkFolderMinFreeMb)) {
        return *folder;
    }
    // The last choice is neither created nor checked for space; a module path without a backslash
    // gives just "kinsttemp\".
    const std::u16string exe = platform::GetModuleFileName();
    const size_t slash = exe.find_last_of(u'\\');
    return (slash == std::u16string::npos ? std::u16string() : exe.substr(0, slash + 1)) +
           u"kinsttemp\\";
}

void CleanWorkFolder(std::u16string_view resourceFolder) {
    std::u16string target(resourceFolder);
    // Case-sensitive match. "D:\kinsttemp\install_res\" loses its trailing backslashes and then
    // its last component, which leaves "D:\kinsttemp" to delete.
    if (target.find(u"kinsttemp\\install_res") != std::u16string::npos) {
        while (!target.empty() && target.back() == u'\\') {
            target.pop_back();
        }
        const size_t slash = target.find_last_of(u'\\');
        if (slash != std::u16string::npos) {
            target.resize(slash);
        }
    }
    const WinError e = platform::DeleteTree(target);
    // A folder that is already gone counts as removed.
    if (e == WinError::Success || e == WinError::FileNotFound || e == WinError::PathNotFound) {
        return;
    }
    // A path too long for MAX_PATH is left in place; otherwise it is moved to an empty destination
    // at the next restart, with ReplaceExisting.
    if (target.size() < kMaxPath) {
        platform::MoveFile(
            target, u"",
            platform::MoveFlags::DelayUntilReboot | platform::MoveFlags::ReplaceExisting);
    }
}

}  // namespace zeph
