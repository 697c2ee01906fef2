// Where the installer unpacks its packet: the temporary folder when its
// drive is fixed and has room, else a "kinsttemp" folder on the fixed,
// non-USB drive with the most free space (the system drive last), else
// beside the installer. Also the clean-up of that folder at the end.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace zeph {

// Free space the work folder needs, in MiB (2^20 bytes).
inline constexpr uint64_t kWorkFolderMinFreeMb = 200;

// The chosen folder, always ending in a backslash.
std::u16string ChooseWorkFolder();

// "<drive>\kinsttemp\" on the best drive with at least `minFreeMb` MiB free
// for the caller, created with its parents; nullopt when no drive has the
// room. The install driver uses it with its own threshold for packages.
std::optional<std::u16string> ChooseKinsttempFolder(uint64_t minFreeMb);

// Removes what the installer unpacked: the whole "kinsttemp" folder when
// the resource folder lies in one, else the resource folder itself. What
// cannot be removed now is removed at the next restart.
void CleanWorkFolder(std::u16string_view resourceFolder);

}  // namespace zeph
