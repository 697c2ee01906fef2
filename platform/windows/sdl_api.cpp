#include "platform/windows/sdl_api.h"

#include <mutex>

#include "platform/processes/system_library.h"

namespace zeph::platform::internal {

namespace {

SdlApi g_sdl;
XlibApi g_xlib;

// Fills a table's entries from one library; the name of the first one
// missing, or an empty text.
class Filler {
  public:
    explicit Filler(void* library) : m_library(library) {}

    template <typename Fn>
    void Fill(Fn& slot, const char* name) {
        slot = reinterpret_cast<Fn>(SystemLibrarySymbol(m_library, name));
        if (slot == nullptr && m_missing.empty()) {
            m_missing = name;
        }
    }
    const std::string& Missing() const { return m_missing; }

  private:
    void* m_library;
    std::string m_missing;
};

}  // namespace

bool LoadSdl(std::string& error) {
    static std::once_flag once;
    static std::string failure;
    std::call_once(once, [] {
        void* library = LoadSystemLibrary("libSDL2-2.0.so.0", failure);
        if (library == nullptr) {
            return;
        }
        Filler filler(library);
#define ZEPH_FILL(name) filler.Fill(g_sdl.name, #name);
        ZEPH_SDL_CALLS(ZEPH_FILL)
#undef ZEPH_FILL
        if (!filler.Missing().empty()) {
            failure = "SDL has no " + filler.Missing();
        }
    });
    error = failure;
    return failure.empty();
}

bool LoadXlib() {
    static std::once_flag once;
    static bool loaded = false;
    std::call_once(once, [] {
        std::string error;
        void* x11 = LoadSystemLibrary("libX11.so.6", error);
        void* xext = x11 != nullptr ? LoadSystemLibrary("libXext.so.6", error) : nullptr;
        if (xext == nullptr) {
            return;
        }
        Filler fromX11(x11);
        Filler fromXext(xext);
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
