// The desktop shell: opening a URL or a file with its default program, and
// the clipboard's text.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "platform/win_error.h"

namespace zeph::platform {

// ShellExecute "open" through xdg-open, as the interactive user when this
// process runs as root. A Windows path is opened as its host file. Fails
// with NoAssociation when xdg-open is missing or reports failure,
// FileNotFound for a file that does not exist.
WinError ShellOpen(std::u16string_view target);

// The clipboard's text. The window backend registers the desktop's
// clipboard (reader and writer); without them (headless) the process keeps
// its own, empty at start, so that copy and paste work inside it.
using ClipboardProvider = std::function<std::u16string()>;
using ClipboardWriter = std::function<bool(std::u16string_view)>;
void SetClipboardProvider(ClipboardProvider provider);
void SetClipboardWriter(ClipboardWriter writer);
std::u16string GetClipboardText();
// False when the desktop's clipboard refused the text.
bool SetClipboardText(std::u16string_view text);

}  // namespace zeph::platform
