// What the message boxes and the partner flow's screens tell a watcher, and
// the pace of their window effects. The installer sets neither: nobody
// watches and the effects keep their own pace. Tests drive the screens
// through the watcher (a screen has appeared: press its buttons) and run
// the effects without sleeping; the screen snapshots are taken the same
// way. UI thread only.
#pragma once

#include <cstdint>
#include <memory>

#include "platform/windows/message.h"
#include "ui/anim/effect_worker.h"

namespace zeph::ui {
class CBkViewImpl;
}

namespace zeph::screens {

enum class AltScreen : uint8_t {
    NewMsgbox,       // KNewMsgbox, layout 11003
    LiteMsgbox,      // KLiteMsgbox, layout 11004
    RecommendPopup,  // KRecommendPopDlg, layout 11005
    PartnerStart,    // KDetectorMainDlgShell, layout 11006
    SpeedDownload,   // KSpeedDowndloadDlg, layout 11008
};

const char* AltScreenName(AltScreen screen);

class IAltScreenWatcher {
  public:
    virtual ~IAltScreenWatcher() = default;
    // The screen is on the desktop and takes input. `hwnd` is its top-level
    // window; `view` holds its elements, placed in the client coordinates of
    // `hwnd`.
    virtual void OnScreenShown(AltScreen screen, platform::WindowHandle hwnd,
                               ui::CBkViewImpl& view) = 0;
    // The screen has gone and its window under it takes input again;
    // `result` is its answer or end code (a toast: the code it sent).
    virtual void OnScreenClosed(AltScreen /*screen*/, int32_t /*result*/) {}
};

// nullptr: nobody watches. Not owned.
void SetAltScreenWatcher(IAltScreenWatcher* watcher);
void NotifyScreenShown(AltScreen screen, platform::WindowHandle hwnd, ui::CBkViewImpl& view);
void NotifyScreenClosed(AltScreen screen, int32_t result);

// The wait between effect frames of the screens made from now on; nullptr
// gives the effects' own (real sleeping).
void SetAltScreenEffectPacer(std::shared_ptr<ui::effect::IEffectPacer> pacer);
std::shared_ptr<ui::effect::IEffectPacer> AltScreenEffectPacer();

}  // namespace zeph::screens
