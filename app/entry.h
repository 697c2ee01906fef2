// The installer's process from its first instruction to its exit: the
// single-instance check and the self-update hand-over (both skipped by a
// process started with the switch "update"), the crash handler, the
// firewall exception around the install routine. The exit code is always 0.
#pragma once

#include <string>
#include <vector>

#include "app/screens.h"

namespace zeph {

// The named mapping that marks a running installer.
inline constexpr const char16_t* kSingleInstanceName =
    u"zedozurerare_{0A3C83FD-7B1D-4c3f-8932-190BA6D25F90}";

// `commandLine` is the text after the program name.
int WinMain(const std::u16string& commandLine, IInstallerScreens& screens);

// The command line after the program name from separate arguments: an
// argument with blanks is quoted, for a switch only its value
// (-name:"a b"), so that the switch grammar reads it back.
std::u16string JoinInstallerArguments(const std::vector<std::u16string>& arguments);

}  // namespace zeph
