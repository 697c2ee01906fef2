// Window and thread timers, kept in the owning thread's queue.
#include "platform/windows/timer.h"

#include <atomic>
#include <cassert>
#include <chrono>

#include "platform/windows/window_internal.h"

namespace zeph::platform {

using internal::Sys;

namespace {

// The manual clock's reading; meaningful while g_manualActive is set.
std::atomic<bool> g_manualActive{false};
std::atomic<std::uint64_t> g_manualNow{0};
// What manual clocks moved ahead of the monotonic clock: added afterwards so
// that the timer clock never runs backwards.
std::atomic<std::uint64_t> g_aheadMs{0};

// Every thread re-checks its timers: a manual advance may have made some due.
void WakeAllQueues() {
    // Holding the system lock keeps the set of queues fixed while each one is woken.
    std::lock_guard lock(Sys().m);
    for (auto& [id, q] : Sys().queues) {
        internal::WakeQueueLocked(*q);
    }
}

}  // namespace

// While a manual clock is active its reading is returned as it stands; otherwise the tick count
// plus the lead that earlier manual clocks left behind, e.g. tick 5000 with a lead of 300 reads
// 5300.
std::uint64_t TimerClockNowMs() {
    if (g_manualActive.load(std::memory_order_acquire)) {
        return g_manualNow.load(std::memory_order_acquire);
    }
    return TickCount() + g_aheadMs.load(std::memory_order_acquire);
}

ManualTimerClock::ManualTimerClock() {
    assert(!g_manualActive.load() && "a ManualTimerClock is already active");
    // The manual clock starts from the current timer-clock reading, lead included, so the reading
    // does not jump when it takes over.
    g_manualNow.store(TimerClockNowMs(), std::memory_order_release);
    g_manualActive.store(true, std::memory_order_release);
}

ManualTimerClock::~ManualTimerClock() {
    // The lead only ever grows, to manual minus real: a manual reading of 9000 against tick 8000
    // and lead 0 gives lead 1000, so the clock goes on from 9000 rather than falling back to 8000.
    const std::uint64_t manual = g_manualNow.load(std::memory_order_acquire);
    const std::uint64_t real = TickCount();
    if (manual > real + g_aheadMs.load()) {
        g_aheadMs.store(manual - real, std::memory_order_release);
    }
    g_manualActive.store(false, std::memory_order_release);
    // Threads may be waiting on the manual clock; waking them makes them re-check their timers
    // against the real clock.
    WakeAllQueues();
}

void ManualTimerClock::Advance(std::uint64_t ms) {
    g_manualNow.fetch_add(ms, std::memory_order_acq_rel);
    WakeAllQueues();
}

// Timers always go into the calling thread's queue, so a window timer is refused with 0 when the
// window is unknown or owned by another thread.
std::uintptr_t SetTimer(WindowHandle hwnd, std::uintptr_t id, unsigned periodMs) {
    std::lock_guard lock(Sys().m);
    std::shared_ptr<internal::ThreadQueue> q;
    if (hwnd != 0) {
        auto rec = internal::FindLocked(hwnd);
        if (!rec || rec->thread != GetCurrentThreadId()) {
            return 0;
        }
    }
    q = internal::CurrentQueueLocked();
    if (hwnd == 0) {
        id = q->nextThreadTimerId++;
    }
    // A zero period would spin: the shortest is one millisecond.
    periodMs = std::max(periodMs, 1u);
    const std::uint64_t due = TimerClockNowMs() + periodMs;
    for (auto& t : q->timers) {
        // A matching window and id restarts the existing entry instead of adding a second one.
        if (t.hwnd == hwnd && t.id == id) {
            t.period = periodMs;
            t.due = due;
            return id;
        }
    }
    q->timers.push_back({hwnd, id, periodMs, due});
    q->cv.notify_all();
    return id;
}

// Only the calling thread's queue is searched.
bool KillTimer(WindowHandle hwnd, std::uintptr_t id) {
    std::lock_guard lock(Sys().m);
    auto q = internal::CurrentQueueLocked();
    const auto removed = std::erase_if(
        q->timers, [&](const internal::Timer& t) { return t.hwnd == hwnd && t.id == id; });
    return removed > 0;
}

namespace internal {

// The earliest due timer wins, with ties going to the first in the list. Removal reschedules it
// from now: period 100, due 1000 and now 1350 give one WM_TIMER and a next due of 1450. A peek
// leaves the due time as it was.
std::optional<Message> DueTimerLocked(ThreadQueue& queue, Removal removal, std::uint64_t now) {
    Timer* earliest = nullptr;
    for (auto& t : queue.timers) {
        if (t.due <= now && (earliest == nullptr || t.due < earliest->due)) {
            earliest = &t;
        }
    }
    if (earliest == nullptr) {
        return std::nullopt;
    }
    Message msg{earliest->hwnd, WM_TIMER, earliest->id, 0, now};
    if (removal == Removal::Remove) {
        // Missed periods collapse into this one message.
        earliest->due = now + earliest->period;
    }
    return msg;
}

bool TimerClockIsManual() {
    return g_manualActive.load(std::memory_order_acquire);
}

// This covers every timer, due or not. It is nullopt when the queue has none.
std::optional<std::uint64_t> NextTimerDueLocked(const ThreadQueue& queue) {
    std::optional<std::uint64_t> next;
    for (const auto& t : queue.timers) {
        next = next ? std::min(*next, t.due) : t.due;
    }
    return next;
}

// The timers are removed from the window's owning queue, whichever thread calls.
void RemoveTimersLocked(WindowHandle hwnd) {
    auto rec = FindLocked(hwnd);
    if (!rec) {
        return;
    }
    if (auto q = QueueLocked(rec->thread)) {
        std::erase_if(q->timers, [&](const Timer& t) { return t.hwnd == hwnd; });
    }
}

}  // namespace internal

}  // namespace zeph::platform
