// The watcher and the effect pace of the alternate screens.
#include "screens/alt_screen_watch.h"

#include <atomic>
#include <mutex>

namespace zeph::screens {

namespace {

// Read and written atomically, so a watcher set from another thread is seen whole; the pointer is
// never owned or deleted here.
std::atomic<IAltScreenWatcher*> g_watcher{nullptr};
std::mutex g_pacerLock;
// Guarded by g_pacerLock.
std::shared_ptr<ui::effect::IEffectPacer> g_pacer;

}  // namespace

// Any value outside the enumerators falls through to the generic name.
const char* AltScreenName(AltScreen screen) {
    switch (screen) {
        case AltScreen::NewMsgbox:
            return "message box";
        case AltScreen::LiteMsgbox:
            return "exit confirmation";
        case AltScreen::RecommendPopup:
            return "recommendation pop-up";
        case AltScreen::PartnerStart:
            return "partner start screen";
        case AltScreen::SpeedDownload:
            return "component toast";
    }
    return "screen";
}

void SetAltScreenWatcher(IAltScreenWatcher* watcher) {
    g_watcher.store(watcher);
}

// The watcher is loaded once, so a null watcher makes both notifications do nothing.
void NotifyScreenShown(AltScreen screen, platform::WindowHandle hwnd, ui::CBkViewImpl& view) {
    if (IAltScreenWatcher* watcher = g_watcher.load()) {
        watcher->OnScreenShown(screen, hwnd, view);
    }
}

void NotifyScreenClosed(AltScreen screen, int32_t result) {
    if (IAltScreenWatcher* watcher = g_watcher.load()) {
        watcher->OnScreenClosed(screen, result);
    }
}

void SetAltScreenEffectPacer(std::shared_ptr<ui::effect::IEffectPacer> pacer) {
    std::lock_guard lock(g_pacerLock);
    g_pacer = std::move(pacer);
}

// Returns a copy of the shared pointer under the lock, so the caller's pacer stays alive even if
// it is replaced meanwhile.
std::shared_ptr<ui::effect::IEffectPacer> AltScreenEffectPacer() {
    std::lock_guard lock(g_pacerLock);
    return g_pacer;
}

}  // namespace zeph::screens
