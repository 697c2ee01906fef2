// A desktop of our own on a test bus: a StatusNotifierWatcher and a
// notification server that record what the program under test asks of
// them, plus the calls a desktop makes on a tray item (property reads,
// Activate...). Its bus work runs on a GLib loop thread of its own.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

typedef struct _GVariant GVariant;

namespace zeph::test {

struct TestDesktopParts {
    bool watcher = true;
    bool notifications = true;
    bool bodyMarkup = false;  // the notification server's capability
};

struct ReceivedNotification {
    std::string appName;
    std::uint32_t replacesId = 0;
    std::string appIcon;
    std::string summary;
    std::string body;
    std::int32_t expireTimeout = 0;
    std::uint32_t id = 0;  // the id the server answered
};

// What the desktop saw, in order.
struct DesktopRecord {
    std::vector<std::string> registrations;  // RegisterStatusNotifierItem arguments
    std::vector<std::string> items;          // registered items still on the bus
    std::vector<std::string> itemSignals;    // "NewToolTip", ... from any item
    std::vector<ReceivedNotification> notifications;
    std::vector<std::uint32_t> closeRequests;  // CloseNotification ids
};

class TestDesktop {
  public:
    // Takes the well-known names of the parts asked for; Error() tells a
    // failure.
    TestDesktop(const std::string& address, TestDesktopParts parts);
    ~TestDesktop();
    TestDesktop(const TestDesktop&) = delete;
    TestDesktop& operator=(const TestDesktop&) = delete;

    const std::string& Error() const;

    DesktopRecord Record() const;
    // Waits (up to a few seconds) until `done` holds for the record; the
    // last record either way.
    DesktopRecord WaitFor(const std::function<bool(const DesktopRecord&)>& done) const;

    // A property of the item at bus name `item` (owned by the caller;
    // nullptr when the call failed).
    GVariant* ItemProperty(const std::string& item, const char* property) const;
    // Calls Activate, SecondaryActivate or ContextMenu (x, y) on the item.
    bool CallItem(const std::string& item, const char* method) const;
    // The server closes notification `id` by itself (1 = expired).
    void CloseNotificationFromServer(std::uint32_t id, std::uint32_t reason);

  private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

}  // namespace zeph::test
