#include "tests/support/small_disk.h"

#include <fcntl.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

namespace zeph::test {

SmallDisk::SmallDisk(size_t bytes) {
    m_mountPoint = m_dir.Path() / "disk";
    std::filesystem::create_directories(m_mountPoint);
    if (geteuid() != 0) {
        m_reason = "a small disk needs a tmpfs mount, which needs root: skipped";
        return;
    }
    const std::string options = "size=" + std::to_string(bytes) + ",mode=0755";
    if (mount("tmpfs", m_mountPoint.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) != 0) {
        m_reason = std::string("mounting a tmpfs failed (") + std::strerror(errno) + "): skipped";
        return;
    }
    m_mounted = true;
}

SmallDisk::~SmallDisk() {
    if (m_mounted) {
        // Lazy: a file a test left open must not keep the mount alive.
        umount2(m_mountPoint.c_str(), MNT_DETACH);
    }
}

size_t SmallDisk::Fill() const {
    const std::string path = (m_mountPoint / "filler").string();
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd < 0) {
        return 0;
    }
    size_t total = 0;
    // Page by page, then byte by byte: not a byte of space is left.
    for (const size_t piece : {size_t{4096}, size_t{1}}) {
        const std::vector<char> block(piece, 'f');
        while (write(fd, block.data(), block.size()) == static_cast<ssize_t>(block.size())) {
            total += piece;
        }
    }
    close(fd);
    return total;
}

void SmallDisk::Free() const {
    std::error_code ec;
    std::filesystem::remove(m_mountPoint / "filler", ec);
}

}  // namespace zeph::test
