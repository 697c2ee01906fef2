// One tray icon on the session bus: a StatusNotifierItem object exported on
// a connection of its own under a name of its own, so that the desktop's
// watcher forgets the icon the moment the connection closes. Its methods
// (Activate, SecondaryActivate, ContextMenu) become the icon's callback
// message, posted to the owner window.
//
// Created, used and destroyed on the GLib loop thread (glib_loop.h) only.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/windows/message.h"

typedef struct _GDBusConnection GDBusConnection;

namespace zeph::platform::internal {

// A picture as the item's properties carry it: ARGB32, not premultiplied,
// in network byte order, row after row.
struct TrayPixmap {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> argb;
};

// Where clicks go.
struct TrayCallback {
    WindowHandle owner = 0;
    std::uint32_t id = 0;
    std::optional<std::uint32_t> message;
};

// What the desktop learns from the item's properties.
struct TrayItemLook {
    std::string tip;  // UTF-8
    TrayPixmap icon;
};

class StatusNotifierItem {
  public:
    // Connects to the bus at `address`, exports the item and takes the name
    // "org.kde.StatusNotifierItem-<pid>-<n>". Nothing on failure, with the
    // reason in `error`.
    static std::unique_ptr<StatusNotifierItem> Create(const std::string& address,
                                                      TrayCallback callback, TrayItemLook look,
                                                      std::string& error);
    // Takes the object off the bus and closes the connection.
    ~StatusNotifierItem();
    StatusNotifierItem(const StatusNotifierItem&) = delete;
    StatusNotifierItem& operator=(const StatusNotifierItem&) = delete;

    const std::string& BusName() const { return m_busName; }

    // Announce the change with the item's signals.
    void SetTip(std::string tip);
    void SetIcon(TrayPixmap icon);
    void SetCallbackMessage(std::optional<std::uint32_t> message) { m_callback.message = message; }

    // Asks the watcher to show the item. False with the reason in `error`.
    bool RegisterWithWatcher(std::string& error);
    // Sends what is queued on the item's connection.
    void Flush();

  private:
    StatusNotifierItem(TrayCallback callback, TrayItemLook look);
    void Emit(const char* signal);
    void PostClick(std::uint32_t down, std::uint32_t up) const;

    struct Glue;  // the GDBus callbacks
    TrayCallback m_callback;
    TrayItemLook m_look;
    std::string m_busName;
    GDBusConnection* m_connection = nullptr;  // owned
    unsigned m_registration = 0;
};

}  // namespace zeph::platform::internal
