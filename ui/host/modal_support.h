// The parts of running a window modally that both host kinds share: the
// owner disabled while the window runs, centring over the owner, the loop
// with the dialog keys, and the orderly end. UI thread only.
#pragma once

#include <functional>

#include "platform/windows/message.h"
#include "ui/bk_view.h"

namespace zeph::platform {
struct MinMaxInfo;
}

namespace zeph::ui {

// Whether a modal window comes to the front when it starts.
enum class Activation { Normal, BringToFront };

// Keyboard and mouse messages of a modal loop before they are dispatched:
// the real child window holding the focus may take them (895), Tab and
// Shift+Tab move the focus between tab stops, and Enter and Esc reach the
// host when the focused child does not want all keys. True when taken.
bool HandleDialogMessage(platform::WindowHandle host, const platform::Message& msg);

// The size limits of a host window from its layer: at least min_width x
// min_height; a window that cannot be resized neither grows nor maximises
// beyond the layer size; `holdsize` keeps exactly the layer size.
void ApplyLayerSizeLimits(const LayerSettings& layer, platform::MinMaxInfo& info);

// The window centred over the owner (the work area without one), kept
// inside the work area.
void CentreOverOwner(platform::WindowHandle hwnd, platform::WindowHandle owner);

// One modal run: disables the owner (the given window, else the active
// one) on construction; Finish hides the window, enables the owner again,
// gives it back the activation and destroys the window.
class ModalRun {
  public:
    explicit ModalRun(platform::WindowHandle owner);
    ~ModalRun();
    ModalRun(const ModalRun&) = delete;
    ModalRun& operator=(const ModalRun&) = delete;

    platform::WindowHandle Owner() const { return m_owner; }
    // Shows the window, in front of the others when asked.
    void Show(platform::WindowHandle hwnd, Activation activation);
    // Runs the loop until `ended` answers true or the window is gone, with
    // the dialog keys of `host` (the window that holds the real child
    // windows); false when WM_QUIT ended it.
    bool Loop(platform::WindowHandle hwnd, platform::WindowHandle host,
              const std::function<bool()>& ended);
    void Finish(platform::WindowHandle hwnd);

  private:
    platform::WindowHandle m_owner = 0;
    bool m_disabledOwner = false;
    bool m_finished = false;
};

}  // namespace zeph::ui
