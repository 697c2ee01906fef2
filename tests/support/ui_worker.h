// Work that a worker thread does while this thread, the UI thread, keeps
// serving messages in a modal loop: the shape of the installer, whose worker
// asks the UI thread for pop-ups and window calls.
#pragma once

#include <atomic>
#include <functional>
#include <thread>

#include "platform/windows/message.h"

namespace zeph::test {

// Runs `work` on a thread of its own and returns once it is done; the UI
// thread's modal loop runs meanwhile.
inline void RunOnWorker(const std::function<void()>& work) {
    const platform::ThreadId uiThread = platform::GetCurrentThreadId();
    std::atomic<bool> done = false;
    std::thread worker([&] {
        work();
        done = true;
        platform::PostThreadMessage(uiThread, platform::WM_NULL);
    });
    platform::RunModalLoop([&] { return done.load(); });
    worker.join();
}

}  // namespace zeph::test
