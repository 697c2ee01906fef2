// Files, registry and program folder for the engine, through the machine
// profile.
#include "ui/system_access.h"

#include <span>

#include "platform/drawing/image.h"
#include "platform/machine/files.h"
#include "platform/machine/registry.h"
#include "platform/processes/process.h"
#include "platform/processes/shell.h"

namespace zeph::ui {

std::optional<std::string> ReadFileBytes(std::u16string_view path) {
    std::string bytes;
    // Any failure status becomes nullopt, so callers cannot tell a missing file from a read error.
    if (platform::ReadWholeFile(path, bytes) != platform::WinError::Success) {
        return std::nullopt;
    }
    return bytes;
}

std::optional<platform::Bitmap> ReadPictureFile(std::u16string_view path) {
    const auto bytes = ReadFileBytes(path);
    if (!bytes) {
        return std::nullopt;
    }
    // The span only views the string's bytes as unsigned, without copying them, and `bytes` stays
    // alive until the decode returns.
    return platform::DecodeImage(
        std::span(reinterpret_cast<const std::uint8_t*>(bytes->data()), bytes->size()));
}

std::vector<std::u16string> InstalledFontValueNames() {
    platform::RegKey key;
    if (platform::RegKey::Open(platform::Hive::LocalMachine,
                               u"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Fonts",
                               platform::RegAccess::Read, platform::RegView::Default,
                               key) != platform::WinError::Success) {
        // A failed open and a failed enumeration both give the same empty list as a key with no
        // values.
        return {};
    }
    std::vector<platform::RegValueEntry> values;
    if (key.EnumValues(values) != platform::WinError::Success) {
        return {};
    }
    std::vector<std::u16string> names;
    names.reserve(values.size());
    for (auto& v : values) {
        names.push_back(std::move(v.name));
    }
    return names;
}

std::u16string ProgramFolder() {
    std::u16string exe = platform::GetModuleFileName();
    const std::size_t slash = exe.find_last_of(u'\\');
    if (slash == std::u16string::npos) {
        return u".\\";
    }
    // Example: "C:\app\zeph.exe" has its last backslash at index 6, so erasing from 7 leaves
    // "C:\app\".
    exe.erase(slash + 1);
    return exe;
}

namespace {

ShellOpener& Opener() {
    // The function-local static is built on first use, so it exists even when called during other
    // static initialisation; it stays empty until set.
    static ShellOpener opener;
    return opener;
}

}  // namespace

void SetShellOpener(ShellOpener opener) {
    Opener() = std::move(opener);
}

void OpenWithShell(std::u16string_view target) {
    TryOpenWithShell(target);
}

bool TryOpenWithShell(std::u16string_view target) {
    // A set opener is reported as success without any check of its outcome.
    if (Opener()) {
        Opener()(target);
        return true;
    }
    return platform::ShellOpen(target) == platform::WinError::Success;
}

}  // namespace zeph::ui
