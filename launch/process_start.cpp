#include "launch/process_start.h"

#include "base/format.h"
#include "platform/machine/system_info.h"
#include "platform/processes/process.h"
#include "platform/processes/shell.h"
#include "rules/session_tokens.h"

namespace zeph {
namespace {

// The command line buffer of the shell-token start.
constexpr size_t kShellCommandLineChars = 1024;

bool Start(const std::u16string& commandLine, platform::ShowWindow show, platform::StartAs as) {
    platform::StartOptions options;
    options.show = show;
    options.as = as;
    platform::Process process;
    return platform::StartProcess(commandLine, options, process) == platform::WinError::Success;
}

platform::ShowWindow ShowOrHide(int32_t show) {
    return show != 0 ? platform::ShowWindow::Show : platform::ShowWindow::Hide;
}

}  // namespace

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

bool StartInUserSession(const std::u16string& path, const std::u16string& params, int32_t show) {
    UserToken token;
    if (GetTokenInActiveSession(token) != 0) {
        return false;
    }
    return Start(ProcessCommandLine(path, params), ShowOrHide(show), token.startAs);
}

bool StartAsSessionUser(const std::u16string& path, const std::u16string& params,
                        int32_t /*show*/) {
    UserToken token;
    if (GetActiveUserToken(token, TokenForm::Plain) != 0) {
        return false;
    }
    // Without STARTF_USESHOWWINDOW the show value is not read.
    return Start(ProcessCommandLine(path, params), platform::ShowWindow::ShowDefault,
                 token.startAs);
}

bool StartWithExplorerToken(const std::u16string& path, const std::u16string& params) {
    const auto shells = platform::FindProcessesByName(u"explorer.exe");
    if (shells.empty()) {
        return false;
    }
    std::u16string commandLine = ProcessCommandLine(path, params);
    if (commandLine.size() >= kShellCommandLineChars) {
        commandLine.resize(kShellCommandLineChars - 1);
    }
    // The shell runs as the interactive user: start as that user.
    return Start(commandLine, platform::ShowWindow::ShowDefault,
                 platform::StartAs::InteractiveUser);
}

bool OpenUrl(const std::u16string& url) {
    if (platform::ShellOpen(url) == platform::WinError::Success) {
        return true;
    }
    if (Start(ProcessCommandLine(u"IEXPLORE.EXE", url), platform::ShowWindow::ShowNormal,
              platform::StartAs::Self)) {
        return true;
    }
    const std::u16string programFiles =
        platform::GetKnownFolder(platform::KnownFolder::ProgramFiles);
    return StartWithExplorerToken(programFiles + u"\\Internet Explorer\\iexplore.exe", url);
}

}  // namespace zeph
