// A small, fresh file system for tests of what happens when the disk fills
// up: a tmpfs of a given size mounted on a temporary folder. Mounting needs
// root; without it (or where mounting is refused, as in some containers)
// Mounted() is false and Reason() says why, for the test's skip message.
//
//   SmallDisk disk(64 * 1024);
//   if (!disk.Mounted()) GTEST_SKIP() << disk.Reason();
//
// Test threads only; the disk is unmounted with the object.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>

#include "tests/support/temp_dir.h"

namespace zeph::test {

class SmallDisk {
  public:
    explicit SmallDisk(size_t bytes);
    ~SmallDisk();
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;

    bool Mounted() const { return m_mounted; }
    const std::string& Reason() const { return m_reason; }
    const std::filesystem::path& Path() const { return m_mountPoint; }

    // Fills what space is left with a file "filler" (its size comes back);
    // removing it frees the space again.
    size_t Fill() const;
    void Free() const;

  private:
    TempDir m_dir;
    std::filesystem::path m_mountPoint;
    bool m_mounted = false;
    std::string m_reason;
};

}  // namespace zeph::test
