// Moves and deletions delayed until the next restart, inside the layer.
#pragma once

#include <string_view>

#include "platform/machine/files.h"

namespace zeph::platform {

// Adds an operation to PendingFileRenameOperations: an empty `to` deletes
// `from` at the restart; ReplaceExisting lets the move replace a file.
WinError RecordPendingRename(std::u16string_view from, std::u16string_view to, MoveFlags flags);

}  // namespace zeph::platform
