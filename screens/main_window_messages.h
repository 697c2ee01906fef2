// The messages the main installer window takes from its worker, the tray
// icon, the folder checks, the component toast and itself. Everyone posts
// them (PostMessage); the window handles them on the UI thread.
#pragma once

#include <cstdint>

#include "app/kmain.h"

namespace zeph::screens {

// wParam percentage, lParam speed (the download callback).
inline constexpr std::uint32_t kMsgProgress = kProgressMessage;
// wParam the icon id, lParam the mouse message (the tray icon).
inline constexpr std::uint32_t kMsgTray = 1128;
// The worker ended the run: the modal loop ends with 2.
inline constexpr std::uint32_t kMsgWorkerEnd = 1130;
// wParam the error code: the failure page, download kind.
inline constexpr std::uint32_t kMsgDownloadFailed = 1131;
// wParam the folder check's result, 0 to 5.
inline constexpr std::uint32_t kMsgFolderError = 1132;
// The packages are being launched: the simulated install progress.
inline constexpr std::uint32_t kMsgInstallStarted = 1134;
// The finish page.
inline constexpr std::uint32_t kMsgFinished = 1136;
// The failure page, install kind.
inline constexpr std::uint32_t kMsgInstallFailed = 1137;
// As pressing the install button (silent runs).
inline constexpr std::uint32_t kMsgStartInstall = 1138;
// Applies the partner or source-2 look.
inline constexpr std::uint32_t kMsgApplyLook = 1140;
// wParam the notification code, lParam its value (driver and toast).
inline constexpr std::uint32_t kMsgComponent = kComponentMessage;
// To the component toast: wParam the percentage.
inline constexpr std::uint32_t kMsgToastProgress = 1143;
// To the component toast: the component failed.
inline constexpr std::uint32_t kMsgToastFailed = 1144;

// Codes of kMsgComponent beyond the driver's own (ComponentNotification).
enum class ToastOutcome : std::int32_t {
    Cancelled = 1003,
    ClosedWhileWorking = 1004,
    TimedOutAfterFailure = 1005,
    ClosedAfterFailure = 1006,
};

}  // namespace zeph::screens
