// Window timers: WM_TIMER (wParam = timer id) to the window, or to the thread
// with hwnd 0, at the requested period. Timers come after every other
// message, like paint, and a late timer fires once, not once per period
// missed.
//
// Timers run on the timer clock: the monotonic clock, or a manual one while
// a ManualTimerClock lives, so that tests of time-based behaviour advance
// time instead of sleeping.
#pragma once

#include <cstdint>

#include "platform/windows/message.h"

namespace zeph::platform {

// Starts or restarts timer `id` of `hwnd` (which must belong to the calling
// thread). With hwnd 0 the id is chosen and returned. 0 on failure.
std::uintptr_t SetTimer(WindowHandle hwnd, std::uintptr_t id, unsigned periodMs);
bool KillTimer(WindowHandle hwnd, std::uintptr_t id);

// Milliseconds of the timer clock, which never runs backwards; message times
// (Message::time) read it too. Code that measures time between timer ticks
// (animations) reads it instead of the system clock. Any thread.
std::uint64_t TimerClockNowMs();

// For tests: while one lives, the timer clock stands still where the
// monotonic clock was at construction and moves only by Advance. Timers that
// became due fire on their threads' next message retrieval (GetMessage wakes
// for it), one WM_TIMER per retrieval as on the real clock. A thread never
// waits for a timer on real time meanwhile. When it ends the timer clock goes
// on from the later of its reading and the monotonic clock, so timers keep
// their due times. Create and destroy it on one thread; it may not nest.
// Advance may be called from any thread.
class ManualTimerClock {
  public:
    ManualTimerClock();
    ~ManualTimerClock();
    ManualTimerClock(const ManualTimerClock&) = delete;
    ManualTimerClock& operator=(const ManualTimerClock&) = delete;

    void Advance(std::uint64_t ms);
    std::uint64_t NowMs() const { return TimerClockNowMs(); }
};

}  // namespace zeph::platform
