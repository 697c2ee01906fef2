// What the engine needs from the machine besides windows and drawing, all
// through the machine profile: files named by Windows-form paths, the
// installed-fonts list of the registry and the program's own folder.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/drawing/draw.h"

namespace zeph::ui {

// The whole file at a Windows-form path ("C:\dir\6001.xml"), or nothing
// when it cannot be read.
std::optional<std::string> ReadFileBytes(std::u16string_view path);
// The picture in such a file (PNG, JPEG, BMP, ICO), or nothing when it
// cannot be read or decoded.
std::optional<platform::Bitmap> ReadPictureFile(std::u16string_view path);

// Value names of HKEY_LOCAL_MACHINE\SOFTWARE\Microsoft\Windows NT\CurrentVersion\Fonts.
std::vector<std::u16string> InstalledFontValueNames();

// The folder of the running program, Windows form, with a trailing backslash.
std::u16string ProgramFolder();

// Opens a link or a file with the shell verb "open" (an element's `href`).
// The opener can be replaced (tests record instead of starting a browser);
// nullptr puts the platform's back.
using ShellOpener = std::function<void(std::u16string_view target)>;
void SetShellOpener(ShellOpener opener);
void OpenWithShell(std::u16string_view target);
// The same, telling whether the shell took it (a replaced opener always
// does), for callers that try something else when it did not.
bool TryOpenWithShell(std::u16string_view target);

}  // namespace zeph::ui
