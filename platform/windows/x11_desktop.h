// What the SDL backend asks of the X server directly, where SDL has no call:
// the ARGB visual and whether a compositor runs (per-pixel alpha of layered
// windows), window shapes, stacking, and the X resources (Xft.dpi). Only
// the SDL backend's thread calls these.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/drawing/draw_geometry.h"

struct SDL_Window;

namespace zeph::platform::internal::x11 {

// A window on SDL's own connection (from SDL_GetWindowWMInfo).
struct NativeWindow {
    void* display = nullptr;  // Display*
    unsigned long window = 0;
};

// The X window behind an SDL window; nothing off X11.
std::optional<NativeWindow> WindowOf(SDL_Window* window);

// A connection of our own for questions about the desktop.
class Desktop {
  public:
    // Nothing when no X display can be opened.
    static std::unique_ptr<Desktop> Open();
    ~Desktop();
    Desktop(const Desktop&) = delete;
    Desktop& operator=(const Desktop&) = delete;

    // A 32-bit TrueColor visual (alpha in the top byte), if the server has one.
    std::optional<unsigned long> ArgbVisualId() const;
    // Whether a compositing manager holds the screen's _NET_WM_CM_Sn selection.
    bool CompositorRunning() const;
    // The root window's RESOURCE_MANAGER text (what `xrdb -query` prints),
    // read now; empty when there is none.
    std::string Resources() const;

  private:
    explicit Desktop(void* display) : m_display(display) {}
    void* m_display;  // Display*, owned
};

// The window's bounding shape (what shows) and input shape (what takes the
// mouse): the regions' rectangles, or the whole window for nothing.
void SetShape(const NativeWindow& window, const std::optional<Region>& bounding,
              const std::optional<Region>& input);
// Stacks the windows (their top-level frames) front first. A window manager
// may refuse for windows it manages; override-redirect windows always follow.
void Restack(const std::vector<NativeWindow>& frontFirst);
// The window with the keyboard focus now, and giving it back.
unsigned long FocusedWindow(void* display);
void FocusWindow(void* display, unsigned long window);

}  // namespace zeph::platform::internal::x11
