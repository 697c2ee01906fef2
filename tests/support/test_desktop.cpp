#include "tests/support/test_desktop.h"

#include <gio/gio.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>

#include "platform/desktop/glib_loop.h"

namespace zeph::test {

namespace {

constexpr const char* kWatcherXml = R"xml(
<node>
  <interface name="org.kde.StatusNotifierWatcher">
    <method name="RegisterStatusNotifierItem"><arg name="service" type="s" direction="in"/></method>
    <method name="RegisterStatusNotifierHost"><arg name="service" type="s" direction="in"/></method>
    <property name="RegisteredStatusNotifierItems" type="as" access="read"/>
    <property name="IsStatusNotifierHostRegistered" type="b" access="read"/>
    <property name="ProtocolVersion" type="i" access="read"/>
    <signal name="StatusNotifierItemRegistered"><arg type="s"/></signal>
    <signal name="StatusNotifierItemUnregistered"><arg type="s"/></signal>
    <signal name="StatusNotifierHostRegistered"/>
  </interface>
</node>)xml";

constexpr const char* kNotificationsXml = R"xml(
<node>
  <interface name="org.freedesktop.Notifications">
    <method name="GetCapabilities"><arg type="as" direction="out"/></method>
    <method name="Notify">
      <arg type="s" direction="in"/><arg type="u" direction="in"/><arg type="s" direction="in"/>
      <arg type="s" direction="in"/><arg type="s" direction="in"/><arg type="as" direction="in"/>
      <arg type="a{sv}" direction="in"/><arg type="i" direction="in"/>
      <arg type="u" direction="out"/>
    </method>
    <method name="CloseNotification"><arg type="u" direction="in"/></method>
    <method name="GetServerInformation">
      <arg type="s" direction="out"/><arg type="s" direction="out"/>
      <arg type="s" direction="out"/><arg type="s" direction="out"/>
    </method>
    <signal name="NotificationClosed"><arg type="u"/><arg type="u"/></signal>
    <signal name="ActionInvoked"><arg type="u"/><arg type="s"/></signal>
  </interface>
</node>)xml";

constexpr int kCallTimeoutMs = 5000;
constexpr auto kWaitLimit = std::chrono::seconds(10);

}  // namespace

struct TestDesktop::Impl {
    TestDesktopParts parts;
    std::string error;
    mutable std::mutex m;
    mutable std::condition_variable changed;
    DesktopRecord record;
    std::uint32_t nextNotification = 1;
    std::map<std::string, unsigned> itemWatches;  // item -> name watch
    GDBusConnection* bus = nullptr;
    std::vector<unsigned> registrations;
    unsigned signalSubscription = 0;
    GDBusNodeInfo* watcherInfo = nullptr;
    GDBusNodeInfo* notifyInfo = nullptr;
    // Last: stops before the state its jobs use.
    platform::internal::GlibLoopThread loop;

    template <typename F>
    void Change(F&& f) {
        {
            std::lock_guard lock(m);
            f(record);
        }
        changed.notify_all();
    }

    bool TakeName(const char* name) {
        GError* err = nullptr;
        GVariant* reply = g_dbus_connection_call_sync(
            bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
            "RequestName", g_variant_new("(su)", name, 4u), G_VARIANT_TYPE("(u)"),
            G_DBUS_CALL_FLAGS_NONE, kCallTimeoutMs, nullptr, &err);
        if (reply == nullptr) {
            error = std::string("RequestName ") + name + ": " + err->message;
            g_error_free(err);
            return false;
        }
        g_variant_unref(reply);
        return true;
    }

    bool Export(GDBusNodeInfo* info, const char* path, const GDBusInterfaceVTable* vtable) {
        GError* err = nullptr;
        const unsigned id = g_dbus_connection_register_object(bus, path, info->interfaces[0],
                                                              vtable, this, nullptr, &err);
        if (id == 0) {
            error = std::string("export ") + path + ": " + err->message;
            g_error_free(err);
            return false;
        }
        registrations.push_back(id);
        return true;
    }

    void Start(const std::string& address) {
        GError* err = nullptr;
        bus = g_dbus_connection_new_for_address_sync(
            address.c_str(),
            static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                              G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
            nullptr, nullptr, &err);
        if (bus == nullptr) {
            error = std::string("connect: ") + err->message;
            g_error_free(err);
            return;
        }
        g_dbus_connection_set_exit_on_close(bus, FALSE);
        signalSubscription = g_dbus_connection_signal_subscribe(
            bus, nullptr, "org.kde.StatusNotifierItem", nullptr, nullptr, nullptr,
            G_DBUS_SIGNAL_FLAGS_NONE, &Impl::OnItemSignal, this, nullptr);
        if (parts.watcher) {
            static const GDBusInterfaceVTable vtable = {
                &Impl::WatcherCall, &Impl::WatcherProperty, nullptr, {}};
            watcherInfo = g_dbus_node_info_new_for_xml(kWatcherXml, nullptr);
            if (!Export(watcherInfo, "/StatusNotifierWatcher", &vtable) ||
                !TakeName("org.kde.StatusNotifierWatcher")) {
                return;
            }
        }
        if (parts.notifications) {
            static const GDBusInterfaceVTable vtable = {&Impl::NotifyCall, nullptr, nullptr, {}};
            notifyInfo = g_dbus_node_info_new_for_xml(kNotificationsXml, nullptr);
            if (!Export(notifyInfo, "/org/freedesktop/Notifications", &vtable) ||
                !TakeName("org.freedesktop.Notifications")) {
                return;
            }
        }
    }

    void Stop() {
        for (auto& [item, watch] : itemWatches) {
            g_bus_unwatch_name(watch);
        }
        itemWatches.clear();
        if (bus != nullptr) {
            for (unsigned id : registrations) {
                g_dbus_connection_unregister_object(bus, id);
            }
            g_dbus_connection_signal_unsubscribe(bus, signalSubscription);
            g_dbus_connection_close_sync(bus, nullptr, nullptr);
            g_object_unref(bus);
            bus = nullptr;
        }
        if (watcherInfo != nullptr) {
            g_dbus_node_info_unref(watcherInfo);
        }
        if (notifyInfo != nullptr) {
            g_dbus_node_info_unref(notifyInfo);
        }
    }

    static void OnItemSignal(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                             const gchar* signal, GVariant*, gpointer data) {
        static_cast<Impl*>(data)->Change(
            [&](DesktopRecord& r) { r.itemSignals.push_back(signal); });
    }

    static void OnItemVanished(GDBusConnection*, const gchar* name, gpointer data) {
        auto* self = static_cast<Impl*>(data);
        self->Change([&](DesktopRecord& r) { std::erase(r.items, std::string(name)); });
    }

    static void WatcherCall(GDBusConnection* connection, const gchar* sender, const gchar*,
                            const gchar*, const gchar* method, GVariant* parameters,
                            GDBusMethodInvocation* invocation, gpointer data) {
        auto* self = static_cast<Impl*>(data);
        if (std::string_view(method) == "RegisterStatusNotifierItem") {
            const gchar* service = nullptr;
            g_variant_get(parameters, "(&s)", &service);
            // A path registers the sender's object, as desktop watchers do.
            const std::string name = service[0] == '/' ? std::string(sender) : std::string(service);
            bool fresh = false;
            self->Change([&](DesktopRecord& r) {
                r.registrations.push_back(service);
                if (std::find(r.items.begin(), r.items.end(), name) == r.items.end()) {
                    r.items.push_back(name);
                    fresh = true;
                }
            });
            if (fresh && self->itemWatches.count(name) == 0) {
                self->itemWatches[name] = g_bus_watch_name_on_connection(
                    connection, name.c_str(), G_BUS_NAME_WATCHER_FLAGS_NONE, nullptr,
                    &Impl::OnItemVanished, self, nullptr);
            }
        }
        g_dbus_method_invocation_return_value(invocation, nullptr);
    }

    static GVariant* WatcherProperty(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                                     const gchar* property, GError**, gpointer data) {
        auto* self = static_cast<Impl*>(data);
        const std::string_view name = property;
        if (name == "IsStatusNotifierHostRegistered") {
            return g_variant_new_boolean(TRUE);
        }
        if (name == "ProtocolVersion") {
            return g_variant_new_int32(0);
        }
        GVariantBuilder b;
        g_variant_builder_init(&b, G_VARIANT_TYPE("as"));
        std::lock_guard lock(self->m);
        for (const auto& item : self->record.items) {
            g_variant_builder_add(&b, "s", item.c_str());
        }
        return g_variant_builder_end(&b);
    }

    static void NotifyCall(GDBusConnection* connection, const gchar*, const gchar*, const gchar*,
                           const gchar* method, GVariant* parameters,
                           GDBusMethodInvocation* invocation, gpointer data) {
        auto* self = static_cast<Impl*>(data);
        const std::string_view name = method;
        if (name == "Notify") {
            ReceivedNotification n;
            const gchar *app = nullptr, *icon = nullptr, *summary = nullptr, *body = nullptr;
            g_variant_get(parameters, "(&su&s&s&s@as@a{sv}i)", &app, &n.replacesId, &icon, &summary,
                          &body, nullptr, nullptr, &n.expireTimeout);
            n.appName = app;
            n.appIcon = icon;
            n.summary = summary;
            n.body = body;
            n.id = n.replacesId != 0 ? n.replacesId : self->nextNotification++;
            self->Change([&](DesktopRecord& r) { r.notifications.push_back(n); });
            g_dbus_method_invocation_return_value(invocation, g_variant_new("(u)", n.id));
            return;
        }
        if (name == "CloseNotification") {
            guint32 id = 0;
            g_variant_get(parameters, "(u)", &id);
            self->Change([&](DesktopRecord& r) { r.closeRequests.push_back(id); });
            g_dbus_connection_emit_signal(connection, nullptr, "/org/freedesktop/Notifications",
                                          "org.freedesktop.Notifications", "NotificationClosed",
                                          g_variant_new("(uu)", id, 3u), nullptr);
            g_dbus_method_invocation_return_value(invocation, nullptr);
            return;
        }
        if (name == "GetCapabilities") {
            GVariantBuilder b;
            g_variant_builder_init(&b, G_VARIANT_TYPE("as"));
            g_variant_builder_add(&b, "s", "body");
            if (self->parts.bodyMarkup) {
                g_variant_builder_add(&b, "s", "body-markup");
            }
            g_dbus_method_invocation_return_value(invocation, g_variant_new("(as)", &b));
            return;
        }
        g_dbus_method_invocation_return_value(
            invocation, g_variant_new("(ssss)", "test-desktop", "zephsetup tests", "1", "1.2"));
    }
};

TestDesktop::TestDesktop(const std::string& address, TestDesktopParts parts)
    : m_impl(std::make_unique<Impl>()) {
    m_impl->parts = parts;
    m_impl->loop.RunAndWait([&] { m_impl->Start(address); });
}

TestDesktop::~TestDesktop() {
    m_impl->loop.RunAndWait([&] { m_impl->Stop(); });
}

const std::string& TestDesktop::Error() const {
    return m_impl->error;
}

DesktopRecord TestDesktop::Record() const {
    std::lock_guard lock(m_impl->m);
    return m_impl->record;
}

DesktopRecord TestDesktop::WaitFor(const std::function<bool(const DesktopRecord&)>& done) const {
    std::unique_lock lock(m_impl->m);
    m_impl->changed.wait_for(lock, kWaitLimit, [&] { return done(m_impl->record); });
    return m_impl->record;
}

GVariant* TestDesktop::ItemProperty(const std::string& item, const char* property) const {
    GVariant* reply = g_dbus_connection_call_sync(
        m_impl->bus, item.c_str(), "/StatusNotifierItem", "org.freedesktop.DBus.Properties", "Get",
        g_variant_new("(ss)", "org.kde.StatusNotifierItem", property), G_VARIANT_TYPE("(v)"),
        G_DBUS_CALL_FLAGS_NONE, kCallTimeoutMs, nullptr, nullptr);
    if (reply == nullptr) {
        return nullptr;
    }
    GVariant* value = nullptr;
    g_variant_get(reply, "(v)", &value);
    g_variant_unref(reply);
    return value;
}

bool TestDesktop::CallItem(const std::string& item, const char* method) const {
    GVariant* reply = g_dbus_connection_call_sync(
        m_impl->bus, item.c_str(), "/StatusNotifierItem", "org.kde.StatusNotifierItem", method,
        g_variant_new("(ii)", 100, 200), nullptr, G_DBUS_CALL_FLAGS_NONE, kCallTimeoutMs, nullptr,
        nullptr);
    if (reply == nullptr) {
        return false;
    }
    g_variant_unref(reply);
    return true;
}

void TestDesktop::CloseNotificationFromServer(std::uint32_t id, std::uint32_t reason) {
    m_impl->loop.RunAndWait([&] {
        g_dbus_connection_emit_signal(m_impl->bus, nullptr, "/org/freedesktop/Notifications",
                                      "org.freedesktop.Notifications", "NotificationClosed",
                                      g_variant_new("(uu)", id, reason), nullptr);
        g_dbus_connection_flush_sync(m_impl->bus, nullptr, nullptr);
    });
}

}  // namespace zeph::test
