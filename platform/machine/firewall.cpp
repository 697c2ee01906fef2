/*
 * Keeps the firewall's list of authorised applications in the current profile's firewall.ini and
 * offers reading, lookup, adding and removal. Every public call reloads the file through Load,
 * which checks each section strictly; Write builds the whole file again from the in-memory list.
 * Paths are normalised through ParseWinPath and FormatWinPath and compared ignoring ASCII letter
 * case, so differently spelled forms of one path match. Add and Remove hold an exclusive lock on
 * firewall.ini.lock for the whole load, edit and atomic replace sequence.
 */
#include "platform/machine/firewall.h"

#include <cerrno>
#include <cstdio>

#include "base/ascii.h"
#include "base/strings.h"
#include "platform/machine/host_io.h"
#include "platform/machine/paths.h"
#include "platform/machine/profile.h"
#include "platform/machine/profile_files.h"

namespace zeph::platform {
namespace {

// firewall.ini holds one section per application: [app1], [app2], ...
// with path, name and enabled.
WinError Load(const std::string& file, std::vector<FirewallApp>& apps) {
    // Cleared first so that a missing file, or a read failure, leaves the caller with an empty
    // list.
    apps.clear();
    std::string bytes;
    if (const int err = ReadHostFile(file, bytes); err != 0) {
        // A missing file simply means no authorised applications; any other read failure is mapped
        // through WinErrorFromErrno.
        return err == ENOENT ? WinError::Success : WinErrorFromErrno(err);
    }
    std::vector<ProfileProblem> problems;
    const StrictIni ini = ParseStrictIni(bytes, file, problems);
    // Sections are taken in file order, and their names are never checked, so any section name
    // works.
    for (const auto& section : ini.sections) {
        FirewallApp app;
        bool hasPath = false;
        for (const auto& entry : section.entries) {
            if (entry.key == "path") {
                app.path = U16(entry.value);
                // A later path key overrides an earlier one, and an empty value counts as having
                // no path.
                hasPath = !entry.value.empty();
            } else if (entry.key == "name") {
                app.name = U16(entry.value);
            } else if (entry.key == "enabled") {
                if (entry.value != "0" && entry.value != "1") {
                    problems.push_back({file, entry.line, "enabled: expected 0 or 1"});
                }
                // Any value other than "0", including a bad value already reported, leaves the
                // application enabled.
                app.enabled = entry.value != "0";
            } else {
                problems.push_back({file, entry.line, "unknown key \"" + entry.key + "\""});
            }
        }
        // A section without a non-empty path is reported and dropped from the list.
        if (!hasPath) {
            problems.push_back({file, section.line, "[" + section.name + "] has no path"});
            continue;
        }
        apps.push_back(std::move(app));
    }
    // One problem anywhere fails the whole load with InvalidData after every problem is printed,
    // even though apps still holds the valid sections.
    if (!problems.empty()) {
        for (const auto& problem : problems) {
            std::fprintf(stderr, "zephsetup: %s\n", problem.ToString().c_str());
        }
        return WinError::InvalidData;
    }
    return WinError::Success;
}

std::string Write(const std::vector<FirewallApp>& apps) {
    std::string text = "; The firewall's authorised applications.\n";
    int index = 0;
    for (const auto& app : apps) {
        // Sections are renumbered from app1 on every write, so removing an entry shifts the
        // numbers of the later ones.
        text += "\n[app" + std::to_string(++index) + "]\n";
        text += "path=" + U8(app.path) + "\n";
        text += "name=" + U8(app.name) + "\n";
        text += std::string("enabled=") + (app.enabled ? "1" : "0") + "\n";
    }
    return text;
}

// A path that does not parse is kept verbatim. Example: "c:/Apps/./x.exe" parses to drive C with
// components Apps and x.exe, and formats as "C:\Apps\x.exe".
std::u16string Normal(std::u16string_view path) {
    const auto parsed = ParseWinPath(path);
    return parsed ? FormatWinPath(*parsed) : std::u16string(path);
}

bool SamePath(std::u16string_view a, std::u16string_view b) {
    return AsciiEqualsIgnoreCase(Normal(a), Normal(b));
}

std::string FilePath() {
    return CurrentProfile()->FilePath("firewall.ini");
}

}  // namespace

std::vector<FirewallApp> AuthorizedApps() {
    std::vector<FirewallApp> apps;
    // Any load failure, including a damaged file, reads as no authorised applications.
    if (Load(FilePath(), apps) != WinError::Success) {
        apps.clear();
    }
    return apps;
}

std::optional<FirewallApp> FindAuthorizedApp(std::u16string_view path) {
    // Linear search over a freshly loaded list; the first matching entry wins.
    for (auto& app : AuthorizedApps()) {
        if (SamePath(app.path, path)) {
            return app;
        }
    }
    return std::nullopt;
}

WinError AddAuthorizedApp(std::u16string_view path, std::u16string_view name) {
    if (path.empty()) {
        return WinError::InvalidParameter;
    }
    const std::string file = FilePath();
    HostFileLock lock(file + ".lock");
    std::vector<FirewallApp> apps;
    if (const WinError e = Load(file, apps); e != WinError::Success) {
        return e;  // a damaged list is left as it is
    }
    // Dropping every existing entry for the path first turns an add into a replacement; the new
    // entry goes last, enabled, with the normalised path.
    std::erase_if(apps, [&](const FirewallApp& app) { return SamePath(app.path, path); });
    apps.push_back({Normal(path), std::u16string(name), true});
    const int err = ReplaceHostFile(file, Write(apps));
    return err == 0 ? WinError::Success : WinErrorFromErrno(err);
}

WinError RemoveAuthorizedApp(std::u16string_view path) {
    const std::string file = FilePath();
    HostFileLock lock(file + ".lock");
    std::vector<FirewallApp> apps;
    if (const WinError e = Load(file, apps); e != WinError::Success) {
        return e;
    }
    const size_t removed =
        std::erase_if(apps, [&](const FirewallApp& app) { return SamePath(app.path, path); });
    // When nothing matched, the file is not rewritten.
    if (removed == 0) {
        return WinError::FileNotFound;
    }
    const int err = ReplaceHostFile(file, Write(apps));
    return err == 0 ? WinError::Success : WinErrorFromErrno(err);
}

}  // namespace zeph::platform
