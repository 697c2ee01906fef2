// What a tray backend does, for the tray's front (tray.cpp), which checks
// every call, keeps the icons' state and hands the backend each call in
// order. Backends are called under the front's lock, from whatever thread
// called the front, so they queue rather than wait.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "platform/desktop/tray.h"

namespace zeph::platform::internal {

enum class TrayCallResult { Applied, Refused };

class TrayBackend {
  public:
    virtual ~TrayBackend() = default;
    virtual TrayBackendKind Kind() const = 0;
    // `data` has its texts cut and its balloon time-out bounded already.
    // Refused calls changed nothing; a backend may only note them.
    virtual void Apply(NotifyIconAction action, const NotifyIconData& data,
                       TrayCallResult result) = 0;
    virtual bool HostPresent() const = 0;
    virtual void Flush() = 0;
    // Deletes the icons it shows; called once, before destruction.
    virtual void Shutdown() = 0;
};

std::unique_ptr<TrayBackend> MakeRecordingTray();

// What the session bus offers.
struct DesktopBusFacts {
    bool watcher = false;        // org.kde.StatusNotifierWatcher
    bool notifications = false;  // org.freedesktop.Notifications
};
// The session bus address: DBUS_SESSION_BUS_ADDRESS, else the socket
// $XDG_RUNTIME_DIR/bus when it exists; never a bus started on demand.
std::optional<std::string> SessionBusAddress();
// Connects to the bus; nothing (with the reason in `error`) when that fails.
std::unique_ptr<TrayBackend> MakeDesktopTray(const std::string& address, DesktopBusFacts& facts,
                                             std::string& error);

}  // namespace zeph::platform::internal
