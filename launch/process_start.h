// Starting a program from a file path and a parameter text, as every start
// of the installer forms it: "\"path\" params". A package runs in the
// interactive user's session either with the installer's rights
// (StartInUserSession) or as the person at the desk (StartAsSessionUser).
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

// With this process's own rights, in the active session. A user's
// membership of an administrators' group gives that user's own processes no
// rights here, so an installer running as root starts the package as root
// whoever sits at the desk; one running as a user starts it as that user.
// False when the installer runs as root and there is no session user, or the
// start failed.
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
