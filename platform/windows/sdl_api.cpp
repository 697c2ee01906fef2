/*
 * Opens the SDL library and the X11 and Xext libraries at run time, then fills each member of the
 * function tables by its symbol name. Each loader does its work once through std::call_once. The
 * SDL loader keeps its failure text, so every later call reports the same result, while the Xlib
 * loader keeps only a flag. Sdl() and Xlib() return the process-wide tables, whose members start
 * as null.
 */
#include "platform/windows/sdl_api.h"

#include <mutex>

#include "platform/processes/system_library.h"

namespace zeph::platform::internal {

namespace {

SdlApi g_sdl;
XlibApi g_xlib;

}  // namespace

bool LoadSdl(std::string& error) {
    static std::once_flag once;
    static std::string failure;
    std::call_once(once, [] {
        void* library = LoadSystemLibrary("libSDL2-2.0.so.0", failure);
        if (library == nullptr) {
            return;
        }
        SymbolFiller filler(library);
#define ZEPH_FILL(name) filler.Fill(g_sdl.name, #name);
        ZEPH_SDL_CALLS(ZEPH_FILL)
#undef ZEPH_FILL
        if (!filler.Missing().empty()) {
            failure = "SDL has no " + filler.Missing();
        }
    });
    // An empty failure means the library opened and every listed symbol was found.
    error = failure;
    return failure.empty();
}

bool LoadXlib() {
    static std::once_flag once;
    static bool loaded = false;
    std::call_once(once, [] {
        std::string error;
        void* x11 = LoadSystemLibrary("libX11.so.6", error);
        // Xext is opened only when X11 opened; if either is missing, the loader returns early and
        // loaded stays false.
        void* xext = x11 != nullptr ? LoadSystemLibrary("libXext.so.6", error) : nullptr;
        if (xext == nullptr) {
            return;
        }
        SymbolFiller fromX11(x11);
        SymbolFiller fromXext(xext);
#define ZEPH_FILL_X11(name) fromX11.Fill(g_xlib.name, #name);
#define ZEPH_FILL_XEXT(name) fromXext.Fill(g_xlib.name, #name);
        ZEPH_XLIB_CALLS(ZEPH_FILL_X11)
        ZEPH_XEXT_CALLS(ZEPH_FILL_XEXT)
#undef ZEPH_FILL_X11
#undef ZEPH_FILL_XEXT
        loaded = fromX11.Missing().empty() && fromXext.Missing().empty();
    });
    return loaded;
}

const SdlApi& Sdl() {
    return g_sdl;
}
const XlibApi& Xlib() {
    return g_xlib;
}

}  // namespace zeph::platform::internal
