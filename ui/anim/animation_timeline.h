// The per-host animation timeline: a timer on a window of its own drives
// every element animation of the host. Elements register a handler when
// their animation starts and unregister when it stops; each timer message
// calls the registered handlers with the time. UI thread (the host's).
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "platform/windows/message.h"

namespace zeph::ui {

class BkAnimationHandler {
  public:
    virtual ~BkAnimationHandler() = default;
    // One tick of the timeline; `nowMs` is the timeline's clock.
    virtual void OnAnimationTick(std::uint64_t nowMs) = 0;
};

class CBkAnimationTimelineManager {
  public:
    static constexpr std::uintptr_t kTimerId = 100;
    static constexpr unsigned kTimerPeriodMs = 1;

    // Milliseconds of a monotonic clock; the window timers' clock by default
    // (platform::TimerClockNowMs), which tests move by hand.
    using Clock = std::function<std::uint64_t()>;
    explicit CBkAnimationTimelineManager(Clock clock = {});
    ~CBkAnimationTimelineManager();
    CBkAnimationTimelineManager(const CBkAnimationTimelineManager&) = delete;
    CBkAnimationTimelineManager& operator=(const CBkAnimationTimelineManager&) = delete;

    // Makes the timer window. The timer itself runs only while a handler is
    // registered, so an idle host is not woken every millisecond.
    bool Start();
    // Kills the timer and destroys the window; handlers stay registered.
    void Stop();
    bool IsStarted() const { return m_window != 0; }

    // False when the handler is already registered.
    bool Register(BkAnimationHandler* handler);
    void Unregister(BkAnimationHandler* handler);
    bool IsRegistered(const BkAnimationHandler* handler) const;
    std::size_t HandlerCount() const { return m_handlers.size(); }

    std::uint64_t NowMs() const;
    // What each timer message does: calls every handler registered now that
    // is still registered when its turn comes.
    void Tick();

    platform::WindowHandle TimerWindow() const { return m_window; }
    bool IsTimerRunning() const { return m_timerRunning; }

  private:
    void UpdateTimer();

    Clock m_clock;
    platform::WindowHandle m_window = 0;
    bool m_timerRunning = false;
    std::vector<BkAnimationHandler*> m_handlers;  // not owned: each unregisters before it goes
};

}  // namespace zeph::ui
