#include "launch/process_start.h"

#include "base/format.h"
#include "platform/process.h"

namespace zeph {

std::u16string ProcessCommandLine(const std::u16string& path, const std::u16string& params) {
    return FormatW(u"\"%s\" %s", path.c_str(), params.c_str());
}

bool StartProcess(int32_t show, const std::u16string& path, const std::u16string& params,
                  uint32_t waitMs) {
    platform::StartOptions options;
    options.show = show != 0 ? platform::ShowWindow::ShowDefault : platform::ShowWindow::Hide;
    platform::Process process;
    if (platform::StartProcess(ProcessCommandLine(path, params), options, process) !=
        platform::WinError::Success) {
        return false;
    }
    if (waitMs != 0) {
        process.Wait(waitMs);
    }
    return true;
}

}  // namespace zeph
