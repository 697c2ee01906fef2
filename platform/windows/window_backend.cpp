// Choosing the backend (ZEPH_UI, a display, or the caller), and what the
// backend knows of the screen.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "base/ascii.h"
#include "platform/windows/window.h"
#include "platform/windows/window_internal.h"

namespace zeph::platform {

using internal::Backend;
using internal::NativeBackendFor;
using internal::Sys;
using internal::System;
using internal::WindowRecord;

namespace internal {

namespace {

// Gives a kind only when ZEPH_UI is set, non-empty and names one, compared without regard to case.
// An unset or empty variable gives nothing; an unknown value is reported on stderr and also gives
// nothing, so the caller falls back to the display check.
std::optional<BackendKind> KindFromEnvironment() {
    const char* ui = std::getenv("ZEPH_UI");
    if (ui != nullptr && *ui != '\0') {
        // A console run shows no window; what it still creates stays in memory.
        if (AsciiEqualsIgnoreCase(ui, "headless") || AsciiEqualsIgnoreCase(ui, "console")) {
            return BackendKind::Headless;
        }
        if (AsciiEqualsIgnoreCase(ui, "sdl")) {
            return BackendKind::Sdl;
        }
        std::fprintf(
            stderr,
            "zeph: unknown ZEPH_UI value \"%s\" (headless, sdl or console); choosing by display\n",
            ui);
    }
    return std::nullopt;
}

// True as soon as either DISPLAY or WAYLAND_DISPLAY is set and non-empty.
bool DisplayAvailable() {
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY"}) {
        const char* v = std::getenv(name);
        if (v != nullptr && *v != '\0') {
            return true;
        }
    }
    return false;
}

}  // namespace

// Creates the backend on first use and keeps it. ZEPH_UI decides when it names a kind; otherwise a
// display means SDL and no display means headless. A failed SDL start is reported and falls back
// to headless, so a backend is always returned. The thread that started SDL is recorded as the
// event thread.
Backend& BackendLocked() {
    System& s = Sys();
    if (!s.backend) {
        BackendKind kind = KindFromEnvironment().value_or(
            DisplayAvailable() ? BackendKind::Sdl : BackendKind::Headless);
        if (kind == BackendKind::Sdl) {
            std::string error;
            s.backend = MakeSdlBackend(error);
            if (s.backend) {
                s.eventThread = GetCurrentThreadId();
            } else {
                std::fprintf(stderr,
                             "zeph: the SDL window backend cannot start (%s); using headless\n",
                             error.c_str());
            }
        }
        if (!s.backend) {
            s.backend = MakeHeadlessBackend();
        }
    }
    return *s.backend;
}

// Only a window whose record says the backend made a native window for it gets the backend; for
// any other window the result is null and callers skip native updates.
Backend* NativeBackendFor(const WindowRecord& rec) {
    return rec.native ? Sys().backend.get() : nullptr;
}

}  // namespace internal

// An explicit choice only counts while no backend exists yet; afterwards, or with no choice, the
// existing or environment-chosen backend stays. The returned kind is the one actually running:
// Headless when SDL was asked for but failed.
BackendKind InitWindowSystem(std::optional<BackendKind> choice) {
    System& s = Sys();
    std::lock_guard lock(s.m);
    if (!s.backend && choice) {
        if (*choice == BackendKind::Sdl) {
            std::string error;
            s.backend = internal::MakeSdlBackend(error);
            if (s.backend) {
                s.eventThread = GetCurrentThreadId();
            } else {
                std::fprintf(stderr,
                             "zeph: the SDL window backend cannot start (%s); using headless\n",
                             error.c_str());
            }
        }
        if (!s.backend) {
            s.backend = internal::MakeHeadlessBackend();
        }
    }
    return internal::BackendLocked().Kind();
}

BackendKind CurrentBackend() {
    std::lock_guard lock(Sys().m);
    return internal::BackendLocked().Kind();
}

Rect GetScreenRect() {
    Backend* backend = nullptr;
    {
        std::lock_guard lock(Sys().m);
        backend = &internal::BackendLocked();
    }
    // The lock was held only to find the backend; the query itself runs after it is released,
    // since backend calls are made without the system lock.
    return backend->ScreenRect();
}

Rect GetWorkArea() {
    Backend* backend = nullptr;
    {
        std::lock_guard lock(Sys().m);
        backend = &internal::BackendLocked();
    }
    return backend->WorkArea();
}

std::optional<double> GetDisplayScale() {
    Backend* backend = nullptr;
    {
        std::lock_guard lock(Sys().m);
        backend = &internal::BackendLocked();
    }
    return backend->DisplayScale();
}

}  // namespace zeph::platform
