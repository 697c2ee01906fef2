// Windows sharing modes between open file handles, also across processes:
// what a handle registers when it opens, and the check a deletion or a move
// makes against the handles already open.
#pragma once

#include <string>

#include "platform/machine/files.h"

namespace zeph::platform {

// The rights an access asks for (GENERIC_ALL holds all three).
struct Wants {
    bool read = false, write = false, del = false;
};
Wants AccessWants(FileAccess access);

// Registers what the handle `fd` uses and refuses to share, then checks
// the other handles of the file; false when one of them conflicts (the
// caller closes `fd` then).
bool RegisterSharing(int fd, Wants wants, FileShare share);

// Whether an open handle refuses to let the file at `host` be deleted or
// renamed.
bool DeletionRefused(const std::string& host);

}  // namespace zeph::platform
