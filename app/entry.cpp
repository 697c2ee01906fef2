/*
 * Starts the installer process. JoinInstallerArguments rebuilds a command line that
 * ParseCommandLine can read back. WinMain parses the line, and unless "update" is given it takes
 * the single-instance mapping and tries a self-update. It then installs the crash and rule-report
 * hooks and runs the install routine between adding and removing the firewall exception for its
 * own file.
 */
#include "app/entry.h"

#include "app/command_line.h"
#include "app/firewall_exception.h"
#include "app/installer.h"
#include "app/report_hooks.h"
#include "app/update_checker.h"
#include "platform/processes/kernel_objects.h"
#include "platform/processes/process.h"

namespace zeph {
namespace {

constexpr uint64_t kSingleInstanceBytes = 4;

bool HasBlank(std::u16string_view text) {
    return text.find_first_of(u" \t") != std::u16string_view::npos;
}

}  // namespace

std::u16string JoinInstallerArguments(const std::vector<std::u16string>& arguments) {
    std::u16string line;
    for (const auto& argument : arguments) {
        if (!line.empty()) {
            line.push_back(u' ');
        }
        if (!HasBlank(argument)) {
            line += argument;
            continue;
        }
        // The quote goes after the first ":" or "=", so -dir:C:\a b becomes -dir:"C:\a b", which
        // the switch grammar reads as one value. A blank before the separator, or a non-switch,
        // quotes the whole argument instead.
        const bool isSwitch = !argument.empty() && (argument[0] == u'-' || argument[0] == u'/');
        const size_t separator = argument.find_first_of(u":=");
        if (isSwitch && separator != std::u16string::npos &&
            !HasBlank(std::u16string_view(argument).substr(0, separator))) {
            line += argument.substr(0, separator + 1);
            line += u'"';
            line += argument.substr(separator + 1);
            line += u'"';
        } else {
            line += u'"';
            line += argument;
            line += u'"';
        }
    }
    return line;
}

int WinMain(const std::u16string& commandLine, IInstallerScreens& screens) {
    const CommandLineArgs args = ParseCommandLine(commandLine);
    // instance is declared at function scope, so it lives until WinMain returns, across the whole
    // install.
    platform::FileMapping instance;
    if (!args.Has(u"update")) {
        const platform::WinError created =
            platform::FileMapping::Create(kSingleInstanceName, kSingleInstanceBytes, instance);
        if (created == platform::WinError::AlreadyExists) {
            // Another installer runs; it is not told.
            return 0;
        }
        UpdateChecker& checker = UpdateChecker::Instance();
        if (checker.CheckForUpdate() && checker.LaunchUpdate(commandLine)) {
            return 0;
        }
    }
    InstallCrashHandler();
    InstallRuleReports();
    const std::u16string exePath = platform::GetModuleFileName();
    AddFirewallException(exePath);
    RunInstaller(commandLine, screens, exePath);
    RemoveFirewallException(exePath);
    return 0;
}

}  // namespace zeph
