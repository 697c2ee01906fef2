// The tray's front: checks each call, keeps every icon's state and hands the
// call to the backend in use.
#include "platform/desktop/tray.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <mutex>

#include "base/ascii.h"
#include "platform/desktop/tray_backend.h"
#include "platform/windows/window.h"

namespace zeph::platform {

namespace {

using Key = std::pair<WindowHandle, std::uint32_t>;

// The single process-wide tray state, guarded by m; icons are keyed by (owner window, icon id).
struct Front {
    std::mutex m;
    std::unique_ptr<internal::TrayBackend> backend;
    std::map<Key, TrayIconState> icons;
    bool exitHookSet = false;
};

Front& TheFront() {
    static Front* front = new Front;  // never destroyed: the exit hook uses it
    return *front;
}

// Cuts at `max` units, one earlier when that would split a surrogate pair.
void Cut(std::u16string& text, std::size_t max) {
    // For example, with max 127 and a high surrogate at index 126, n drops to 126, so the whole
    // pair is removed rather than half of it.
    if (text.size() <= max) {
        return;
    }
    std::size_t n = max;
    if (n > 0 && text[n - 1] >= 0xD800 && text[n - 1] <= 0xDBFF) {
        --n;
    }
    text.resize(n);
}

// Works on a copy, so both the stored state and the backend receive the cut and clamped values,
// and the caller's data stays as it was.
NotifyIconData Normalised(const NotifyIconData& in) {
    NotifyIconData d = in;
    if (d.tip) {
        Cut(*d.tip, kTrayTipMax);
    }
    if (d.balloon) {
        Cut(d.balloon->title, kBalloonTitleMax);
        Cut(d.balloon->text, kBalloonTextMax);
        // A time-out of a few milliseconds would show nothing at all.
        d.balloon->timeoutMs =
            std::clamp(d.balloon->timeoutMs, kBalloonMinimumMs, kBalloonMaximumMs);
    }
    return d;
}

// Only fields present in the call overwrite the state; an absent field keeps its earlier value.
void ApplyToState(TrayIconState& s, const NotifyIconData& d) {
    if (d.callbackMessage) {
        s.callbackMessage = d.callbackMessage;
    }
    if (d.icon) {
        s.icon = d.icon;
    }
    if (d.tip) {
        s.tip = *d.tip;
    }
    if (d.balloon) {
        // An empty balloon text is a request to take the balloon down, so the state keeps no
        // balloon.
        if (d.balloon->text.empty()) {
            s.balloon.reset();
        } else {
            s.balloon = d.balloon;
        }
    }
}

bool UiSaysRecord() {
    // The match ignores ASCII case; an unset variable or any other value leaves the desktop
    // backend to be tried.
    const char* ui = std::getenv("ZEPH_UI");
    return ui != nullptr &&
           (AsciiEqualsIgnoreCase(ui, "headless") || AsciiEqualsIgnoreCase(ui, "console"));
}

void StopLocked(Front& f) {
    // Shutdown runs before reset so the backend can remove its icons while it still exists; the
    // icon map goes too, as it belonged to that backend.
    if (f.backend) {
        f.backend->Shutdown();
        f.backend.reset();
    }
    f.icons.clear();
}

void StartLocked(Front& f, std::optional<TrayBackendKind> choice) {
    StopLocked(f);
    // An explicit choice decides; without one, the environment does.
    const bool wantDesktop = choice ? *choice == TrayBackendKind::Desktop : !UiSaysRecord();
    if (wantDesktop) {
        std::string error;
        internal::DesktopBusFacts facts;
        std::unique_ptr<internal::TrayBackend> desktop;
        if (auto address = internal::SessionBusAddress()) {
            desktop = internal::MakeDesktopTray(*address, facts, error);
        } else {
            error = "no session bus";
        }
        // Chosen by the environment, a bus with nobody to show icons or
        // balloons is no desktop.
        if (desktop && !choice && !facts.watcher && !facts.notifications) {
            desktop->Shutdown();
            desktop.reset();
        } else if (!desktop && choice) {
            std::fprintf(stderr, "zeph: the desktop tray cannot start (%s); recording instead\n",
                         error.c_str());
        }
        f.backend = std::move(desktop);
    }
    if (!f.backend) {
        f.backend = internal::MakeRecordingTray();
    }
    // exitHookSet keeps the hook to a single registration, however often the backend is restarted.
    if (f.backend->Kind() == TrayBackendKind::Desktop && !f.exitHookSet) {
        // Registered after the window system came up, so it runs before
        // that goes down: icons and balloons do not outlive the process.
        f.exitHookSet = true;
        std::atexit(&ShutdownTray);
    }
}

internal::TrayBackend& BackendLocked(Front& f) {
    if (!f.backend) {
        // Starts the backend lazily, with the environment's choice, on the first call that needs
        // one.
        StartLocked(f, std::nullopt);
    }
    return *f.backend;
}

}  // namespace

bool ShellNotifyIcon(NotifyIconAction action, const NotifyIconData& data) {
    const NotifyIconData d = Normalised(data);
    // The owner check and normalisation happen before the tray lock is taken.
    const bool ownerExists = IsWindow(d.owner);
    Front& f = TheFront();
    std::lock_guard lock(f.m);
    internal::TrayBackend& backend = BackendLocked(f);
    const Key key{d.owner, d.id};
    const auto it = f.icons.find(key);
    bool ok = false;
    switch (action) {
        case NotifyIconAction::Add:
            // Add needs a live owner and a key not yet present; operator[] creates the entry,
            // which ApplyToState then fills.
            ok = ownerExists && it == f.icons.end();
            if (ok) {
                ApplyToState(f.icons[key], d);
            }
            break;
        case NotifyIconAction::Modify:
            ok = it != f.icons.end();
            if (ok) {
                ApplyToState(it->second, d);
            }
            break;
        case NotifyIconAction::Delete:
            ok = it != f.icons.end();
            if (ok) {
                f.icons.erase(it);
            }
            break;
    }
    // The backend sees every call, refused ones included, tagged with the outcome.
    backend.Apply(action, d,
                  ok ? internal::TrayCallResult::Applied : internal::TrayCallResult::Refused);
    return ok;
}

TrayBackendKind InitTray(std::optional<TrayBackendKind> choice) {
    Front& f = TheFront();
    std::lock_guard lock(f.m);
    StartLocked(f, choice);
    return f.backend->Kind();
}

TrayBackendKind CurrentTrayBackend() {
    Front& f = TheFront();
    std::lock_guard lock(f.m);
    return BackendLocked(f).Kind();
}

bool TrayHostPresent() {
    Front& f = TheFront();
    std::lock_guard lock(f.m);
    return BackendLocked(f).HostPresent();
}

void FlushTray() {
    Front& f = TheFront();
    std::lock_guard lock(f.m);
    if (f.backend) {
        f.backend->Flush();
    }
}

void ShutdownTray() {
    Front& f = TheFront();
    std::lock_guard lock(f.m);
    StopLocked(f);
}

std::optional<TrayIconState> FindTrayIcon(WindowHandle owner, std::uint32_t id) {
    Front& f = TheFront();
    std::lock_guard lock(f.m);
    const auto it = f.icons.find({owner, id});
    if (it == f.icons.end()) {
        return std::nullopt;
    }
    return it->second;
}

bool ClickTrayIcon(WindowHandle owner, std::uint32_t id, TrayButton button) {
    // The message is copied under the lock and posted after it is released, so the lock is never
    // held across PostMessage.
    std::optional<std::uint32_t> message;
    {
        Front& f = TheFront();
        std::lock_guard lock(f.m);
        const auto it = f.icons.find({owner, id});
        if (it == f.icons.end()) {
            return false;
        }
        message = it->second.callbackMessage;
    }
    static constexpr std::pair<std::uint32_t, std::uint32_t> kPairs[] = {
        {WM_LBUTTONDOWN, WM_LBUTTONUP},
        {WM_RBUTTONDOWN, WM_RBUTTONUP},
        {WM_MBUTTONDOWN, WM_MBUTTONUP},
    };
    if (message) {
        // kPairs is indexed by the TrayButton value (Left 0, Right 1, Middle 2), so its order must
        // follow the enum's.
        const auto [down, up] = kPairs[static_cast<int>(button)];
        PostMessage(owner, *message, id, static_cast<LParam>(down));
        PostMessage(owner, *message, id, static_cast<LParam>(up));
    }
    // True whenever the icon exists, even when it has no callback message and nothing was posted.
    return true;
}

}  // namespace zeph::platform
