// X11 requests the SDL backend makes itself.
#include "platform/windows/x11_desktop.h"

#include <X11/Xatom.h>

#include <algorithm>
#include <string>

#include "platform/windows/sdl_api.h"

namespace zeph::platform::internal::x11 {

namespace {

Display* AsDisplay(void* d) {
    return static_cast<Display*>(d);
}

// A request on a window that vanished meanwhile must not end the program
// (Xlib's default handler exits): errors are swallowed while one lives.
class IgnoreErrors {
  public:
    explicit IgnoreErrors(Display* display) : m_display(display) {
        // Syncing first lets errors from earlier requests reach the previous handler. Syncing in
        // the destructor catches this guard's own errors before that handler returns.
        Xlib().XSync(m_display, False);
        m_previous = Xlib().XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
    }
    ~IgnoreErrors() {
        Xlib().XSync(m_display, False);
        Xlib().XSetErrorHandler(m_previous);
    }
    IgnoreErrors(const IgnoreErrors&) = delete;
    IgnoreErrors& operator=(const IgnoreErrors&) = delete;

  private:
    Display* m_display;
    XErrorHandler m_previous = nullptr;
};

// The window's ancestor that is a child of the root: its frame under a
// reparenting window manager, else the window itself.
Window TopLevelFrame(Display* display, Window window) {
    // XQueryTree walks toward the root. The first window whose parent is the root is the frame. At
    // most 16 levels are climbed, and a failed query returns the window reached so far.
    Window current = window;
    for (int depth = 0; depth < 16; ++depth) {
        Window root = 0;
        Window parent = 0;
        Window* children = nullptr;
        unsigned count = 0;
        if (Xlib().XQueryTree(display, current, &root, &parent, &children, &count) == 0) {
            return current;
        }
        if (children != nullptr) {
            Xlib().XFree(children);
        }
        if (parent == 0 || parent == root) {
            return current;
        }
        current = parent;
    }
    return current;
}

}  // namespace

std::optional<NativeWindow> WindowOf(SDL_Window* window) {
    SDL_SysWMinfo info;
    // SDL_GetWindowWMInfo needs info.version filled in before the call.
    SDL_VERSION(&info.version);
    if (Sdl().SDL_GetWindowWMInfo(window, &info) != SDL_TRUE || info.subsystem != SDL_SYSWM_X11 ||
        !LoadXlib()) {
        return std::nullopt;
    }
    return NativeWindow{info.info.x11.display, info.info.x11.window};
}

std::unique_ptr<Desktop> Desktop::Open() {
    if (!LoadXlib()) {
        return nullptr;
    }
    Display* display = Xlib().XOpenDisplay(nullptr);
    if (display == nullptr) {
        return nullptr;
    }
    // The constructor is private, so std::make_unique cannot reach it.
    return std::unique_ptr<Desktop>(new Desktop(display));
}

Desktop::~Desktop() {
    Xlib().XCloseDisplay(AsDisplay(m_display));
}

std::optional<unsigned long> Desktop::ArgbVisualId() const {
    Display* display = AsDisplay(m_display);
    XVisualInfo info{};
    // Asks for a depth-32 TrueColor visual on the default screen.
    if (Xlib().XMatchVisualInfo(display, DefaultScreen(display), 32, TrueColor, &info) == 0) {
        return std::nullopt;
    }
    return info.visualid;
}

bool Desktop::CompositorRunning() const {
    Display* display = AsDisplay(m_display);
    // For screen 0 the selection name is _NET_WM_CM_S0. A nonzero owner means a compositing
    // manager holds it.
    const std::string name = "_NET_WM_CM_S" + std::to_string(DefaultScreen(display));
    const Atom selection = Xlib().XInternAtom(display, name.c_str(), False);
    return Xlib().XGetSelectionOwner(display, selection) != 0;
}

std::string Desktop::Resources() const {
    Display* display = AsDisplay(m_display);
    // With only_if_exists True, a server that never had the atom returns 0 and nothing is read.
    const Atom property = Xlib().XInternAtom(display, "RESOURCE_MANAGER", True);
    if (property == 0) {
        return {};
    }
    Atom type = 0;
    int format = 0;
    unsigned long items = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    // The database is text of a few kilobytes; 1 MiB (in 32-bit units) is
    // more than any desktop sets.
    if (Xlib().XGetWindowProperty(display, RootWindow(display, 0), property, 0, 256 * 1024, False,
                                  XA_STRING, &type, &format, &items, &after, &data) != Success ||
        data == nullptr) {
        return {};
    }
    std::string text;
    // Only 8-bit STRING data is kept. Anything else gives an empty string, but the buffer is still
    // freed.
    if (type == XA_STRING && format == 8) {
        text.assign(reinterpret_cast<const char*>(data), items);
    }
    Xlib().XFree(data);
    return text;
}

void SetShape(const NativeWindow& window, const std::optional<Region>& bounding,
              const std::optional<Region>& input) {
    Display* display = AsDisplay(window.display);
    IgnoreErrors guard(display);
    for (int kind : {ShapeBounding, ShapeInput}) {
        const std::optional<Region>& region = kind == ShapeBounding ? bounding : input;
        if (!region) {
            // Combining with no mask (pixmap 0) resets that shape to the whole window.
            Xlib().XShapeCombineMask(display, window.window, kind, 0, 0, 0, ShapeSet);
            continue;
        }
        std::vector<XRectangle> rects;
        rects.reserve(region->Rects().size());
        for (const Rect& r : region->Rects()) {
            // X rectangles carry 16-bit fields, so each region rectangle is cast to them.
            rects.push_back(XRectangle{static_cast<short>(r.left), static_cast<short>(r.top),
                                       static_cast<unsigned short>(r.Width()),
                                       static_cast<unsigned short>(r.Height())});
        }
        Xlib().XShapeCombineRectangles(display, window.window, kind, 0, 0, rects.data(),
                                       static_cast<int>(rects.size()), ShapeSet, Unsorted);
    }
}

void Restack(const std::vector<NativeWindow>& frontFirst) {
    // Fewer than two windows leave nothing to order against each other.
    if (frontFirst.size() < 2) {
        return;
    }
    // All windows are taken to share the first window's display connection.
    Display* display = AsDisplay(frontFirst.front().display);
    IgnoreErrors guard(display);
    std::vector<Window> frames;
    for (const NativeWindow& w : frontFirst) {
        const Window frame = TopLevelFrame(display, w.window);
        // Two windows may lie in one frame, so only the first time a frame appears keeps its
        // front-to-back position.
        if (std::find(frames.begin(), frames.end(), frame) == frames.end()) {
            frames.push_back(frame);
        }
    }
    Xlib().XRestackWindows(display, frames.data(), static_cast<int>(frames.size()));
}

unsigned long FocusedWindow(void* display) {
    Window focus = 0;
    int revert = 0;
    // Only the focus window is returned. The revert mode is discarded.
    Xlib().XGetInputFocus(AsDisplay(display), &focus, &revert);
    return focus;
}

void FocusWindow(void* display, unsigned long window) {
    Display* d = AsDisplay(display);
    IgnoreErrors guard(d);
    // The guard keeps a window that has vanished from ending the program. On a later loss of
    // focus, it reverts to the parent.
    Xlib().XSetInputFocus(d, window, RevertToParent, CurrentTime);
}

}  // namespace zeph::platform::internal::x11
