// Memory figures of the benchmark process itself, for the benchmarks that
// show that memory does not follow the size of what they move.
#pragma once

#include <fstream>
#include <string>

namespace zeph::bench {

// A "VmRSS:" or "VmHWM:" line of /proc/self/status, in KiB; -1 when absent.
inline long StatusKiB(const char* field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind(field, 0) == 0) {
            return std::stol(line.substr(std::string(field).size()));
        }
    }
    return -1;
}

}  // namespace zeph::bench
