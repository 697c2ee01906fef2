// Starting a program from a file path and a parameter text, as every start
// of the installer forms it: "\"path\" params". The session starts prefer
// the interactive user's account, so that an installer running with other
// rights starts a package as the person at the desk.
#pragma once

#include <cstdint>
#include <string>

namespace zeph {

// Waits without a time limit.
inline constexpr uint32_t kWaitForever = 0xFFFFFFFF;

// "\"%s\" %s" from the path and the parameters.
std::u16string ProcessCommandLine(const std::u16string& path, const std::u16string& params);

// Starts the program as this process's user with its window shown (show
// non-zero) or hidden; when waitMs is not 0 waits up to that long for it.
// True when it was started.
bool StartProcess(int32_t show, const std::u16string& path, const std::u16string& params,
                  uint32_t waitMs);

// As the active session's user (the administrator's form where the system
// has one); when that user does not administer the machine, as this
// process's own user placed in the session. False when there is no session
// user or the start failed.
bool StartInUserSession(const std::u16string& path, const std::u16string& params, int32_t show);

// As the active session's user, without the administrator test. The show
// value is passed without its "use it" flag, so the program takes its
// default state.
bool StartAsSessionUser(const std::u16string& path, const std::u16string& params, int32_t show);

// As the user who runs the desktop shell process ("explorer.exe"); false
// when no such process is running or the start failed.
bool StartWithExplorerToken(const std::u16string& path, const std::u16string& params);

// Opens a web page with the desktop's default program; else through the
// browser program's name; else through the shell's user.
bool OpenUrl(const std::u16string& url);

}  // namespace zeph
