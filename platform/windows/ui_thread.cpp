// The named UI thread and calls run on it.
#include "platform/windows/ui_thread.h"

#include <atomic>

#include "platform/windows/window_internal.h"

namespace zeph::platform {

namespace {

std::atomic<ThreadId> g_uiThread{0};

}  // namespace

namespace internal {

ThreadId UiThread() {
    if (const ThreadId named = g_uiThread.load()) {
        return named;
    }
    return Sys().eventThread.load();
}

}  // namespace internal

void SetUiThread() {
    {
        // Its queue exists from now on, so calls can reach it at once.
        std::lock_guard lock(internal::Sys().m);
        internal::CurrentQueueLocked();
    }
    g_uiThread = GetCurrentThreadId();
}

void ClearUiThread() {
    g_uiThread = 0;
}

bool IsUiThread() {
    const ThreadId ui = internal::UiThread();
    return ui != 0 && ui == GetCurrentThreadId();
}

bool RunOnUiThread(std::function<void()> fn) {
    const ThreadId ui = internal::UiThread();
    if (ui == 0 || !fn) {
        return false;
    }
    return internal::CallOnThread(ui, fn);
}

}  // namespace zeph::platform
