// zephctl prefix: create, show and restart the machine profile.
#include <cstdio>
#include <ctime>
#include <string>

#include "base/ascii.h"
#include "base/strings.h"
#include "platform/machine/clock.h"
#include "platform/machine/drives.h"
#include "platform/machine/files.h"
#include "platform/machine/firewall.h"
#include "platform/machine/paths.h"
#include "platform/machine/profile.h"
#include "platform/machine/registry.h"
#include "platform/machine/system_info.h"
#include "tools/command.h"
#include "tools/machine_presets.h"

namespace zephctl {
namespace {

using namespace zeph;
using namespace zeph::platform;

// Creates or changes a machine profile folder, prints what it holds, and acts out a restart of
// that machine. RunPrefix takes init, show or reboot from the first argument and hands the rest to
// Init, Show or Reboot. Each of these first takes --prefix, or the default path, through
// ProfileRoot and then refuses any option left over. Init merges a preset and the single options
// into one ProfileChanges for InitProfile, and applies --with states only once that write has
// succeeded. Show and Reboot open the profile and make it current before calls that take no
// profile argument, such as GetKnownFolder, GetPendingRenames and the registry functions, and
// Reboot reuses InitProfile with only the tick origin set.
std::string PrefixHelp() {
    std::string presets;
    // Each preset line starts in the option column, and its name is padded to 20 characters so the
    // descriptions line up; a 4-character name gets 16 spaces.
    for (const auto& preset : MachinePresets()) {
        presets += "               " + std::string(preset.name) +
                   std::string(20 - std::string(preset.name).size(), ' ') + preset.description +
                   "\n";
    }
    // The raw strings are joined with the preset list and MachineStateHelp(), so the help always
    // shows the presets and --with items that the code accepts.
    return std::string(R"(usage: zephctl prefix init [OPTIONS]
       zephctl prefix show [--prefix DIR]
       zephctl prefix reboot [--prefix DIR]

The machine profile: the folder that makes this machine look like the
Windows machine the installer expects ($ZEPH_PREFIX, by default
$XDG_DATA_HOME/zephsetup/prefix). See docs/machine-profile.md.

  init     create the profile, or change it; options not given keep their value:
             --prefix DIR                the profile folder instead of $ZEPH_PREFIX
             --preset NAME               a common target machine; the options
                                         below change it further:
)") + presets +
           R"(             --with ITEM                 add what the installer's probes look for
                                         (repeatable):
)" + MachineStateHelp() +
           R"(             --version MAJOR.MINOR.BUILD  Windows version, e.g. 10.0.19045 or 6.1.7601
             --server | --workstation    product type
             --service-pack N            service pack number
             --arch x86|x64|arm64        native architecture
             --wow64 0|1                 1: the installer runs as a 32-bit process
             --code-page N               ANSI code page (936)
             --computer-name NAME        up to 15 characters
             --session-id N              session of the installer's processes
             --drive L=PATH[,TYPE[,BUS[,FREE_MB]]]
                                         add or replace drive L: TYPE fixed, removable,
                                         remote, cdrom or ramdisk; BUS sata, nvme, usb,
                                         ...; FREE_MB simulates the free space
             --remove-drive L            remove drive L
  show     print the facts, folders, drives, firewall list and pending
           restart operations
  reboot   what a restart does: carry out the moves and deletions delayed
           until the restart, drop the RunOnce entries (they are listed, not
           run) and start the tick count again
)";
}

// Built once at static initialisation, so the c_str() pointer passed to WantsHelp and ZEPH_COMMAND
// stays valid for the whole run.
const std::string kPrefixHelpText = PrefixHelp();

// Accepts plain decimal digits only: no sign, no spaces, no 0x. At most 19 digits are allowed, and
// since 19 nines stay below 2^64 the loop cannot overflow before the max check. On failure out is
// left as it was.
bool ParseUnsigned(const std::string& text, uint64_t max, uint64_t& out) {
    if (text.empty() || text.size() > 19) {
        return false;
    }
    uint64_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') {
            return false;
        }
        value = value * 10 + static_cast<uint64_t>(c - '0');
    }
    if (value > max) {
        return false;
    }
    out = value;
    return true;
}

// Removes --prefix and its value from args, so the later NoOptionsLeft check does not see them.
std::string ProfileRoot(Args& args) {
    std::string root;
    if (!TakeOption(args, "--prefix", root)) {
        root = DefaultProfilePath();
    }
    return root;
}

// "D=/mnt/usb,removable,usb,2048"
bool ParseDrive(const std::string& argument, DriveSpec& drive, std::string& error) {
    // The text needs at least an ASCII letter, '=' and one more character. Because of that, the
    // split below always produces at least one field.
    if (argument.size() < 3 || argument[1] != '=' ||
        !((argument[0] >= 'A' && argument[0] <= 'Z') ||
          (argument[0] >= 'a' && argument[0] <= 'z'))) {
        error = "--drive wants L=PATH[,TYPE[,BUS[,FREE_MB]]], not \"" + argument + "\"";
        return false;
    }
    // The letter is upper-cased so that "d=..." and "D=..." name the same drive.
    drive.letter = AsciiToUpper(static_cast<char16_t>(argument[0]));
    std::vector<std::string> parts;
    size_t pos = 2;
    // Splits everything after "L=" on commas. The test is <= so that a trailing comma still yields
    // a final empty field. For "D=/mnt/usb,removable,usb,2048" the fields are "/mnt/usb",
    // "removable", "usb" and "2048".
    while (pos <= argument.size()) {
        size_t comma = argument.find(',', pos);
        if (comma == std::string::npos) {
            comma = argument.size();
        }
        parts.push_back(argument.substr(pos, comma - pos));
        pos = comma + 1;
    }
    // This catches forms such as "D=,usb", where the first field is present but empty.
    if (parts[0].empty()) {
        error = "--drive " + argument + ": the host folder is missing";
        return false;
    }
    drive.hostPath = parts[0];  // a relative folder is inside the profile
    drive.type = DriveType::Fixed;
    // An empty field keeps its default. "D=/x,,nvme" keeps the type Fixed but sets the bus to
    // nvme.
    if (parts.size() > 1 && !parts[1].empty()) {
        const auto type = ParseDriveType(parts[1]);
        if (!type) {
            error = "--drive " + argument + ": unknown type \"" + parts[1] + "\"";
            return false;
        }
        drive.type = *type;
    }
    // The default bus follows the chosen type: removable gives usb, fixed gives sata, and any
    // other type gives unknown. An explicit BUS field then overrides it.
    drive.bus = drive.type == DriveType::Removable ? BusType::Usb
                : drive.type == DriveType::Fixed   ? BusType::Sata
                                                   : BusType::Unknown;
    if (parts.size() > 2 && !parts[2].empty()) {
        const auto bus = ParseBusType(parts[2]);
        if (!bus) {
            error = "--drive " + argument + ": unknown bus \"" + parts[2] + "\"";
            return false;
        }
        drive.bus = *bus;
    }
    if (parts.size() > 3 && !parts[3].empty()) {
        uint64_t mb = 0;
        // The bound UINT64_MAX >> 20 keeps FREE_MB × 2^20, the size in bytes, within 64 bits.
        if (!ParseUnsigned(parts[3], UINT64_MAX >> 20, mb)) {
            error = "--drive " + argument + ": FREE_MB must be a number";
            return false;
        }
        drive.freeMb = mb;
    }
    // This check comes last, so a bad type or bus in an earlier field is reported before the field
    // count.
    if (parts.size() > 4) {
        error = "--drive " + argument + ": too many fields";
        return false;
    }
    return true;
}

// Prints every problem to stderr and returns 0 when there are none, otherwise 1. Reboot acts on
// the return value; Init prints the problems only as information.
int PrintProblems(const std::vector<ProfileProblem>& problems) {
    for (const auto& problem : problems) {
        std::fprintf(stderr, "zephctl: %s\n", problem.ToString().c_str());
    }
    return problems.empty() ? 0 : 1;
}

int Init(Args args) {
    const std::string root = ProfileRoot(args);
    ProfileChanges changes;
    std::string value;
    // The preset is loaded first so that the single options below override its values. Per the
    // help text, any option not given keeps the value already stored in the profile.
    if (TakeOption(args, "--preset", value)) {
        const MachinePreset* preset = FindMachinePreset(value);
        if (preset == nullptr) {
            return Fail("unknown preset \"" + value + "\" (zephctl prefix --help lists them)");
        }
        changes = preset->changes;
    }
    std::vector<std::string> states;
    // Every --with item is checked here, before anything is written, but it is applied only after
    // InitProfile has succeeded.
    while (TakeOption(args, "--with", value)) {
        std::string error;
        if (!IsMachineState(value, error)) {
            return Fail(error);
        }
        states.push_back(value);
    }
    if (TakeOption(args, "--version", value)) {
        unsigned major = 0, minor = 0, build = 0;
        char extra = 0;
        // The trailing %c makes sscanf return 4 when text follows the build number. "10.0.19045"
        // gives 3 and is accepted; "10.0.19045x" gives 4 and "10.0" gives 2, and both are refused.
        if (std::sscanf(value.c_str(), "%u.%u.%u%c", &major, &minor, &build, &extra) != 3) {
            return Fail("--version wants MAJOR.MINOR.BUILD, such as 10.0.19045");
        }
        changes.major = major;
        changes.minor = minor;
        changes.build = build;
    }
    // Both flags are taken before the conflict test, so giving both is an error. Giving neither
    // leaves the product type as the preset or the profile has it.
    const bool server = TakeFlag(args, "--server");
    const bool workstation = TakeFlag(args, "--workstation");
    if (server && workstation) {
        return Fail("--server and --workstation exclude each other");
    }
    if (server) {
        changes.productType = ProductType::Server;
    } else if (workstation) {
        changes.productType = ProductType::Workstation;
    }
    uint64_t number = 0;
    if (TakeOption(args, "--service-pack", value)) {
        // 0xFFFF is the largest value that the uint16_t cast below can hold without change.
        if (!ParseUnsigned(value, 0xFFFF, number)) {
            return Fail("--service-pack wants a number");
        }
        changes.servicePackMajor = static_cast<uint16_t>(number);
    }
    if (TakeOption(args, "--arch", value)) {
        const auto arch = ParseArchitecture(value);
        if (!arch) {
            return Fail("--arch wants x86, x64 or arm64, not \"" + value + "\"");
        }
        changes.architecture = *arch;
    }
    if (TakeOption(args, "--wow64", value)) {
        if (value != "0" && value != "1") {
            return Fail("--wow64 wants 0 or 1");
        }
        changes.wow64Process = value == "1";
    }
    if (TakeOption(args, "--code-page", value)) {
        // Code page 0 is refused, as is anything above 65535.
        if (!ParseUnsigned(value, 65535, number) || number == 0) {
            return Fail("--code-page wants a code page number such as 936");
        }
        changes.ansiCodePage = static_cast<uint32_t>(number);
    }
    if (TakeOption(args, "--computer-name", value)) {
        // The 15-character limit counts the bytes of the UTF-8 argument, before it is converted to
        // UTF-16.
        if (value.empty() || value.size() > 15) {
            return Fail("--computer-name wants 1 to 15 characters");
        }
        changes.computerName = U16(value);
    }
    if (TakeOption(args, "--session-id", value)) {
        if (!ParseUnsigned(value, 0xFFFFFFFF, number)) {
            return Fail("--session-id wants a number");
        }
        changes.sessionId = static_cast<uint32_t>(number);
    }
    // --drive may be repeated; each parsed drive is appended in the order given.
    while (TakeOption(args, "--drive", value)) {
        DriveSpec drive;
        std::string error;
        if (!ParseDrive(value, drive, error)) {
            return Fail(error);
        }
        changes.drives.push_back(drive);
    }
    while (TakeOption(args, "--remove-drive", value)) {
        // Both "D" and "D:" are accepted. Only the first character is stored.
        if (value.size() != 1 && !(value.size() == 2 && value[1] == ':')) {
            return Fail("--remove-drive wants a drive letter");
        }
        changes.removedDrives.push_back(static_cast<char16_t>(value[0]));
    }
    std::string error;
    // Unknown options are rejected first, then any stray positional word.
    if (!NoOptionsLeft(args, error)) {
        return Fail(error);
    }
    if (!args.empty()) {
        return Fail("unexpected argument " + args[0]);
    }
    std::vector<ProfileProblem> problems;
    // If InitProfile fails, its problems explain why and the profile is left unchanged. If it
    // succeeds, any problems it reports are still printed below.
    if (!InitProfile(root, changes, problems)) {
        PrintProblems(problems);
        return Fail("the profile at " + root + " was not changed (mend the files named above)");
    }
    PrintProblems(problems);
    if (!states.empty()) {
        // AddMachineState takes no profile argument, so the freshly written profile is made
        // current first. The first failing state stops the command.
        SetCurrentProfile(Profile::Open(root));
        for (const auto& state : states) {
            if (!AddMachineState(state, error)) {
                return Fail(error);
            }
        }
    }
    std::printf("profile ready at %s\n", root.c_str());
    return 0;
}

// Milliseconds are dropped by integer division, so 5999 ms becomes 5 s. The time is then formatted
// in the host's local time zone.
std::string FormatMs(int64_t ms) {
    const time_t seconds = static_cast<time_t>(ms / 1000);
    tm local{};
    localtime_r(&seconds, &local);
    char text[64];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
    return text;
}

int Show(Args args) {
    const std::string root = ProfileRoot(args);
    std::string error;
    if (!NoOptionsLeft(args, error)) {
        return Fail(error);
    }
    auto profile = Profile::Open(root);
    SetCurrentProfile(profile);
    const SystemFacts& f = profile->Facts();
    std::printf("profile     %s\n", profile->Root().c_str());
    // The service-pack part is empty when servicePackMajor is 0. The temporary string behind
    // c_str() lives until printf returns.
    std::printf(
        "windows     %u.%u.%u %s%s, %s\n", f.major, f.minor, f.build,
        ProductTypeWord(f.productType),
        f.servicePackMajor ? (", service pack " + std::to_string(f.servicePackMajor)).c_str() : "",
        ArchitectureWord(f.architecture));
    std::printf("installer   %s\n", profile->IsWow64Process()
                                        ? "a 32-bit (WOW64) process: 32-bit registry view"
                                        : "a native process: 64-bit registry view");
    std::printf("computer    %s, user %s, code page %u, session %u\n", U8(f.computerName).c_str(),
                U8(f.userName).c_str(), f.ansiCodePage, f.sessionId);
    // A tickOriginMs of 0 means Reboot has never recorded a restart, so the tick count is
    // described as counting from the host's boot.
    std::printf("tick count  %llu ms %s\n", static_cast<unsigned long long>(GetTickCount64()),
                f.tickOriginMs > 0 ? ("since the restart at " + FormatMs(f.tickOriginMs)).c_str()
                                   : "since the host's boot");
    std::printf("\nfolders\n");
    // The folders print in this order. A folder for which GetKnownFolder returns an empty path is
    // skipped.
    const std::pair<const char*, KnownFolder> folders[] = {
        {"Windows", KnownFolder::Windows},
        {"System", KnownFolder::System},
        {"SysWOW64", KnownFolder::SystemWow64},
        {"Program Files", KnownFolder::ProgramFilesNative},
        {"Program Files (x86)", KnownFolder::ProgramFilesX86},
        {"ProgramData", KnownFolder::ProgramData},
        {"AppData", KnownFolder::AppData},
        {"Local AppData", KnownFolder::LocalAppData},
        {"Temp", KnownFolder::Temp},
        {"Desktop", KnownFolder::Desktop},
    };
    for (const auto& [label, folder] : folders) {
        const std::u16string path = GetKnownFolder(folder);
        if (path.empty()) {
            continue;
        }
        std::printf("  %-20s %-45s %s\n", label, U8(path).c_str(),
                    ToHostPath(path).value_or("(no drive)").c_str());
    }
    std::printf("\ndrives\n");
    for (const auto& drive : profile->Drives()) {
        // Builds the drive's root path, such as "D:\", for the free-space query.
        const std::u16string rootPath = std::u16string(1, drive.letter) + u":\\";
        DiskFreeSpace space;
        std::string free = "free: unknown";
        // Free space is shown in MiB by shifting the byte count right by 20. "(simulated)" is
        // added when the drive has a FREE_MB value, which is nonzero.
        if (GetDiskFreeSpace(rootPath, space) == WinError::Success) {
            free = "free " + std::to_string(space.totalFreeBytes >> 20) + " MiB" +
                   (drive.freeMb ? " (simulated)" : "");
        }
        std::printf("  %c:  %-9s %-8s %-40s %s\n", static_cast<char>(drive.letter),
                    DriveTypeWord(drive.type), BusTypeWord(drive.bus), drive.hostPath.c_str(),
                    free.c_str());
    }
    const auto apps = AuthorizedApps();
    std::printf("\nfirewall    %zu authorised application%s\n", apps.size(),
                apps.size() == 1 ? "" : "s");
    for (const auto& app : apps) {
        std::printf("  %s  %s%s\n", U8(app.path).c_str(), U8(app.name).c_str(),
                    app.enabled ? "" : " (disabled)");
    }
    const auto pending = GetPendingRenames();
    std::printf("\nat the next restart: %zu operation%s\n", pending.size(),
                pending.size() == 1 ? "" : "s");
    for (const auto& op : pending) {
        if (op.to.empty()) {
            std::printf("  delete %s\n", U8(op.from).c_str());
        } else {
            std::printf("  move %s -> %s%s\n", U8(op.from).c_str(), U8(op.to).c_str(),
                        op.replace ? " (replacing)" : "");
        }
    }
    std::printf("\nregistry    %s/registry\n", profile->Root().c_str());
    std::printf("objects     %s\n", profile->ObjectDir().c_str());
    // Profile file problems and the problems of the four hives are gathered into one list. The
    // section prints only if that list has entries.
    std::vector<std::string> problems;
    for (const auto& p : profile->Problems()) {
        problems.push_back(p.ToString());
    }
    for (Hive hive : {Hive::LocalMachine, Hive::CurrentUser, Hive::ClassesRoot, Hive::Users}) {
        if (auto problem = HiveProblem(hive); !problem.empty()) {
            problems.push_back(problem);
        }
    }
    if (!problems.empty()) {
        std::printf("\nproblems (these files are left as they are until mended)\n");
        for (const auto& p : problems) {
            std::printf("  %s\n", p.c_str());
        }
    }
    return 0;
}

int Reboot(Args args) {
    const std::string root = ProfileRoot(args);
    std::string error;
    if (!NoOptionsLeft(args, error)) {
        return Fail(error);
    }
    auto profile = Profile::Open(root);
    SetCurrentProfile(profile);
    // A damaged profile stops the command before any rename, RunOnce deletion or tick change.
    if (PrintProblems(profile->Problems()) != 0) {
        return Fail("the profile has damaged files; nothing was done");
    }
    int failures = 0;
    // Every delayed operation is attempted. A failure is counted and printed but does not stop the
    // rest.
    for (const auto& outcome : CarryOutPendingRenames()) {
        const auto& op = outcome.operation;
        const std::string what =
            op.to.empty() ? "delete " + U8(op.from) : "move " + U8(op.from) + " -> " + U8(op.to);
        if (outcome.result == WinError::Success) {
            std::printf("done    %s\n", what.c_str());
        } else {
            ++failures;
            std::printf("failed  %s: %s\n", what.c_str(), WinErrorMessage(outcome.result).c_str());
        }
    }
    // RunOnce entries run once at the next logon and are removed; here they
    // are only listed.
    for (RegView view : {RegView::Wow64_64, RegView::Wow64_32}) {
        // A view in which the RunOnce key cannot be opened is skipped.
        RegKey runOnce;
        if (RegKey::Open(Hive::LocalMachine,
                         u"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\RunOnce", RegAccess::All,
                         view, runOnce) != WinError::Success) {
            continue;
        }
        std::vector<RegValueEntry> values;
        runOnce.EnumValues(values);
        for (const auto& value : values) {
            std::printf("RunOnce %s (%s) dropped, not run\n", U8(value.name).c_str(),
                        U8(runOnce.Path()).c_str());
            // The values were listed in full above, so deleting them one by one here does not
            // disturb the loop.
            runOnce.DeleteValue(value.name);
        }
        // The 64-bit view is handled first. When the profile is not 64-bit, the loop stops there
        // and the 32-bit view is never visited.
        if (!profile->Is64Bit()) {
            break;
        }
    }
    ProfileChanges changes;
    // UnixTime() multiplied by 1000 gives the origin in milliseconds. It is the only field set, so
    // the rest of the profile keeps its values.
    changes.tickOriginMs = UnixTime() * 1000;
    std::vector<ProfileProblem> problems;
    if (!InitProfile(root, changes, problems)) {
        PrintProblems(problems);
        return Fail("the tick count was not restarted");
    }
    // Failed operations are reported only after the tick count has been restarted, so the restart
    // is recorded even when some moves failed.
    if (failures > 0) {
        return Fail(std::to_string(failures) + " delayed operation" + (failures == 1 ? "" : "s") +
                    " failed (listed above)");
    }
    std::printf("restarted\n");
    return 0;
}

// Help is handled before anything else. The first word picks the subcommand, and the remaining
// arguments are passed on without it.
int RunPrefix(const Args& all) {
    if (WantsHelp(all, kPrefixHelpText.c_str())) {
        return 0;
    }
    if (all.empty()) {
        return Fail("prefix needs init, show or reboot (see zephctl prefix --help)");
    }
    Args rest(all.begin() + 1, all.end());
    if (all[0] == "init") {
        return Init(rest);
    }
    if (all[0] == "show") {
        return Show(rest);
    }
    if (all[0] == "reboot") {
        return Reboot(rest);
    }
    return Fail("unknown prefix command \"" + all[0] + "\" (init, show or reboot)");
}

}  // namespace

// Connects the command word "prefix" to RunPrefix, together with its one-line summary and help
// text.
ZEPH_COMMAND("prefix", "the machine profile: init, show, reboot", RunPrefix,
             kPrefixHelpText.c_str());

}  // namespace zephctl
