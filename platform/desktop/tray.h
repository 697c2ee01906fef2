// Notification-area icons and their balloon tips, shaped like the shell's
// notify-icon calls so that window code drives them the same way: add an
// icon for an owner window and id, change its tooltip or picture, show a
// balloon, delete it. Clicks come back as the icon's callback message posted
// to the owner window, wParam = the icon's id, lParam = the mouse message
// (WM_LBUTTONDOWN then WM_LBUTTONUP for a click, the R and M pairs for the
// other buttons).
//
// Two backends:
//   Desktop    the session D-Bus: each icon is a StatusNotifierItem registered
//              with the desktop's StatusNotifierWatcher, each balloon a
//              desktop notification; the bus runs on a thread of its own,
//              whose events reach windows only through PostMessage.
//   Recording  nothing on screen; every call is kept for tests and headless
//              runs to read back (tray_recording.h).
//
// Every call may come from any thread.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/drawing/draw.h"
#include "platform/windows/message.h"

namespace zeph::platform {

// The shell's numbering of the operations and balloon icons.
enum class NotifyIconAction : std::uint32_t {
    Add = 0,
    Modify = 1,
    Delete = 2,
};

enum class BalloonIcon : std::uint32_t {
    None = 0,
    Info = 1,
    Warning = 2,
    Error = 3,
};

// The shell's field sizes, in UTF-16 units without the terminator; longer
// texts are cut (never inside a surrogate pair).
inline constexpr std::size_t kTrayTipMax = 127;
inline constexpr std::size_t kBalloonTitleMax = 63;
inline constexpr std::size_t kBalloonTextMax = 255;

// The shell keeps a balloon up for at least this long and at most the
// second figure, whatever time-out the caller asks for.
inline constexpr unsigned kBalloonMinimumMs = 10'000;
inline constexpr unsigned kBalloonMaximumMs = 30'000;

struct TrayBalloon {
    std::u16string title;
    // An empty text takes the icon's balloon down instead of showing one.
    std::u16string text;
    BalloonIcon icon = BalloonIcon::None;
    unsigned timeoutMs = 0;  // bounded by kBalloonMinimumMs..kBalloonMaximumMs
};

// The notify-icon record. Fields left empty are not changed by Modify (and
// start empty on Add).
struct NotifyIconData {
    WindowHandle owner = 0;
    std::uint32_t id = 0;
    std::optional<std::uint32_t> callbackMessage;  // none: clicks post nothing
    std::shared_ptr<const Bitmap> icon;
    std::optional<std::u16string> tip;
    std::optional<TrayBalloon> balloon;
};

// Add fails when the owner is no window or the icon (owner, id) exists
// already, so adding once more tells whether it was absent; Modify and
// Delete fail when it does not exist. Deleting an icon takes its balloon
// down. Chooses the backend on the first call when InitTray was not called.
bool ShellNotifyIcon(NotifyIconAction action, const NotifyIconData& data);

enum class TrayBackendKind { Recording, Desktop };

// Chooses the backend: ZEPH_UI "headless" or "console" records; otherwise
// the desktop backend when the session bus is reachable and holds a
// StatusNotifierWatcher or a notification server, else recording. An
// explicit choice overrides the environment; Desktop still falls back to
// recording (with a message on standard error) when there is no session
// bus. Icons of an earlier backend are deleted first. Returns the backend
// in use.
TrayBackendKind InitTray(std::optional<TrayBackendKind> choice = std::nullopt);
TrayBackendKind CurrentTrayBackend();

// True when added icons can be seen: always when recording, and with the
// desktop backend while a StatusNotifierWatcher is on the bus (GNOME has
// none without an extension; balloons still show there).
bool TrayHostPresent();

// Waits until every earlier call has reached the desktop (nothing to wait
// for when recording).
void FlushTray();

// Deletes every icon with its balloon and stops the backend; the next call
// chooses again. Runs by itself at exit.
void ShutdownTray();

// The icon as the last calls left it, whatever the backend.
struct TrayIconState {
    std::optional<std::uint32_t> callbackMessage;
    std::shared_ptr<const Bitmap> icon;
    std::u16string tip;
    // The last balloon shown; none once a balloon was taken down. The
    // desktop may have closed it meanwhile.
    std::optional<TrayBalloon> balloon;
};
std::optional<TrayIconState> FindTrayIcon(WindowHandle owner, std::uint32_t id);

enum class TrayButton { Left, Right, Middle };
// Clicks the icon as the desktop would (headless runs and tests): posts the
// button's down and up messages. False when the icon does not exist.
bool ClickTrayIcon(WindowHandle owner, std::uint32_t id, TrayButton button);

}  // namespace zeph::platform
