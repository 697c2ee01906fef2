// The programs that processes on this machine run, read once from /proc:
// each process's program and the paths among its first arguments (the
// script an interpreter runs), so that deleting files can tell which are in use.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_set>

namespace zeph::platform {

class RunningPrograms {
  public:
    // Reads /proc now. Paths are kept as the processes name them, made
    // absolute by their spelling alone: a relative argument counts from the
    // process's working folder (a link /proc reads without going near the
    // folder's file system), "." and ".." are taken away lexically, and no
    // path is looked up where it points, so a stale network mount that
    // another process names never blocks the caller.
    static RunningPrograms Take();

    // Whether a process runs the file at `hostPath` as its program or names
    // it among its first arguments. The file is compared as spelled and by
    // its real path (the links in its folders followed), which is how the
    // kernel names a program and a working folder.
    bool Uses(const std::string& hostPath) const;

    // How many snapshots this process has taken.
    static uint64_t TakenCount();

  private:
    std::unordered_set<std::string> m_paths;
};

}  // namespace zeph::platform
