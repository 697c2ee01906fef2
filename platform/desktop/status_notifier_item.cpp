// The StatusNotifierItem object: its properties, signals and methods.
#include "platform/desktop/status_notifier_item.h"

#include <gio/gio.h>
#include <unistd.h>

#include <atomic>

#include "base/format.h"

namespace zeph::platform::internal {

namespace {

// kCallTimeoutMs bounds each synchronous bus call made by Create and RegisterWithWatcher.
constexpr const char* kInterface = "org.kde.StatusNotifierItem";
constexpr const char* kObjectPath = "/StatusNotifierItem";
constexpr int kCallTimeoutMs = 5000;

// No Menu property: the icon has no menu of its own, a right click goes to
// the owner window like the other buttons.
constexpr const char* kIntrospection = R"xml(
<node>
  <interface name="org.kde.StatusNotifierItem">
    <property name="Category" type="s" access="read"/>
    <property name="Id" type="s" access="read"/>
    <property name="Title" type="s" access="read"/>
    <property name="Status" type="s" access="read"/>
    <property name="WindowId" type="i" access="read"/>
    <property name="IconName" type="s" access="read"/>
    <property name="IconPixmap" type="a(iiay)" access="read"/>
    <property name="OverlayIconName" type="s" access="read"/>
    <property name="OverlayIconPixmap" type="a(iiay)" access="read"/>
    <property name="AttentionIconName" type="s" access="read"/>
    <property name="AttentionIconPixmap" type="a(iiay)" access="read"/>
    <property name="AttentionMovieName" type="s" access="read"/>
    <property name="ToolTip" type="(sa(iiay)ss)" access="read"/>
    <property name="ItemIsMenu" type="b" access="read"/>
    <method name="ContextMenu">
      <arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/>
    </method>
    <method name="Activate">
      <arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/>
    </method>
    <method name="SecondaryActivate">
      <arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/>
    </method>
    <method name="Scroll">
      <arg name="delta" type="i" direction="in"/><arg name="orientation" type="s" direction="in"/>
    </method>
    <signal name="NewTitle"/>
    <signal name="NewIcon"/>
    <signal name="NewAttentionIcon"/>
    <signal name="NewOverlayIcon"/>
    <signal name="NewToolTip"/>
    <signal name="NewStatus"><arg name="status" type="s"/></signal>
  </interface>
</node>)xml";

// Parsed once; lives as long as the process.
GDBusInterfaceInfo* InterfaceInfo() {
    // The lambda runs once for the static; it takes its own reference on the interface, then drops
    // the node, so only the interface info stays alive.
    static GDBusInterfaceInfo* info = [] {
        GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(kIntrospection, nullptr);
        GDBusInterfaceInfo* i = g_dbus_node_info_lookup_interface(node, kInterface);
        g_dbus_interface_info_ref(i);
        g_dbus_node_info_unref(node);
        return i;
    }();
    return info;
}

// A width or height of zero or less gives an empty array; the overlay, attention and tooltip
// pixmaps are sent that way by passing a default TrayPixmap.
GVariant* PixmapsVariant(const TrayPixmap& icon) {
    GVariantBuilder b;
    g_variant_builder_init(&b, G_VARIANT_TYPE("a(iiay)"));
    if (icon.width > 0 && icon.height > 0) {
        // The element size is 1 because each element is one byte; the "@ay" format then takes this
        // prebuilt byte array as it is.
        GVariant* bytes =
            g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, icon.argb.data(), icon.argb.size(), 1);
        g_variant_builder_add(&b, "(ii@ay)", icon.width, icon.height, bytes);
    }
    return g_variant_builder_end(&b);
}

// Hosts that show only the title then still show the state.
std::string TitleOf(const TrayItemLook& look) {
    // An empty tip still gives a non-empty title.
    return look.tip.empty() ? std::string("zephsetup") : look.tip;
}

// Takes over the error and frees it; a null error gives "unknown error" so callers always get some
// reason.
std::string TakeError(GError* error) {
    std::string text = error != nullptr ? error->message : "unknown error";
    g_clear_error(&error);
    return text;
}

// Shared by every item in the process; fetch_add(1) + 1 gives the first item 1 and the second 2,
// and concurrent Create calls never get the same number.
std::atomic<unsigned> g_itemSequence{0};

}  // namespace

struct StatusNotifierItem::Glue {
    static void MethodCall(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                           const gchar* method, GVariant*, GDBusMethodInvocation* invocation,
                           gpointer data) {
        // data is the item pointer given to g_dbus_connection_register_object in Create.
        const auto* item = static_cast<StatusNotifierItem*>(data);
        const std::string name = method;
        if (name == "Activate") {
            // Each of the three methods turns into a down/up pair of mouse messages posted to the
            // owner window; Scroll and any other name post nothing but still get an empty reply.
            item->PostClick(WM_LBUTTONDOWN, WM_LBUTTONUP);
        } else if (name == "ContextMenu") {
            item->PostClick(WM_RBUTTONDOWN, WM_RBUTTONUP);
        } else if (name == "SecondaryActivate") {
            item->PostClick(WM_MBUTTONDOWN, WM_MBUTTONUP);
        }
        // Scroll: the icon has nothing to scroll.
        g_dbus_method_invocation_return_value(invocation, nullptr);
    }

    // Answers every property from fixed values or the current look, so a read after SetTip or
    // SetIcon sees the new values; an unknown name sets UNKNOWN_PROPERTY and returns null.
    static GVariant* GetProperty(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                                 const gchar* property, GError** error, gpointer data) {
        const auto* item = static_cast<StatusNotifierItem*>(data);
        // A reference, not a copy, so the values are read at the moment of the call.
        const TrayItemLook& look = item->m_look;
        const std::string name = property;
        if (name == "Category") {
            return g_variant_new_string("ApplicationStatus");
        }
        if (name == "Id") {
            return g_variant_new_string("zephsetup");
        }
        if (name == "Title") {
            return g_variant_new_string(TitleOf(look).c_str());
        }
        if (name == "Status") {
            return g_variant_new_string("Active");
        }
        if (name == "WindowId") {
            return g_variant_new_int32(0);
        }
        if (name == "IconPixmap") {
            return PixmapsVariant(look.icon);
        }
        if (name == "OverlayIconPixmap" || name == "AttentionIconPixmap") {
            return PixmapsVariant({});
        }
        if (name == "IconName" || name == "OverlayIconName" || name == "AttentionIconName" ||
            name == "AttentionMovieName") {
            return g_variant_new_string("");
        }
        if (name == "ToolTip") {
            // The tuple is icon name, pixmaps, title and description; the tip goes in the title
            // slot, and the icon name and description stay empty.
            return g_variant_new("(s@a(iiay)ss)", "", PixmapsVariant({}), look.tip.c_str(), "");
        }
        if (name == "ItemIsMenu") {
            return g_variant_new_boolean(FALSE);
        }
        g_set_error(error, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_PROPERTY, "no property %s", property);
        return nullptr;
    }
};

StatusNotifierItem::StatusNotifierItem(TrayCallback callback, TrayItemLook look)
    : m_callback(callback), m_look(std::move(look)) {}

std::unique_ptr<StatusNotifierItem> StatusNotifierItem::Create(const std::string& address,
                                                               TrayCallback callback,
                                                               TrayItemLook look,
                                                               std::string& error) {
    // The constructor is private, so make_unique cannot reach it.
    std::unique_ptr<StatusNotifierItem> item(new StatusNotifierItem(callback, std::move(look)));
    GError* err = nullptr;
    // A connection of the item's own, opened with MESSAGE_BUS_CONNECTION so GDBus performs the bus
    // handshake before the name request below.
    item->m_connection = g_dbus_connection_new_for_address_sync(
        address.c_str(),
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, &err);
    // Each early return destroys the item, whose destructor unregisters and closes whatever was
    // opened so far.
    if (item->m_connection == nullptr) {
        error = "cannot connect to the session bus: " + TakeError(err);
        return nullptr;
    }
    // Keeps a close of this connection from ending the process.
    g_dbus_connection_set_exit_on_close(item->m_connection, FALSE);

    // One static vtable serves every item; item.get() is the user data passed to both callbacks,
    // and there is no set_property because every property is read-only.
    static const GDBusInterfaceVTable vtable = {&Glue::MethodCall, &Glue::GetProperty, nullptr, {}};
    item->m_registration = g_dbus_connection_register_object(
        item->m_connection, kObjectPath, InterfaceInfo(), &vtable, item.get(), nullptr, &err);
    // A registration id of 0 means the export failed.
    if (item->m_registration == 0) {
        error = "cannot export the tray item: " + TakeError(err);
        return nullptr;
    }

    // For example, the third item created in process 4321 asks for
    // "org.kde.StatusNotifierItem-4321-3".
    const std::string name = Format("org.kde.StatusNotifierItem-%d-%u", static_cast<int>(getpid()),
                                    g_itemSequence.fetch_add(1) + 1);
    // DO_NOT_QUEUE: the name is ours alone or the item fails.
    GVariant* reply = g_dbus_connection_call_sync(
        item->m_connection, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
        "RequestName", g_variant_new("(su)", name.c_str(), 4u), G_VARIANT_TYPE("(u)"),
        G_DBUS_CALL_FLAGS_NONE, kCallTimeoutMs, nullptr, &err);
    if (reply == nullptr) {
        error = "cannot take the name " + name + ": " + TakeError(err);
        return nullptr;
    }
    guint32 answer = 0;
    // The call already checked the reply type against "(u)", so this read matches.
    g_variant_get(reply, "(u)", &answer);
    g_variant_unref(reply);
    if (answer != 1) {  // 1 = primary owner
        error = "the name " + name + " is taken";
        return nullptr;
    }
    // The name is stored only after the bus confirmed ownership; RegisterWithWatcher sends it to
    // the watcher.
    item->m_busName = name;
    return item;
}

// A null connection means Create failed before connecting, so there is nothing to undo.
StatusNotifierItem::~StatusNotifierItem() {
    if (m_connection == nullptr) {
        return;
    }
    if (m_registration != 0) {
        // Unregistering before the close stops GDBus from calling the vtable with this object once
        // it is gone.
        g_dbus_connection_unregister_object(m_connection, m_registration);
    }
    // Closing the connection releases the bus name with it; the unref then drops the reference
    // taken at creation.
    g_dbus_connection_close_sync(m_connection, nullptr, nullptr);
    g_object_unref(m_connection);
}

// The tip feeds both Title (through TitleOf) and ToolTip, so both signals go out.
void StatusNotifierItem::SetTip(std::string tip) {
    m_look.tip = std::move(tip);
    Emit("NewTitle");
    Emit("NewToolTip");
}

void StatusNotifierItem::SetIcon(TrayPixmap icon) {
    m_look.icon = std::move(icon);
    Emit("NewIcon");
}

bool StatusNotifierItem::RegisterWithWatcher(std::string& error) {
    GError* err = nullptr;
    // A null reply type accepts any reply, so only a bus error or the timeout makes this fail.
    GVariant* reply = g_dbus_connection_call_sync(
        m_connection, "org.kde.StatusNotifierWatcher", "/StatusNotifierWatcher",
        "org.kde.StatusNotifierWatcher", "RegisterStatusNotifierItem",
        g_variant_new("(s)", m_busName.c_str()), nullptr, G_DBUS_CALL_FLAGS_NONE, kCallTimeoutMs,
        nullptr, &err);
    if (reply == nullptr) {
        error = TakeError(err);
        return false;
    }
    g_variant_unref(reply);
    return true;
}

void StatusNotifierItem::Flush() {
    // Blocks until the messages queued on this connection have been written out.
    g_dbus_connection_flush_sync(m_connection, nullptr, nullptr);
}

void StatusNotifierItem::Emit(const char* signal) {
    // A null destination broadcasts the signal; it carries no arguments, so the new value has to
    // be read back through GetProperty.
    g_dbus_connection_emit_signal(m_connection, nullptr, kObjectPath, kInterface, signal, nullptr,
                                  nullptr);
}

// wParam carries the icon id and lParam the mouse message; with no callback message set, clicks
// post nothing.
void StatusNotifierItem::PostClick(std::uint32_t down, std::uint32_t up) const {
    // The bus thread never calls into the window: it only posts.
    if (!m_callback.message) {
        return;
    }
    PostMessage(m_callback.owner, *m_callback.message, m_callback.id, static_cast<LParam>(down));
    PostMessage(m_callback.owner, *m_callback.message, m_callback.id, static_cast<LParam>(up));
}

}  // namespace zeph::platform::internal
