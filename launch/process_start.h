// Starting a program from a file path and a parameter text, as every start
// of the installer forms it: "\"path\" params".
#pragma once

#include <cstdint>
#include <string>

namespace zeph {

// Waits without a time limit.
inline constexpr uint32_t kWaitForever = 0xFFFFFFFF;

// "\"%s\" %s" from the path and the parameters.
std::u16string ProcessCommandLine(const std::u16string& path, const std::u16string& params);

// Starts the program with its window shown (show non-zero) or hidden; when
// waitMs is not 0 waits up to that long for it. True when it was started.
bool StartProcess(int32_t show, const std::u16string& path, const std::u16string& params,
                  uint32_t waitMs);

}  // namespace zeph
