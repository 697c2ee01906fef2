// The SDL backend: each top-level window is a borderless SDL window whose
// surface receives the window's content. Native events become input and
// window changes on the UI thread (the thread that started the backend).
// A window that answers WM_NCHITTEST with HTCAPTION or a border code is
// dragged or sized by the desktop through SDL's hit test.
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unordered_map>

#include "base/strings.h"
#include "platform/drawing/region_shapes.h"
#include "platform/processes/shell.h"
#include "platform/windows/desktop_scale.h"
#include "platform/windows/sdl_api.h"
#include "platform/windows/window_internal.h"
#include "platform/windows/x11_desktop.h"

namespace zeph::platform::internal {

namespace {

// Converts an SDL keycode to the Windows numbering in input.h. Letters become uppercase ASCII,
// digits become ASCII digits, and F1 to F12 become 0x70 onward. For example, SDLK_c gives 'A' + 2
// = 0x43 and SDLK_F4 gives 0x70 + 3 = 0x73, which is VK_F4. Keys not listed give 0, and Handle
// then drops them.
std::uint32_t MapKey(SDL_Keycode key) {
    if (key >= SDLK_a && key <= SDLK_z) {
        return static_cast<std::uint32_t>('A' + (key - SDLK_a));
    }
    if (key >= SDLK_0 && key <= SDLK_9) {
        return static_cast<std::uint32_t>('0' + (key - SDLK_0));
    }
    if (key >= SDLK_F1 && key <= SDLK_F12) {
        return 0x70 + static_cast<std::uint32_t>(key - SDLK_F1);
    }
    // Left and right modifier keys fold onto one generic key each, and keypad Enter folds onto
    // VK_RETURN.
    switch (key) {
        case SDLK_RETURN:
        case SDLK_KP_ENTER:
            return VK_RETURN;
        case SDLK_ESCAPE:
            return VK_ESCAPE;
        case SDLK_BACKSPACE:
            return VK_BACK;
        case SDLK_TAB:
            return VK_TAB;
        case SDLK_SPACE:
            return VK_SPACE;
        case SDLK_DELETE:
            return VK_DELETE;
        case SDLK_INSERT:
            return VK_INSERT;
        case SDLK_HOME:
            return VK_HOME;
        case SDLK_END:
            return VK_END;
        case SDLK_LEFT:
            return VK_LEFT;
        case SDLK_RIGHT:
            return VK_RIGHT;
        case SDLK_UP:
            return VK_UP;
        case SDLK_DOWN:
            return VK_DOWN;
        case SDLK_LSHIFT:
        case SDLK_RSHIFT:
            return VK_SHIFT;
        case SDLK_LCTRL:
        case SDLK_RCTRL:
            return VK_CONTROL;
        case SDLK_LALT:
        case SDLK_RALT:
            return VK_MENU;
        default:
            return 0;
    }
}

// SDL calls this with the point in window coordinates, and data is the WindowHandle given at
// creation. The point is turned into screen coordinates and sent as WM_NCHITTEST, so the window
// procedure decides. HTCAPTION becomes a desktop drag and the eight border codes become the
// matching resize edge. Every other answer, HTCLIENT and HTTRANSPARENT included, leaves the point
// as normal input.
SDL_HitTestResult HitTestThunk(SDL_Window*, const SDL_Point* area, void* data) {
    const auto hwnd = reinterpret_cast<WindowHandle>(data);
    const Point screen = ClientToScreen(hwnd, {area->x, area->y});
    switch (SendMessage(hwnd, WM_NCHITTEST, 0, MakeLParam(screen.x, screen.y))) {
        case HTCAPTION:
            return SDL_HITTEST_DRAGGABLE;
        case HTLEFT:
            return SDL_HITTEST_RESIZE_LEFT;
        case HTRIGHT:
            return SDL_HITTEST_RESIZE_RIGHT;
        case HTTOP:
            return SDL_HITTEST_RESIZE_TOP;
        case HTBOTTOM:
            return SDL_HITTEST_RESIZE_BOTTOM;
        case HTTOPLEFT:
            return SDL_HITTEST_RESIZE_TOPLEFT;
        case HTTOPRIGHT:
            return SDL_HITTEST_RESIZE_TOPRIGHT;
        case HTBOTTOMLEFT:
            return SDL_HITTEST_RESIZE_BOTTOMLEFT;
        case HTBOTTOMRIGHT:
            return SDL_HITTEST_RESIZE_BOTTOMRIGHT;
        default:
            return SDL_HITTEST_NORMAL;
    }
}

// Two unset regions are equal and a set region never equals an unset one. Two set regions compare
// their rectangle lists, so the same area built from different rectangles counts as a change.
bool SameRects(const std::optional<Region>& a, const std::optional<Region>& b) {
    if (a.has_value() != b.has_value()) {
        return false;
    }
    return !a || a->Rects() == b->Rects();
}

// Sets an SDL hint for the windows made or shown while it lives.
class ScopedHint {
  public:
    // The earlier value is kept as a string, and an unset hint comes back as an empty string
    // rather than as unset.
    ScopedHint(const char* name, const char* value) : m_name(name) {
        const char* old = Sdl().SDL_GetHint(name);
        m_old = old != nullptr ? old : "";
        Sdl().SDL_SetHint(name, value);
    }
    ~ScopedHint() { Sdl().SDL_SetHint(m_name, m_old.c_str()); }
    ScopedHint(const ScopedHint&) = delete;
    ScopedHint& operator=(const ScopedHint&) = delete;

  private:
    // Only the pointer is kept, so the name must outlive the hint; the SDL_HINT_ names passed here
    // are string literals.
    const char* m_name;
    std::string m_old;
};

// A copy of the premultiplied picture with each kept pixel at full colour:
// where a window shows no alpha, a half-transparent edge would look dark.
Bitmap Unpremultiplied(const Bitmap& picture) {
    Bitmap out = picture.Clone();
    for (int y = 0; y < out.Height(); ++y) {
        std::uint32_t* row = out.Row(y);
        for (int x = 0; x < out.Width(); ++x) {
            // Fully transparent and fully opaque pixels need no change.
            const std::uint32_t a = row[x] >> 24;
            if (a == 0 || a == 255) {
                continue;
            }
            auto channel = [&](int shift) {
                // Each channel is divided back by alpha with rounding and capped at 255. For
                // example, with a = 128 and a stored red of 64: (64*255 + 64) / 128 = 128.
                return std::min<std::uint32_t>(255, (((row[x] >> shift) & 0xFF) * 255 + a / 2) / a);
            };
            // Alpha becomes 255, so the kept pixel is drawn at full colour.
            row[x] = 0xFF000000u | (channel(16) << 16) | (channel(8) << 8) | channel(0);
        }
    }
    out.MarkDirty();
    return out;
}

class SdlBackend final : public Backend {
  public:
    // The X11 desktop helper opens only under the x11 video driver. Elsewhere m_x11 stays null and
    // XWindow yields nothing, so no shape, restack or focus work reaches any window.
    explicit SdlBackend(Uint32 wakeEvent) : m_wakeEvent(wakeEvent) {
        const char* driver = Sdl().SDL_GetCurrentVideoDriver();
        if (driver != nullptr && std::strcmp(driver, "x11") == 0) {
            m_x11 = x11::Desktop::Open();
        }
    }

    // Cursors are made on demand by ShowCursor and cached, null ones included, so only cursors
    // actually made are freed here.
    ~SdlBackend() override {
        for (auto& [id, cursor] : m_cursors) {
            if (cursor != nullptr) {
                Sdl().SDL_FreeCursor(cursor);
            }
        }
    }

    BackendKind Kind() const override { return BackendKind::Sdl; }

    bool CreateNative(WindowHandle hwnd, const std::u16string& title, const Rect& rect,
                      std::uint32_t style, std::uint32_t exStyle) override {
        // Every window starts hidden and borderless, and ShowNative shows it later. Style bits
        // choose the resizable, taskbar and always-on-top flags.
        Uint32 flags = SDL_WINDOW_HIDDEN | SDL_WINDOW_BORDERLESS;
        if (style & WS_THICKFRAME) {
            flags |= SDL_WINDOW_RESIZABLE;
        }
        if (exStyle & WS_EX_TOOLWINDOW) {
            flags |= SDL_WINDOW_SKIP_TASKBAR;
        }
        if (exStyle & WS_EX_TOPMOST) {
            flags |= SDL_WINDOW_ALWAYS_ON_TOP;
        }
        Native native;
        native.layered = (exStyle & WS_EX_LAYERED) != 0;
        // Per-pixel alpha needs a 32-bit visual and a compositor to blend it;
        // elsewhere a layered window shows its opaque pixels only.
        std::optional<ScopedHint> visual;
        if (native.layered && m_x11 && m_x11->CompositorRunning()) {
            if (auto id = m_x11->ArgbVisualId()) {
                // The hint takes the visual id as a decimal string and lasts as long as this
                // optional, which covers the SDL_CreateWindow call below.
                visual.emplace(SDL_HINT_VIDEO_X11_WINDOW_VISUALID, std::to_string(*id).c_str());
            }
        }
        // Windows that never take the focus (a shadow, an effect) are left
        // out of the window manager's hands, so that they stay where the
        // program stacks them.
        std::optional<ScopedHint> unmanaged;
        if ((exStyle & WS_EX_NOACTIVATE) != 0 ||
            (native.layered && (exStyle & WS_EX_TOOLWINDOW) != 0)) {
            unmanaged.emplace(SDL_HINT_X11_FORCE_OVERRIDE_REDIRECT, "1");
        }
        const std::string utf8 = Utf16ToUtf8(title);
        // Width and height are raised to at least 1, so an empty rectangle still makes a window.
        SDL_Window* win =
            Sdl().SDL_CreateWindow(utf8.c_str(), rect.left, rect.top, std::max(rect.Width(), 1),
                                   std::max(rect.Height(), 1), flags);
        if (win == nullptr) {
            return false;
        }
        native.win = win;
        // The window surface tells whether the visual was taken: its format
        // has alpha only on a 32-bit visual.
        if (visual) {
            SDL_Surface* surface = Sdl().SDL_GetWindowSurface(win);
            native.perPixel = surface != nullptr && surface->format->Amask != 0;
        }
        // Fails on drivers without it (dummy, offscreen); windows then move
        // only through SC_MOVE.
        Sdl().SDL_SetWindowHitTest(win, HitTestThunk, reinterpret_cast<void*>(hwnd));
        // Both maps are filled only on success. m_windows is keyed by handle, and m_byId maps
        // SDL's window id back to the handle so that Handle can route native events.
        m_windows[hwnd] = native;
        m_byId[Sdl().SDL_GetWindowID(win)] = hwnd;
        return true;
    }

    // Unknown handles are ignored. Both lookups and the remembered stack lose the handle before
    // the SDL window goes, so later events with the old id find no window.
    void DestroyNative(WindowHandle hwnd) override {
        if (SDL_Window* win = Find(hwnd)) {
            m_byId.erase(Sdl().SDL_GetWindowID(win));
            m_windows.erase(hwnd);
            std::erase(m_lastStack, hwnd);
            Sdl().SDL_DestroyWindow(win);
        }
    }

    // Minimize commands show first and then minimize, and SW_RESTORE restores before showing. The
    // two no-activate commands keep the current focus, and any other command simply shows. Unknown
    // handles are ignored.
    void ShowNative(WindowHandle hwnd, int command) override {
        SDL_Window* win = Find(hwnd);
        if (win == nullptr) {
            return;
        }
        switch (command) {
            case SW_HIDE:
                Sdl().SDL_HideWindow(win);
                break;
            case SW_MINIMIZE:
            case SW_SHOWMINIMIZED:
            case SW_SHOWMINNOACTIVE:
                Sdl().SDL_ShowWindow(win);
                Sdl().SDL_MinimizeWindow(win);
                break;
            case SW_RESTORE:
                Sdl().SDL_RestoreWindow(win);
                Sdl().SDL_ShowWindow(win);
                break;
            case SW_SHOWNA:
            case SW_SHOWNOACTIVATE:
                ShowWithoutActivating(hwnd, win);
                break;
            default:
                Sdl().SDL_ShowWindow(win);
                break;
        }
    }

    void MoveNative(WindowHandle hwnd, const Rect& rect) override {
        if (SDL_Window* win = Find(hwnd)) {
            Sdl().SDL_SetWindowPosition(win, rect.left, rect.top);
            // The size is clamped to at least 1, as at creation.
            Sdl().SDL_SetWindowSize(win, std::max(rect.Width(), 1), std::max(rect.Height(), 1));
        }
    }

    void SetTitle(WindowHandle hwnd, const std::u16string& title) override {
        if (SDL_Window* win = Find(hwnd)) {
            Sdl().SDL_SetWindowTitle(win, Utf16ToUtf8(title).c_str());
        }
    }

    void SetOpacity(WindowHandle hwnd, std::uint8_t opacity) override {
        if (SDL_Window* win = Find(hwnd)) {
            // Needs a compositor; without one the window stays opaque.
            Sdl().SDL_SetWindowOpacity(win, opacity / 255.0f);
        }
    }

    void SetTopmost(WindowHandle hwnd, bool topmost) override {
        if (SDL_Window* win = Find(hwnd)) {
            Sdl().SDL_SetWindowAlwaysOnTop(win, topmost ? SDL_TRUE : SDL_FALSE);
        }
    }

    void Raise(WindowHandle hwnd) override {
        if (SDL_Window* win = Find(hwnd)) {
            Sdl().SDL_RaiseWindow(win);
        }
    }

    // SDL can only raise (and focus) a window; the order beneath the front
    // window goes to the X server itself.
    void Restack(const std::vector<WindowHandle>& frontFirst) override {
        // The same front-to-back order is not sent twice. Handles without an X window, because
        // they are off X11 or unknown, are left out, so only X windows are restacked.
        if (frontFirst == m_lastStack) {
            return;
        }
        m_lastStack = frontFirst;
        std::vector<x11::NativeWindow> windows;
        for (WindowHandle hwnd : frontFirst) {
            auto it = m_windows.find(hwnd);
            if (auto x = it != m_windows.end() ? XWindow(it->second) : std::nullopt) {
                windows.push_back(*x);
            }
        }
        x11::Restack(windows);
    }

    void SetShape(WindowHandle hwnd, const std::optional<Region>& region) override {
        auto it = m_windows.find(hwnd);
        if (it == m_windows.end()) {
            return;
        }
        // The region is stored for every window; a plain window gets it at once as both its drawn
        // and its clickable shape.
        it->second.region = region;
        if (!it->second.layered) {
            ApplyShape(it->second, region, region);
        }
        // A layered window's shape follows its picture at the next Present.
    }

    void Present(WindowHandle hwnd, const Bitmap& content, const Rect& dirty) override {
        auto it = m_windows.find(hwnd);
        // Unknown handles and empty content are ignored. A plain window copies only its dirty
        // part, while a layered window works on a clone so the caller's bitmap keeps its pixels.
        if (it == m_windows.end() || content.IsEmpty()) {
            return;
        }
        Native& native = it->second;
        if (!native.layered) {
            Blit(native.win, content, dirty);
            return;
        }
        // The window region cuts the picture; the picture's own transparency
        // decides what shows (fallback) or what takes the mouse (per pixel).
        Bitmap picture = content.Clone();
        if (native.region) {
            ClearOutside(picture, *native.region);
        }
        if (native.perPixel) {
            // The drawn shape stays the window region, and the clickable shape comes from the
            // picture's own alpha through OpaqueRegion(picture, 1). ApplyShape sends nothing when
            // both shapes are unchanged from the last frame.
            ApplyShape(native, native.region, OpaqueRegion(picture, 1));
            Blit(native.win, picture, dirty);
        } else {
            // Without per-pixel alpha, the opaque part of the picture is both the visible and the
            // clickable shape. Kept pixels are shown unpremultiplied at full alpha.
            const Region opaque = OpaqueRegion(picture);
            ApplyShape(native, opaque, opaque);
            Blit(native.win, Unpremultiplied(picture), dirty);
        }
    }

    void ContentChanged(WindowHandle, bool) override {}

    // A cursor is made on first use and cached by id. A null result is cached too, so a driver
    // without cursors is not asked again for that id.
    void ShowCursor(CursorId id) override {
        auto it = m_cursors.find(id);
        if (it == m_cursors.end()) {
            it = m_cursors.emplace(id, Sdl().SDL_CreateSystemCursor(SystemCursor(id))).first;
        }
        // Drivers without cursors give none; the current one stays.
        if (it->second != nullptr) {
            Sdl().SDL_SetCursor(it->second);
        }
    }

    void CaptureMouse(bool capture) override {
        // No window is given; SDL applies the capture itself.
        Sdl().SDL_CaptureMouse(capture ? SDL_TRUE : SDL_FALSE);
    }

    // True only on the thread recorded as Sys().eventThread.
    bool IsEventThread() const override { return Sys().eventThread == GetCurrentThreadId(); }

    // A positive timeout waits up to that many milliseconds for the first event, and zero or less
    // only polls. After that, every event already queued is handled, so one call drains the queue.
    void PumpEvents(int timeoutMs) override {
        SDL_Event ev;
        bool got = timeoutMs > 0 ? Sdl().SDL_WaitEventTimeout(&ev, timeoutMs) != 0
                                 : Sdl().SDL_PollEvent(&ev) != 0;
        while (got) {
            Handle(ev);
            got = Sdl().SDL_PollEvent(&ev) != 0;
        }
    }

    void Wake() override {
        // The flag merges wakes. Only the first Wake since Handle took the last wake event pushes
        // a new one, so any number of Wake calls from any thread leave at most one wake event
        // queued.
        if (!m_wakePending.exchange(true)) {
            SDL_Event ev{};
            ev.type = m_wakeEvent;
            Sdl().SDL_PushEvent(&ev);
        }
    }

    int IdleWork() override { return -1; }

    Rect ScreenRect() override {
        SDL_Rect r;
        // Only display 0 is asked; if it cannot be read, a fixed 1280×800 at the origin is
        // reported.
        if (Sdl().SDL_GetDisplayBounds(0, &r) != 0) {
            return {0, 0, 1280, 800};
        }
        return Rect::FromSize(r.x, r.y, r.w, r.h);
    }

    Rect WorkArea() override {
        SDL_Rect r;
        if (Sdl().SDL_GetDisplayUsableBounds(0, &r) != 0) {
            // When the usable bounds cannot be read, the whole screen rectangle is used instead.
            return ScreenRect();
        }
        return Rect::FromSize(r.x, r.y, r.w, r.h);
    }

    // The desktop's logical scale; the monitor's physical DPI (what
    // SDL_GetDisplayDPI reports) would make a 92-dpi screen at 100% shrink.
    std::optional<double> DisplayScale() override {
        // GDK_SCALE from the environment and, on X11, the X resources are handed to
        // DesktopScaleFrom. When neither yields a scale the answer is 1.0, so the result is always
        // set.
        ScaleSources sources;
        if (const char* gdk = std::getenv("GDK_SCALE")) {
            sources.gdkScale = gdk;
        }
        if (m_x11) {
            sources.xResources = m_x11->Resources();
        }
        return DesktopScaleFrom(sources).value_or(1.0);
    }

  private:
    // Per-window state; one entry exists for each window that CreateNative made and DestroyNative
    // has not yet removed.
    struct Native {
        SDL_Window* win = nullptr;
        // Set from WS_EX_LAYERED at creation; it picks how Present and SetShape work.
        bool layered = false;
        bool perPixel = false;         // a 32-bit visual under a compositor
        std::optional<Region> region;  // SetWindowRgn
        // What the X server was last told, to skip repeating it.
        bool shaped = false;
        std::optional<Region> bounding;
        std::optional<Region> input;
    };

    // Asked each time: SDL may replace a window's X window.
    std::optional<x11::NativeWindow> XWindow(const Native& native) const {
        return m_x11 ? x11::WindowOf(native.win) : std::nullopt;
    }

    // Null for handles this backend did not create.
    SDL_Window* Find(WindowHandle hwnd) const {
        auto it = m_windows.find(hwnd);
        return it == m_windows.end() ? nullptr : it->second.win;
    }

    static void Blit(SDL_Window* win, const Bitmap& content, const Rect& dirty) {
        SDL_Surface* target = Sdl().SDL_GetWindowSurface(win);
        if (target == nullptr) {
            return;
        }
        // The copy is limited to the dirty rectangle inside both the bitmap and the window
        // surface. For example, content of 800×600, a surface of 640×480 and a dirty rect
        // {600,0,800,100} give {600,0,640,100}.
        const Rect r = dirty.Intersect(Rect{0, 0, std::min(content.Width(), target->w),
                                            std::min(content.Height(), target->h)});
        if (r.IsEmpty()) {
            return;
        }
        // The bitmap's memory layout is SDL's ARGB8888; copied without
        // blending because its alpha is premultiplied.
        SDL_Surface* source = Sdl().SDL_CreateRGBSurfaceWithFormatFrom(
            const_cast<std::uint32_t*>(content.Row(0)), content.Width(), content.Height(), 32,
            content.Stride(), SDL_PIXELFORMAT_ARGB8888);
        if (source == nullptr) {
            return;
        }
        Sdl().SDL_SetSurfaceBlendMode(source, SDL_BLENDMODE_NONE);
        SDL_Rect sr{r.left, r.top, r.Width(), r.Height()};
        SDL_Rect dr = sr;
        Sdl().SDL_UpperBlit(source, &sr, target, &dr);
        Sdl().SDL_FreeSurface(source);
        // A separate rectangle is used here because SDL_UpperBlit writes its clipped result back
        // into dr. Only that part is pushed to the screen.
        SDL_Rect update{r.left, r.top, r.Width(), r.Height()};
        Sdl().SDL_UpdateWindowSurfaceRects(win, &update, 1);
    }

    // Shapes need X11 (the Shape extension); elsewhere windows stay
    // rectangular.
    void ApplyShape(Native& native, const std::optional<Region>& bounding,
                    const std::optional<Region>& input) {
        // Nothing is sent off X11, or when both shapes equal what was last sent. The first call
        // always sends because shaped starts false, and the cache is updated before x11::SetShape.
        const auto x = XWindow(native);
        if (!x) {
            return;
        }
        if (native.shaped && SameRects(native.bounding, bounding) &&
            SameRects(native.input, input)) {
            return;
        }
        native.shaped = true;
        native.bounding = bounding;
        native.input = input;
        x11::SetShape(*x, bounding, input);
    }

    void ShowWithoutActivating(WindowHandle hwnd, SDL_Window* win) {
        auto it = m_windows.find(hwnd);
        void* display = nullptr;
        if (auto x = it != m_windows.end() ? XWindow(it->second) : std::nullopt) {
            display = x->display;
        }
        // The focused X window is read before showing, so it can be handed back afterwards.
        const unsigned long focus = display != nullptr ? x11::FocusedWindow(display) : 0;
        {
            // The no-activation hint lasts only for the SDL_ShowWindow call inside these braces.
            ScopedHint quiet(SDL_HINT_WINDOW_NO_ACTIVATION_WHEN_SHOWN, "1");
            Sdl().SDL_ShowWindow(win);
        }
        // Without a window manager SDL gives a shown window the focus
        // itself; it goes back where it was (0 and 1 are "none" and
        // "pointer root", nothing to give back).
        if (display != nullptr && focus > 1 && x11::FocusedWindow(display) != focus) {
            x11::FocusWindow(display, focus);
        }
    }

    // Returns 0 for ids of windows this backend did not make or has already destroyed.
    WindowHandle ById(Uint32 id) const {
        auto it = m_byId.find(id);
        return it == m_byId.end() ? 0 : it->second;
    }

    // Arrow, and any id without a case here, gives the arrow cursor.
    static SDL_SystemCursor SystemCursor(CursorId id) {
        switch (id) {
            case CursorId::IBeam:
                return SDL_SYSTEM_CURSOR_IBEAM;
            case CursorId::Wait:
                return SDL_SYSTEM_CURSOR_WAIT;
            case CursorId::SizeNwse:
                return SDL_SYSTEM_CURSOR_SIZENWSE;
            case CursorId::SizeNesw:
                return SDL_SYSTEM_CURSOR_SIZENESW;
            case CursorId::SizeWe:
                return SDL_SYSTEM_CURSOR_SIZEWE;
            case CursorId::SizeNs:
                return SDL_SYSTEM_CURSOR_SIZENS;
            case CursorId::SizeAll:
                return SDL_SYSTEM_CURSOR_SIZEALL;
            case CursorId::Hand:
                return SDL_SYSTEM_CURSOR_HAND;
            case CursorId::Arrow:
                break;
        }
        return SDL_SYSTEM_CURSOR_ARROW;
    }

    // Event coordinates become screen coordinates by adding the window's top-left from
    // GetWindowRect. A window at (100, 50) with a point at (10, 20) gives (110, 70).
    Point ToScreen(WindowHandle hwnd, int x, int y) const {
        const Rect r = GetWindowRect(hwnd);
        return {r.left + x, r.top + y};
    }

    void Handle(const SDL_Event& ev) {
        if (ev.type == m_wakeEvent) {
            // Clearing the flag lets the next Wake push a new wake event.
            m_wakePending = false;
            return;
        }
        switch (ev.type) {
            case SDL_MOUSEMOTION: {
                InputEvent e;
                e.kind = InputEvent::Kind::MouseMove;
                e.window = ById(ev.motion.windowID);
                // Motion over a window that this backend does not know is dropped.
                if (e.window == 0) {
                    return;
                }
                e.screen = ToScreen(e.window, ev.motion.x, ev.motion.y);
                InjectInput(e);
                return;
            }
            case SDL_MOUSEBUTTONDOWN:
            case SDL_MOUSEBUTTONUP: {
                InputEvent e;
                e.window = ById(ev.button.windowID);
                if (e.window == 0) {
                    return;
                }
                const bool down = ev.type == SDL_MOUSEBUTTONDOWN;
                // SDL counts clicks, so a second quick press becomes DoubleClick and a third
                // becomes a plain ButtonDown again.
                e.kind = !down                   ? InputEvent::Kind::ButtonUp
                         : ev.button.clicks == 2 ? InputEvent::Kind::DoubleClick
                                                 : InputEvent::Kind::ButtonDown;
                // Any button other than right and middle, side buttons included, is reported as
                // Left.
                e.button = ev.button.button == SDL_BUTTON_RIGHT    ? MouseButton::Right
                           : ev.button.button == SDL_BUTTON_MIDDLE ? MouseButton::Middle
                                                                   : MouseButton::Left;
                e.screen = ToScreen(e.window, ev.button.x, ev.button.y);
                InjectInput(e);
                return;
            }
            case SDL_MOUSEWHEEL: {
                InputEvent e;
                e.kind = InputEvent::Kind::Wheel;
                // An unknown id leaves window 0, which input.h routes to the top-most window under
                // the point. The point is the current cursor position, not a value from the event.
                e.window = ById(ev.wheel.windowID);
                e.screen = GetCursorPos();
                // Only vertical scrolling is used, and one notch (y = 1) gives 120.
                e.wheelDelta = ev.wheel.y * 120;
                InjectInput(e);
                return;
            }
            case SDL_KEYDOWN:
            case SDL_KEYUP: {
                InputEvent e;
                e.kind =
                    ev.type == SDL_KEYDOWN ? InputEvent::Kind::KeyDown : InputEvent::Kind::KeyUp;
                // An unknown id leaves window 0, so the key goes to the active window; keys that
                // MapKey does not know are dropped.
                e.window = ById(ev.key.windowID);
                e.key = MapKey(ev.key.keysym.sym);
                if (e.key != 0) {
                    InjectInput(e);
                }
                return;
            }
            case SDL_TEXTINPUT: {
                const WindowHandle hwnd = ById(ev.text.windowID);
                // Each UTF-16 unit becomes its own Char event, so a character outside the Basic
                // Multilingual Plane arrives as two events, a surrogate pair.
                for (char16_t ch : Utf8ToUtf16(ev.text.text)) {
                    InputEvent e;
                    e.kind = InputEvent::Kind::Char;
                    e.window = hwnd;
                    e.character = ch;
                    InjectInput(e);
                }
                return;
            }
            case SDL_WINDOWEVENT:
                HandleWindowEvent(ev.window);
                return;
            default:
                return;
        }
    }

    void HandleWindowEvent(const SDL_WindowEvent& w) {
        // Window events for windows this backend does not know are ignored.
        const WindowHandle hwnd = ById(w.windowID);
        if (hwnd == 0) {
            return;
        }
        switch (w.event) {
            case SDL_WINDOWEVENT_MOVED:
                // data1 and data2 hold the new position for a move and the new width and height
                // for a size change.
                NativeMoved(hwnd, {w.data1, w.data2});
                break;
            case SDL_WINDOWEVENT_SIZE_CHANGED:
                NativeResized(hwnd, {w.data1, w.data2});
                break;
            case SDL_WINDOWEVENT_EXPOSED:
                NativeExposed(hwnd);
                break;
            case SDL_WINDOWEVENT_LEAVE: {
                InputEvent e;
                e.kind = InputEvent::Kind::MouseLeave;
                e.window = hwnd;
                InjectInput(e);
                break;
            }
            case SDL_WINDOWEVENT_CLOSE:
                // Closing from the desktop is posted as SC_CLOSE, so the window's own handling
                // decides whether it closes.
                PostMessage(hwnd, WM_SYSCOMMAND, SC_CLOSE);
                break;
            case SDL_WINDOWEVENT_MINIMIZED:
                NativeShowState(hwnd, SW_MINIMIZE);
                break;
            case SDL_WINDOWEVENT_RESTORED:
                NativeShowState(hwnd, SW_RESTORE);
                break;
            default:
                break;
        }
    }

    // The user event type that SDL_RegisterEvents returned; it marks wake events in Handle.
    Uint32 m_wakeEvent;
    // Set by Wake on any thread and cleared on the event thread by Handle.
    std::atomic<bool> m_wakePending{false};
    std::unique_ptr<x11::Desktop> m_x11;  // nothing off X11
    std::unordered_map<WindowHandle, Native> m_windows;
    // The last order given to Restack, kept so a repeat is skipped.
    std::vector<WindowHandle> m_lastStack;
    // Maps SDL window ids to handles so that native events find their window.
    std::unordered_map<Uint32, WindowHandle> m_byId;
    std::unordered_map<CursorId, SDL_Cursor*> m_cursors;
};

}  // namespace

// Loads SDL, sets process-wide hints, starts the video subsystem and registers one user event for
// Wake. Any failure fills error and returns null. The calling thread becomes the only thread the
// clipboard hooks serve.
std::unique_ptr<Backend> MakeSdlBackend(std::string& error) {
    if (!LoadSdl(error)) {
        return nullptr;
    }
    // The program handles its own signals; SDL must not take SIGINT.
    Sdl().SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    // Click-through lets the first click on an unfocused window arrive as input. The last hint
    // stops a fullscreen window from minimizing when it loses focus.
    Sdl().SDL_SetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1");
    Sdl().SDL_SetHint(SDL_HINT_VIDEO_MINIMIZE_ON_FOCUS_LOSS, "0");
    if (Sdl().SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        error = Sdl().SDL_GetError();
        return nullptr;
    }
    // On X11 window surfaces stay the X server's own images: an OpenGL-backed
    // surface would make SDL recreate each window on its first frame (a new
    // X window, on top of the others and without its shape) and lose the
    // alpha of 32-bit visuals. Other drivers have no such surface.
    const char* driver = Sdl().SDL_GetCurrentVideoDriver();
    if (driver != nullptr && std::strcmp(driver, "x11") == 0) {
        Sdl().SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    }
    const Uint32 wake = Sdl().SDL_RegisterEvents(1);
    // SDL_RegisterEvents returns (Uint32)-1 when no user event numbers are left; the video
    // subsystem started above is shut down again.
    if (wake == static_cast<Uint32>(-1)) {
        error = "no SDL user event left";
        Sdl().SDL_QuitSubSystem(SDL_INIT_VIDEO);
        return nullptr;
    }
    // Text input is turned on once for the whole backend, so typed text arrives as SDL_TEXTINPUT,
    // which Handle turns into Char events.
    Sdl().SDL_StartTextInput();
    // The desktop's clipboard, used on the UI thread: SDL's clipboard answers
    // there only.
    const ThreadId uiThread = GetCurrentThreadId();
    SetClipboardProvider([uiThread]() -> std::u16string {
        // On any other thread, or when the clipboard has no text, the provider returns an empty
        // string.
        if (GetCurrentThreadId() != uiThread || Sdl().SDL_HasClipboardText() != SDL_TRUE) {
            return {};
        }
        char* text = Sdl().SDL_GetClipboardText();
        std::u16string out = text != nullptr ? Utf8ToUtf16(text) : std::u16string();
        // SDL's copy of the text is released with SDL_free after it has been converted.
        Sdl().SDL_free(text);
        return out;
    });
    SetClipboardWriter([uiThread](std::u16string_view text) {
        // The writer returns false off the UI thread or when SDL reports a failure.
        return GetCurrentThreadId() == uiThread &&
               Sdl().SDL_SetClipboardText(Utf16ToUtf8(text).c_str()) == 0;
    });
    return std::make_unique<SdlBackend>(wake);
}

}  // namespace zeph::platform::internal
