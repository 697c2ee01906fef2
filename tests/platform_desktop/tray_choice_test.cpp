// Which tray backend the environment chooses: the desktop one only where a
// session bus has somebody to show icons or balloons and no headless run
// was asked for.
#include <gtest/gtest.h>

#include <optional>

#include "platform/desktop/tray.h"
#include "tests/support/session_bus.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_desktop.h"

namespace zeph::platform {
namespace {

enum class Bus {
    None,               // no address anywhere
    DeadAddress,        // an address nobody listens on
    Empty,              // a bus without watcher or notification server
    NotificationsOnly,  // GNOME without the extension
    Full,               // watcher and notification server
    FullInRuntimeDir,   // the same, found as $XDG_RUNTIME_DIR/bus only
};

struct Case {
    const char* what;
    const char* ui;  // ZEPH_UI, nullptr = unset
    Bus bus;
    std::optional<TrayBackendKind> choice;
    TrayBackendKind expected;
};

constexpr auto kRecording = TrayBackendKind::Recording;
constexpr auto kDesktop = TrayBackendKind::Desktop;

TEST(TrayChoice, TheDesktopBackendNeedsABusWithAWatcherOrNotificationsAndNoHeadlessRun) {
    const Case cases[] = {
        {"a desktop session", nullptr, Bus::Full, std::nullopt, kDesktop},
        {"GNOME without the extension", nullptr, Bus::NotificationsOnly, std::nullopt, kDesktop},
        {"the bus of the session's runtime folder", "sdl", Bus::FullInRuntimeDir, std::nullopt,
         kDesktop},
        {"headless always records", "headless", Bus::Full, std::nullopt, kRecording},
        {"the console front-end records", "console", Bus::Full, std::nullopt, kRecording},
        {"no session bus", nullptr, Bus::None, std::nullopt, kRecording},
        {"a bus address nobody listens on", nullptr, Bus::DeadAddress, std::nullopt, kRecording},
        {"a bus with nobody to show anything", nullptr, Bus::Empty, std::nullopt, kRecording},
        {"asked for the desktop", "headless", Bus::Empty, kDesktop, kDesktop},
        {"asked for the desktop without a bus", nullptr, Bus::None, kDesktop, kRecording},
        {"asked to record", nullptr, Bus::Full, kRecording, kRecording},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        test::TempDir runtime;  // no "bus" socket in it
        std::optional<test::PrivateSessionBus> bus;
        std::unique_ptr<test::TestDesktop> desktop;
        if (c.bus != Bus::None && c.bus != Bus::DeadAddress) {
            bus.emplace();
            ASSERT_FALSE(bus->Address().empty()) << bus->Error();
            if (c.bus != Bus::Empty) {
                desktop = std::make_unique<test::TestDesktop>(
                    bus->Address(),
                    test::TestDesktopParts{.watcher = c.bus != Bus::NotificationsOnly});
                ASSERT_TRUE(desktop->Error().empty()) << desktop->Error();
            }
        }
        std::string address;
        if (c.bus == Bus::DeadAddress) {
            address = "unix:path=" + runtime.Str() + "/nobody";
        } else if (bus && c.bus != Bus::FullInRuntimeDir) {
            address = bus->Address();
        }
        test::ScopedEnv ui("ZEPH_UI", c.ui);
        test::ScopedEnv env("DBUS_SESSION_BUS_ADDRESS",
                            address.empty() ? nullptr : address.c_str());
        test::ScopedEnv dir("XDG_RUNTIME_DIR", c.bus == Bus::FullInRuntimeDir
                                                   ? bus->Folder().c_str()
                                                   : runtime.Str().c_str());

        EXPECT_EQ(InitTray(c.choice), c.expected);
        EXPECT_EQ(CurrentTrayBackend(), c.expected);
        ShutdownTray();
    }
}

}  // namespace
}  // namespace zeph::platform
