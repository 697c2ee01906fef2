// A thread that runs a GLib main context of its own, for the desktop
// backend's D-Bus connections: objects created inside its jobs deliver their
// signals and method calls on it, never on the caller's thread.
#pragma once

#include <functional>
#include <memory>

namespace zeph::platform::internal {

class GlibLoopThread {
  public:
    GlibLoopThread();
    // Runs the jobs still queued, then stops the thread.
    ~GlibLoopThread();
    GlibLoopThread(const GlibLoopThread&) = delete;
    GlibLoopThread& operator=(const GlibLoopThread&) = delete;

    // Queues `job` to run on the thread, after every job queued before it.
    // Any thread.
    void Post(std::function<void()> job);
    // Runs `job` there and waits for it (at once when called on the thread).
    void RunAndWait(const std::function<void()>& job);
    bool IsLoopThread() const;

  private:
    struct State;
    std::unique_ptr<State> m_state;
};

}  // namespace zeph::platform::internal
