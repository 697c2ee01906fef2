#include "platform/machine/file_sharing.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>

namespace zeph::platform {
namespace {

// Sharing is kept in open-file-description locks on bytes far beyond any
// file's end: each handle holds a shared lock on the bytes that say what it
// uses and what it refuses to share, and an open checks the others' bytes.
// The locks belong to the open file, so they are per handle (also inside one
// process) and vanish with the process.
constexpr off_t kShareBase = 0x7FFFFFFF00000000LL;
enum ShareSlot : off_t {
    kHasRead = 0,
    kHasWrite,
    kHasDelete,
    kDenyRead,
    kDenyWrite,
    kDenyDelete,
};

// The lock of one byte: `type` on the slot's byte.
struct flock SlotLock(short type, ShareSlot slot) {
    struct flock fl {};
    fl.l_type = type;
    fl.l_whence = SEEK_SET;
    fl.l_start = kShareBase + slot;
    fl.l_len = 1;
    return fl;
}

bool TakeSlot(int fd, ShareSlot slot) {
    struct flock fl = SlotLock(F_RDLCK, slot);
    return ::fcntl(fd, F_OFD_SETLK, &fl) == 0;
}

// True when another handle holds the slot.
bool OthersHold(int fd, ShareSlot slot) {
    struct flock fl = SlotLock(F_WRLCK, slot);
    if (::fcntl(fd, F_OFD_GETLK, &fl) != 0) {
        return false;
    }
    return fl.l_type != F_UNLCK;
}

}  // namespace

Wants AccessWants(FileAccess access) {
    const auto bits = static_cast<uint32_t>(access);
    Wants w;
    const bool all = (bits & static_cast<uint32_t>(FileAccess::All)) != 0;
    w.read = all || (bits & static_cast<uint32_t>(FileAccess::Read)) != 0;
    w.write = all || (bits & static_cast<uint32_t>(FileAccess::Write)) != 0;
    w.del = all || (bits & static_cast<uint32_t>(FileAccess::Delete)) != 0;
    return w;
}

// Registers first and checks after, so two opens racing each other both see
// the other and fail rather than both succeed.
bool RegisterSharing(int fd, Wants wants, FileShare share) {
    const auto s = static_cast<uint32_t>(share);
    const bool shareRead = (s & 1) != 0, shareWrite = (s & 2) != 0, shareDelete = (s & 4) != 0;
    if ((wants.read && !TakeSlot(fd, kHasRead)) || (wants.write && !TakeSlot(fd, kHasWrite)) ||
        (wants.del && !TakeSlot(fd, kHasDelete)) || (!shareRead && !TakeSlot(fd, kDenyRead)) ||
        (!shareWrite && !TakeSlot(fd, kDenyWrite)) ||
        (!shareDelete && !TakeSlot(fd, kDenyDelete))) {
        return true;  // a file system without these locks shares everything
    }
    if ((wants.read && OthersHold(fd, kDenyRead)) || (wants.write && OthersHold(fd, kDenyWrite)) ||
        (wants.del && OthersHold(fd, kDenyDelete)) || (!shareRead && OthersHold(fd, kHasRead)) ||
        (!shareWrite && OthersHold(fd, kHasWrite)) ||
        (!shareDelete && OthersHold(fd, kHasDelete))) {
        return false;
    }
    return true;
}

bool DeletionRefused(const std::string& host) {
    const int fd = ::open(host.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0) {
        return false;
    }
    struct stat st {};
    const bool refused =
        ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && OthersHold(fd, kDenyDelete);
    ::close(fd);
    return refused;
}

}  // namespace zeph::platform
