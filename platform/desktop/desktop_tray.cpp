// The desktop tray backend on the session bus: one StatusNotifierItem per
// icon, registered with the StatusNotifierWatcher (again whenever a watcher
// appears, as after a desktop shell restart), and balloons as desktop
// notifications. Calls are queued to the GLib loop thread, which does the
// bus work; nothing there calls back into the front or into windows.
#include <gio/gio.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <map>

#include "base/strings.h"
#include "platform/desktop/glib_loop.h"
#include "platform/desktop/status_notifier_item.h"
#include "platform/desktop/tray_backend.h"

namespace zeph::platform::internal {

namespace {

constexpr const char* kWatcherName = "org.kde.StatusNotifierWatcher";
constexpr const char* kNotifyName = "org.freedesktop.Notifications";
constexpr const char* kNotifyPath = "/org/freedesktop/Notifications";
// Each synchronous bus call below can block the loop thread for at most this long.
constexpr int kCallTimeoutMs = 5000;

std::string TakeError(GError* error) {
    // Takes the error over and frees it; a null error gives a fixed text.
    std::string text = error != nullptr ? error->message : "unknown error";
    g_clear_error(&error);
    return text;
}

void Complain(const std::string& what) {
    std::fprintf(stderr, "zeph: tray: %s\n", what.c_str());
}

// The freedesktop icon names for the shell's balloon icons.
const char* IconNameOf(BalloonIcon icon) {
    switch (icon) {
        case BalloonIcon::None:
            return "";
        case BalloonIcon::Info:
            return "dialog-information";
        case BalloonIcon::Warning:
            return "dialog-warning";
        case BalloonIcon::Error:
            return "dialog-error";
    }
    return "";
}

// The bus takes straight alpha as A, R, G, B bytes per pixel, rows top to bottom, while Pixel
// values are treated as premultiplied. Example: a=128 and c=64 give (64*255+64)/128 = 128. A
// channel above its alpha is clamped to 255.
TrayPixmap PixmapOf(const Bitmap& picture) {
    TrayPixmap p;
    if (picture.IsEmpty()) {
        return p;
    }
    p.width = picture.Width();
    p.height = picture.Height();
    p.argb.reserve(static_cast<std::size_t>(p.width) * p.height * 4);
    for (int y = 0; y < p.height; ++y) {
        for (int x = 0; x < p.width; ++x) {
            const std::uint32_t px = picture.Pixel(x, y);
            const unsigned a = px >> 24;
            auto straight = [a](unsigned c) -> std::uint8_t {
                return a == 0 ? 0
                              : static_cast<std::uint8_t>(std::min(255u, (c * 255 + a / 2) / a));
            };
            p.argb.push_back(static_cast<std::uint8_t>(a));
            p.argb.push_back(straight((px >> 16) & 0xFF));
            p.argb.push_back(straight((px >> 8) & 0xFF));
            p.argb.push_back(straight(px & 0xFF));
        }
    }
    return p;
}

bool NameHasOwner(GDBusConnection* bus, const char* name) {
    GVariant* reply = g_dbus_connection_call_sync(
        bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
        "NameHasOwner", g_variant_new("(s)", name), G_VARIANT_TYPE("(b)"), G_DBUS_CALL_FLAGS_NONE,
        kCallTimeoutMs, nullptr, nullptr);
    // Any failed call, a timeout included, counts as no owner.
    if (reply == nullptr) {
        return false;
    }
    gboolean has = FALSE;
    g_variant_get(reply, "(b)", &has);
    g_variant_unref(reply);
    return has != FALSE;
}

// One call as the loop thread gets it: texts in UTF-8, the picture as the
// bus carries it.
struct Job {
    // The optional members tell "not given" apart from empty, so a Modify changes only what the
    // caller set.
    NotifyIconAction action = NotifyIconAction::Add;
    TrayCallback callback;
    std::optional<std::string> tip;
    std::optional<TrayPixmap> icon;
    struct Balloon {
        std::string title;
        std::string text;
        BalloonIcon icon = BalloonIcon::None;
        unsigned timeoutMs = 0;
    };
    std::optional<Balloon> balloon;
};

class DesktopTray final : public TrayBackend {
  public:
    explicit DesktopTray(std::string address) : m_address(std::move(address)) {}

    bool Start(DesktopBusFacts& facts, std::string& error) {
        bool ok = false;
        // RunAndWait blocks until StartOnLoop has run on the loop thread, so facts and error can
        // be captured by reference and are filled when Start returns.
        m_loop.RunAndWait([&] { ok = StartOnLoop(facts, error); });
        return ok;
    }

    TrayBackendKind Kind() const override { return TrayBackendKind::Desktop; }

    void Apply(NotifyIconAction action, const NotifyIconData& data,
               TrayCallResult result) override {
        // A refused call leaves no trace on the bus.
        if (result == TrayCallResult::Refused) {
            return;
        }
        // The job is built on the caller's thread, with texts turned into UTF-8 and the picture
        // into a pixmap there, so the loop thread never touches data once Apply returns.
        Job job;
        job.action = action;
        job.callback = {data.owner, data.id, data.callbackMessage};
        if (data.tip) {
            job.tip = U8(*data.tip);
        }
        if (data.icon) {
            job.icon = PixmapOf(*data.icon);
        }
        if (data.balloon) {
            job.balloon = Job::Balloon{U8(data.balloon->title), U8(data.balloon->text),
                                       data.balloon->icon, data.balloon->timeoutMs};
        }
        // Post returns without waiting, so failures in Run reach only stderr, never the caller.
        m_loop.Post([this, job = std::move(job)] { Run(job); });
    }

    // Atomic because the loop thread writes it while any thread may read it here.
    bool HostPresent() const override { return m_watcherOnBus.load(); }

    void Flush() override {
        // Runs on the loop thread, since m_icons and m_bus are touched only there.
        m_loop.RunAndWait([this] {
            for (auto& [key, icon] : m_icons) {
                if (icon.item) {
                    icon.item->Flush();
                }
            }
            if (m_bus != nullptr) {
                g_dbus_connection_flush_sync(m_bus, nullptr, nullptr);
            }
        });
    }

    void Shutdown() override {
        m_loop.RunAndWait([this] { StopOnLoop(); });
    }

  private:
    struct Icon {
        TrayCallback callback;
        std::unique_ptr<StatusNotifierItem> item;  // none when the bus refused it
        std::uint32_t balloonId = 0;               // the notification up now, 0 = none
    };
    using Key = std::pair<WindowHandle, std::uint32_t>;

    // --- on the loop thread from here on ---

    bool StartOnLoop(DesktopBusFacts& facts, std::string& error) {
        GError* err = nullptr;
        m_bus = g_dbus_connection_new_for_address_sync(
            m_address.c_str(),
            static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                              G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
            nullptr, nullptr, &err);
        if (m_bus == nullptr) {
            error = "cannot connect to the session bus: " + TakeError(err);
            return false;
        }
        // Keeps a closed connection from ending the process.
        g_dbus_connection_set_exit_on_close(m_bus, FALSE);
        facts.watcher = NameHasOwner(m_bus, kWatcherName);
        facts.notifications = NameHasOwner(m_bus, kNotifyName);
        // Set before the name watch exists, so the appeared callback for a watcher already present
        // finds the flag set.
        m_watcherOnBus = facts.watcher;
        // Asked only when a notification server exists; otherwise it stays false and balloon
        // bodies go out unescaped.
        m_bodyMarkup = facts.notifications && ServerHasBodyMarkup();
        m_closedSubscription = g_dbus_connection_signal_subscribe(
            m_bus, kNotifyName, kNotifyName, "NotificationClosed", kNotifyPath, nullptr,
            G_DBUS_SIGNAL_FLAGS_NONE, &DesktopTray::OnNotificationClosed, this, nullptr);
        m_watch = g_bus_watch_name_on_connection(m_bus, kWatcherName, G_BUS_NAME_WATCHER_FLAGS_NONE,
                                                 &DesktopTray::OnWatcherAppeared,
                                                 &DesktopTray::OnWatcherVanished, this, nullptr);
        return true;
    }

    void StopOnLoop() {
        for (auto& [key, icon] : m_icons) {
            CloseBalloon(icon);
        }
        // Balloons are closed first, while m_bus is still open, because CloseBalloon needs it.
        m_icons.clear();  // each item closes its connection
        if (m_bus == nullptr) {
            return;
        }
        // The watch and the subscription go before the connection closes, so no callback runs with
        // this after shutdown.
        g_bus_unwatch_name(m_watch);
        g_dbus_connection_signal_unsubscribe(m_bus, m_closedSubscription);
        // Flushed so that queued messages, such as the CloseNotification calls above, reach the
        // bus before it closes.
        g_dbus_connection_flush_sync(m_bus, nullptr, nullptr);
        g_dbus_connection_close_sync(m_bus, nullptr, nullptr);
        g_object_unref(m_bus);
        m_bus = nullptr;
    }

    void Run(const Job& job) {
        const Key key{job.callback.owner, job.callback.id};
        switch (job.action) {
            case NotifyIconAction::Add: {
                // Creates the entry or reuses one with the same owner and id. On reuse the item is
                // replaced but balloonId is kept, so a new balloon replaces the old one.
                Icon& icon = m_icons[key];
                icon.callback = job.callback;
                TrayItemLook look;
                look.tip = job.tip.value_or("");
                if (job.icon) {
                    look.icon = *job.icon;
                }
                std::string error;
                icon.item =
                    StatusNotifierItem::Create(m_address, job.callback, std::move(look), error);
                // A failed item keeps its map entry with a null item, so later Modify and Delete
                // still find it and its balloons still show.
                if (!icon.item) {
                    Complain(error);
                } else if (m_watcherOnBus) {
                    Register(*icon.item);
                }
                ShowBalloon(icon, job);
                break;
            }
            case NotifyIconAction::Modify: {
                const auto it = m_icons.find(key);
                if (it == m_icons.end()) {
                    // A Modify for an unknown icon is dropped, balloon included.
                    return;
                }
                Icon& icon = it->second;
                // A message that tests false keeps the earlier one.
                if (job.callback.message) {
                    icon.callback.message = job.callback.message;
                }
                if (icon.item) {
                    icon.item->SetCallbackMessage(icon.callback.message);
                    if (job.tip) {
                        icon.item->SetTip(*job.tip);
                    }
                    if (job.icon) {
                        icon.item->SetIcon(*job.icon);
                    }
                }
                ShowBalloon(icon, job);
                break;
            }
            case NotifyIconAction::Delete: {
                const auto it = m_icons.find(key);
                if (it != m_icons.end()) {
                    // The balloon is closed before the erase, which would lose its id.
                    CloseBalloon(it->second);
                    m_icons.erase(it);
                }
                break;
            }
        }
    }

    void Register(StatusNotifierItem& item) {
        std::string error;
        if (!item.RegisterWithWatcher(error)) {
            Complain("the StatusNotifierWatcher refused the icon: " + error);
        }
    }

    // A new balloon replaces the icon's earlier one, as the shell does; an
    // empty text only takes it down.
    void ShowBalloon(Icon& icon, const Job& job) {
        if (!job.balloon) {
            return;
        }
        // Only the text decides this; the title may be empty.
        if (job.balloon->text.empty()) {
            CloseBalloon(icon);
            return;
        }
        std::string body = job.balloon->text;
        // A server that supports body markup would read tags in the text, so characters such as
        // "<" and "&" are escaped.
        if (m_bodyMarkup) {
            gchar* escaped = g_markup_escape_text(body.c_str(), -1);
            body = escaped;
            g_free(escaped);
        }
        GError* err = nullptr;
        // Passing the current balloonId as replaces_id makes the server replace that notification
        // in place, while 0 asks for a new one. Under the notifications spec, an expire timeout of
        // 0 keeps it up until it is closed.
        GVariant* reply = g_dbus_connection_call_sync(
            m_bus, kNotifyName, kNotifyPath, kNotifyName, "Notify",
            g_variant_new("(susss@as@a{sv}i)", "zephsetup", icon.balloonId,
                          IconNameOf(job.balloon->icon), job.balloon->title.c_str(), body.c_str(),
                          g_variant_new_strv(nullptr, 0),
                          g_variant_new_array(G_VARIANT_TYPE("{sv}"), nullptr, 0),
                          static_cast<gint32>(job.balloon->timeoutMs)),
            G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, kCallTimeoutMs, nullptr, &err);
        if (reply == nullptr) {
            // With the id cleared, the next Notify asks for a new notification instead of
            // replacing one that may not exist.
            icon.balloonId = 0;
            Complain("the balloon was not shown: " + TakeError(err));
            return;
        }
        guint32 id = 0;
        g_variant_get(reply, "(u)", &id);
        g_variant_unref(reply);
        icon.balloonId = id;
    }

    void CloseBalloon(Icon& icon) {
        // Returns when there is nothing to close, or when the bus is already gone.
        if (icon.balloonId == 0 || m_bus == nullptr) {
            return;
        }
        GVariant* reply = g_dbus_connection_call_sync(
            m_bus, kNotifyName, kNotifyPath, kNotifyName, "CloseNotification",
            g_variant_new("(u)", icon.balloonId), nullptr, G_DBUS_CALL_FLAGS_NONE, kCallTimeoutMs,
            nullptr, nullptr);
        if (reply != nullptr) {
            g_variant_unref(reply);
        }
        // Cleared even when the call failed, so a stale id is never reused.
        icon.balloonId = 0;
    }

    bool ServerHasBodyMarkup() {
        GVariant* reply = g_dbus_connection_call_sync(
            m_bus, kNotifyName, kNotifyPath, kNotifyName, "GetCapabilities", nullptr,
            G_VARIANT_TYPE("(as)"), G_DBUS_CALL_FLAGS_NONE, kCallTimeoutMs, nullptr, nullptr);
        if (reply == nullptr) {
            return false;
        }
        bool markup = false;
        GVariantIter* iter = nullptr;
        const gchar* cap = nullptr;
        g_variant_get(reply, "(as)", &iter);
        while (g_variant_iter_loop(iter, "&s", &cap)) {
            // Stays true once "body-markup" is found; the loop still runs to the end of the array.
            markup = markup || std::string_view(cap) == "body-markup";
        }
        g_variant_iter_free(iter);
        g_variant_unref(reply);
        return markup;
    }

    static void OnNotificationClosed(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                                     const gchar*, GVariant* parameters, gpointer data) {
        auto* self = static_cast<DesktopTray*>(data);
        // Signals of any other shape are ignored rather than misread.
        if (!g_variant_is_of_type(parameters, G_VARIANT_TYPE("(uu)"))) {
            return;
        }
        guint32 id = 0;
        guint32 reason = 0;
        g_variant_get(parameters, "(uu)", &id, &reason);
        // Clears whichever icon still holds the id, so a later CloseBalloon skips a notification
        // the server has already closed.
        for (auto& [key, icon] : self->m_icons) {
            if (icon.balloonId == id) {
                icon.balloonId = 0;
            }
        }
    }

    // Also when the watcher was there at the start: registering twice is
    // avoided by the flag, which Start set already.
    static void OnWatcherAppeared(GDBusConnection*, const gchar*, const gchar*, gpointer data) {
        auto* self = static_cast<DesktopTray*>(data);
        // Exchange sets the flag and returns its old value in one step, so only a watcher that was
        // absent triggers registration.
        if (self->m_watcherOnBus.exchange(true)) {
            return;
        }
        for (auto& [key, icon] : self->m_icons) {
            if (icon.item) {
                self->Register(*icon.item);
            }
        }
    }

    static void OnWatcherVanished(GDBusConnection*, const gchar*, gpointer data) {
        // Only the flag changes; the items stay and are registered again when a watcher appears.
        static_cast<DesktopTray*>(data)->m_watcherOnBus = false;
    }

    std::string m_address;
    std::atomic<bool> m_watcherOnBus{false};
    // Loop thread only.
    GDBusConnection* m_bus = nullptr;  // owned
    // Kept so that StopOnLoop can undo the subscription and the watch.
    unsigned m_closedSubscription = 0;
    unsigned m_watch = 0;
    bool m_bodyMarkup = false;
    // Keyed by owner window and icon id, the pair that Run builds from each job's callback.
    std::map<Key, Icon> m_icons;
    // Last, so that it stops before the members its jobs use go.
    GlibLoopThread m_loop;
};

}  // namespace

std::optional<std::string> SessionBusAddress() {
    const char* env = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    // An empty variable counts as unset.
    if (env != nullptr && *env != '\0') {
        return std::string(env);
    }
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime != nullptr && *runtime != '\0') {
        const std::string path = std::string(runtime) + "/bus";
        struct stat st {};
        // Only a socket counts. Example: XDG_RUNTIME_DIR=/run/user/1000 gives
        // "unix:path=/run/user/1000/bus".
        if (stat(path.c_str(), &st) == 0 && S_ISSOCK(st.st_mode)) {
            return "unix:path=" + path;
        }
    }
    return std::nullopt;
}

std::unique_ptr<TrayBackend> MakeDesktopTray(const std::string& address, DesktopBusFacts& facts,
                                             std::string& error) {
    auto tray = std::make_unique<DesktopTray>(address);
    if (!tray->Start(facts, error)) {
        // Runs even after a failed start: StopOnLoop finds m_icons empty and returns early while
        // m_bus is null.
        tray->Shutdown();
        return nullptr;
    }
    return tray;
}

}  // namespace zeph::platform::internal
