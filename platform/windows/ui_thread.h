// The UI thread: the thread that owns the program's top-level windows and
// runs their message loops, and the way other threads get work done on it.
#pragma once

#include <functional>

namespace zeph::platform {

// Names the calling thread as the UI thread (the program's main thread calls
// it before other threads touch windows). From then on a top-level window
// created on another thread is created on the UI thread and belongs to it.
// Without a call, the thread that started the SDL backend counts as the UI
// thread; headless, each thread then keeps its own windows.
void SetUiThread();
// For tests: no thread is named the UI thread any more.
void ClearUiThread();
// Any thread.
bool IsUiThread();

// Runs `fn` on the UI thread and waits until it returned: at once when
// called there, else inside the UI thread's next message retrieval (its
// main loop, a modal loop or a SendMessage wait alike, so a modal loop that
// `fn` runs keeps pumping everything else). The calling thread answers
// messages sent to it while it waits. False, without running `fn`, when
// there is no UI thread or it ended first.
bool RunOnUiThread(std::function<void()> fn);

}  // namespace zeph::platform
