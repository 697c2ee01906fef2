// Thread message queues: posting, sending across threads, getting and
// dispatching, modal loops.
#include <atomic>
#include <chrono>

#include "platform/windows/message.h"
#include "platform/windows/timer.h"
#include "platform/windows/window_internal.h"

namespace zeph::platform {

using internal::QueueItem;
using internal::SentItem;
using internal::Sys;
using internal::ThreadQueue;

namespace internal {

namespace {

// Owns the calling thread's queue; at thread exit the queue closes: pending
// sends to it return 0 and its windows go away.
struct QueueOwner {
    // The same queue object is registered in Sys().queues. This thread_local reference keeps it
    // alive for the thread's lifetime, while other threads only borrow shared_ptr copies through
    // QueueLocked under the lock.
    std::shared_ptr<ThreadQueue> queue;
    ~QueueOwner();
};

// Each thread gets its own owner, which stays empty until CurrentQueueLocked first creates a
// queue. A thread that never used windows or messages has nothing to tear down at exit.
thread_local QueueOwner t_queue;

// All table changes happen under Sys().m. The native windows are destroyed only after the lock is
// released, as every backend call in this code is made outside the lock.
QueueOwner::~QueueOwner() {
    if (!queue) {
        return;
    }
    System& s = Sys();
    std::vector<WindowHandle> natives;
    Backend* backend = nullptr;
    {
        std::lock_guard lock(s.m);
        // Cleared first so that PostMessage, PostThreadMessage, SendMessage and CallOnThread,
        // which all check alive, refuse this queue from here on.
        queue->alive = false;
        // A sender blocked in SendAndWaitLocked loops until done is set. Marking its item done and
        // abandoned and notifying the sender's variable releases it, and CallOnThread turns
        // abandoned into a false result.
        for (auto& item : queue->sent) {
            item->done = true;
            item->abandoned = true;
            if (auto sender = QueueLocked(item->sender)) {
                sender->cv.notify_all();
            }
        }
        queue->sent.clear();
        // The records of this thread's windows are dropped without sending WM_DESTROY or
        // WM_NCDESTROY. erase returns the next iterator, so the walk goes on past the removed
        // entry.
        for (auto it = s.windows.begin(); it != s.windows.end();) {
            if (it->second->thread == queue->id) {
                if (it->second->native) {
                    natives.push_back(it->first);
                }
                std::erase(s.zorder, it->first);
                if (s.capture == it->first) {
                    s.capture = 0;
                }
                it = s.windows.erase(it);
            } else {
                ++it;
            }
        }
        // From here on QueueLocked returns null for this thread id, so later posts and sends to it
        // fail.
        s.queues.erase(queue->id);
        backend = s.backend.get();
    }
    if (backend != nullptr) {
        for (WindowHandle hwnd : natives) {
            backend->DestroyNative(hwnd);
        }
    }
}

}  // namespace

System& Sys() {
    // Never destroyed: thread exits and static destruction may still reach it.
    static System* system = new System;
    return *system;
}

// The caller must hold Sys().m. Unlike CurrentQueueLocked this never creates a queue: it returns
// null for a thread that never made one or whose queue closed at exit.
std::shared_ptr<ThreadQueue> QueueLocked(ThreadId thread) {
    auto it = Sys().queues.find(thread);
    return it == Sys().queues.end() ? nullptr : it->second;
}

// Lazily creates and registers the calling thread's queue under its GetCurrentThreadId id; the
// caller must hold Sys().m. Later calls on the same thread return the same queue.
std::shared_ptr<ThreadQueue> CurrentQueueLocked() {
    if (!t_queue.queue) {
        auto q = std::make_shared<ThreadQueue>();
        q->id = GetCurrentThreadId();
        Sys().queues[q->id] = q;
        t_queue.queue = q;
    }
    return t_queue.queue;
}

void WakeQueueLocked(ThreadQueue& queue) {
    queue.cv.notify_all();
    if (Sys().backend && queue.id == Sys().eventThread) {
        // That thread waits in the backend's event wait, not on the variable.
        Sys().backend->Wake();
    }
}

}  // namespace internal

namespace {

// Uses the steady clock, so wall-clock changes never move it backwards.
std::uint64_t MonotonicNowMs() {
    using namespace std::chrono;
    return static_cast<std::uint64_t>(
        duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

// The proc is copied under the lock and called after the lock is dropped. The handler can
// therefore call window functions itself, and a SetWindowProc during the call does not affect it.
// An unknown window yields 0; a window without a proc gets DefWindowProc.
LResult CallProc(WindowHandle hwnd, std::uint32_t message, WParam wParam, LParam lParam) {
    WindowProc proc;
    {
        std::lock_guard lock(Sys().m);
        auto rec = internal::FindLocked(hwnd);
        if (!rec) {
            return 0;
        }
        proc = rec->proc;
    }
    return proc ? proc(hwnd, message, wParam, lParam)
                : DefWindowProc(hwnd, message, wParam, lParam);
}

// Runs one message or call sent from another thread; the lock is released
// while it runs.
void ProcessSent(std::unique_lock<std::mutex>& lock, const std::shared_ptr<SentItem>& item) {
    // Released so the handler can take the lock itself; the sender stays blocked until done is set
    // below.
    lock.unlock();
    LResult result = 0;
    if (item->call) {
        item->call();
    } else {
        result = CallProc(item->msg.hwnd, item->msg.message, item->msg.wParam, item->msg.lParam);
    }
    lock.lock();
    // result and done are written under the lock, and the sender holds that lock while it checks
    // done, so it cannot miss the wake-up between its check and its wait. If the sender's queue is
    // gone, nobody is notified.
    item->result = result;
    item->done = true;
    if (auto sender = internal::QueueLocked(item->sender)) {
        sender->cv.notify_all();
    }
}

// Hands the item to the target thread and waits until it was handled there.
// Messages sent to this thread meanwhile are answered, so that two threads
// sending to each other do not deadlock.
void SendAndWaitLocked(std::unique_lock<std::mutex>& lock, ThreadQueue& target,
                       const std::shared_ptr<SentItem>& item) {
    // Creates the sender's queue if needed, so the target has a variable to notify and incoming
    // sends have somewhere to land.
    auto me = internal::CurrentQueueLocked();
    item->sender = me->id;
    target.sent.push_back(item);
    internal::WakeQueueLocked(target);
    // Example: thread A sends to B, and B's proc sends back to A. A, still waiting here, finds B's
    // item in its own sent list and runs it. B's handler then resumes and finishes, and only then
    // is A's item marked done.
    while (!item->done) {
        if (!me->sent.empty()) {
            auto incoming = me->sent.front();
            me->sent.pop_front();
            ProcessSent(lock, incoming);
            continue;
        }
        // The wait releases the lock. After any wake-up, spurious ones included, the loop checks
        // both done and the incoming sends again.
        me->cv.wait(lock);
    }
}

// Returns the window of this thread that gets the next WM_PAINT, or 0. It must have a pending
// update, be visible through all ancestors, not be destroying and not be layered. Among candidates
// the smallest handle wins; handles come from an increasing counter, so earlier windows paint
// first.
WindowHandle FindPaintLocked(ThreadId thread) {
    WindowHandle best = 0;
    for (const auto& [hwnd, rec] : Sys().windows) {
        if (rec->thread != thread || rec->update.IsEmpty() || rec->destroying ||
            (rec->exStyle & WS_EX_LAYERED) != 0 || !internal::IsVisibleLocked(*rec)) {
            continue;
        }
        // Parents paint before their children, which draw over them.
        bool parentPending = false;
        // Example: parent 5 and child 9 both have pending updates. 9 is skipped and 5 is returned;
        // once 5 validates, 9 becomes the candidate. A missing parent ends the walk without
        // blocking the window.
        for (WindowHandle p = rec->parent; p != 0;) {
            auto pr = internal::FindLocked(p);
            if (!pr) {
                break;
            }
            if (!pr->update.IsEmpty()) {
                parentPending = true;
                break;
            }
            p = pr->parent;
        }
        if (!parentPending && (best == 0 || hwnd < best)) {
            best = hwnd;
        }
    }
    return best;
}

// Whether a retrieval waits for a message or returns when there is none.
enum class Waiting { Return, Wait };

// The heart of GetMessage and PeekMessage. Returns true with a message in
// `out` (WM_QUIT included), false when nothing is there and it does not wait.
bool NextMessage(Message& out, std::uint32_t first, std::uint32_t last, internal::Removal removal,
                 Waiting waiting) {
    const bool remove = removal == internal::Removal::Remove;
    // Both bounds 0 means every message. Otherwise the range is inclusive, so first = last =
    // WM_TIMER selects only timer messages.
    auto wanted = [&](std::uint32_t m) {
        return (first == 0 && last == 0) || (m >= first && m <= last);
    };
    internal::System& s = Sys();
    std::unique_lock lock(s.m);
    auto q = internal::CurrentQueueLocked();
    // Each round pumps native events (on the event thread only) and answers sent items. It then
    // looks, in order, for a posted message, a quit, a paint and a due timer. When none is there
    // it runs idle work, then either returns or waits, and starts over.
    for (;;) {
        internal::Backend& backend = internal::BackendLocked();
        const bool eventThread = backend.IsEventThread();
        if (eventThread) {
            lock.unlock();
            // The lock is dropped because backend calls here run outside it.
            backend.PumpEvents(0);
            lock.lock();
        }
        // Sent items are handled before any posted message is returned, including when only
        // peeking.
        while (!q->sent.empty()) {
            auto item = q->sent.front();
            q->sent.pop_front();
            ProcessSent(lock, item);
        }

        bool routed = false;
        // Unwanted messages are skipped and stay queued in place.
        for (std::size_t i = 0; i < q->items.size(); ++i) {
            if (auto* m = std::get_if<Message>(&q->items[i])) {
                if (!wanted(m->message)) {
                    continue;
                }
                out = *m;
                if (remove) {
                    q->items.erase(q->items.begin() + static_cast<std::ptrdiff_t>(i));
                }
                return true;
            }
            // Input becomes a message only when routed, in arrival order;
            // the routed message takes the event's place.
            const InputEvent event = std::get<InputEvent>(q->items[i]);
            // The first input event met is routed even when a range filter is active. It is
            // removed first because the lock is released while RouteInput runs.
            q->items.erase(q->items.begin() + static_cast<std::ptrdiff_t>(i));
            lock.unlock();
            std::optional<Message> message = internal::RouteInput(event);
            lock.lock();
            if (message) {
                message->time = TimerClockNowMs();
                // The position is clamped because the list may have changed while the lock was
                // free.
                q->items.insert(
                    q->items.begin() + static_cast<std::ptrdiff_t>(std::min(i, q->items.size())),
                    *message);
            }
            routed = true;
            break;
        }
        // The round restarts so the routed message is checked against the filter like any other.
        // An event that routed to no message is simply gone.
        if (routed) {
            continue;
        }

        // The quit is a flag, not a queued item, so it comes only after every wanted posted
        // message. Peeking without removal leaves the flag set.
        if (q->quit && wanted(WM_QUIT)) {
            out = Message{0, WM_QUIT, static_cast<WParam>(q->quitCode), 0, TimerClockNowMs()};
            if (remove) {
                q->quit = false;
            }
            return true;
        }
        // WM_PAINT is never removed here. It keeps coming for a window until its update region is
        // validated, by a PaintScope, ValidateRect or DefWindowProc.
        if (wanted(WM_PAINT)) {
            if (WindowHandle hwnd = FindPaintLocked(q->id)) {
                out = Message{hwnd, WM_PAINT, 0, 0, TimerClockNowMs()};
                return true;
            }
        }
        // One reading of the timer clock serves both the timer check and the change check below.
        const std::uint64_t now = TimerClockNowMs();
        if (wanted(WM_TIMER)) {
            if (auto timer = internal::DueTimerLocked(*q, removal, now)) {
                out = *timer;
                return true;
            }
        }

        lock.unlock();
        // A negative result means no idle work is scheduled; zero or more bounds the wait below.
        const int idleMs = backend.IdleWork();
        lock.lock();
        // A manual clock that advanced while the lock was free woke nobody.
        if (!q->items.empty() || !q->sent.empty() || TimerClockNowMs() != now) {
            continue;
        }
        // PeekMessage ends here with false.
        if (waiting == Waiting::Return) {
            return false;
        }
        // How long nothing needs this thread: until the next timer (on real
        // time only; a manual clock wakes the thread when it advances) or
        // the backend's idle work.
        std::optional<std::uint64_t> waitMs;
        if (!internal::TimerClockIsManual()) {
            if (auto due = internal::NextTimerDueLocked(*q)) {
                // Example: now is 1000, the next timer is at 1040 and idle work is due in 16,
                // which gives a 16 ms wait. A timer already overdue gives 0.
                waitMs = *due > now ? *due - now : 0;
            }
        }
        if (idleMs >= 0) {
            const auto idle = static_cast<std::uint64_t>(idleMs);
            waitMs = waitMs ? std::min(*waitMs, idle) : idle;
        }
        if (eventThread) {
            // Native events and wake-ups both end the backend's wait.
            const int timeout =
                static_cast<int>(std::min<std::uint64_t>(waitMs.value_or(250), 250));
            // The event thread never blocks longer than 250 ms. With no deadline it waits 250, and
            // with a 40 ms deadline it waits 40. A 0 timeout skips the pump and loops at once.
            lock.unlock();
            if (timeout > 0) {
                backend.PumpEvents(timeout);
            }
            lock.lock();
        } else if (waitMs) {
            // Woken early by WakeQueueLocked or by a finished send to this thread.
            q->cv.wait_for(lock, std::chrono::milliseconds(*waitMs));
        } else {
            // Nothing is due, so only a notification ends this wait.
            q->cv.wait(lock);
        }
    }
}

}  // namespace

// Ids come from a process-wide counter that starts at 1, and each thread takes one on its first
// call. 0 therefore never names a thread, and callers use it for "none".
ThreadId GetCurrentThreadId() {
    static std::atomic<ThreadId> next{1};
    thread_local const ThreadId id = next.fetch_add(1);
    return id;
}

// Milliseconds from the steady clock. Message times instead use TimerClockNowMs, which may be a
// manual clock.
std::uint64_t TickCount() {
    return MonotonicNowMs();
}

// Handle 0 posts a thread message to the calling thread's queue. The call fails for an unknown
// window or when the owning queue is missing or closed. Otherwise the message is appended with the
// current timer-clock time and the queue is woken.
bool PostMessage(WindowHandle hwnd, std::uint32_t message, WParam wParam, LParam lParam) {
    std::lock_guard lock(Sys().m);
    std::shared_ptr<ThreadQueue> q;
    if (hwnd == 0) {
        q = internal::CurrentQueueLocked();
    } else {
        auto rec = internal::FindLocked(hwnd);
        if (!rec) {
            return false;
        }
        q = internal::QueueLocked(rec->thread);
    }
    if (!q || !q->alive) {
        return false;
    }
    q->items.emplace_back(Message{hwnd, message, wParam, lParam, TimerClockNowMs()});
    internal::WakeQueueLocked(*q);
    return true;
}

bool PostThreadMessage(ThreadId thread, std::uint32_t message, WParam wParam, LParam lParam) {
    std::lock_guard lock(Sys().m);
    // The caller's own queue is created on demand, but another thread must already have one.
    auto q = thread == GetCurrentThreadId() ? internal::CurrentQueueLocked()
                                            : internal::QueueLocked(thread);
    if (!q || !q->alive) {
        return false;
    }
    q->items.emplace_back(Message{0, message, wParam, lParam, TimerClockNowMs()});
    internal::WakeQueueLocked(*q);
    return true;
}

// On the window's own thread the proc is called directly, skipping the queue. From another thread
// the call blocks until that thread handles it, answering sends to this thread meanwhile. Unknown
// windows and closed queues give 0.
LResult SendMessage(WindowHandle hwnd, std::uint32_t message, WParam wParam, LParam lParam) {
    internal::System& s = Sys();
    std::unique_lock lock(s.m);
    auto rec = internal::FindLocked(hwnd);
    if (!rec) {
        return 0;
    }
    if (rec->thread == GetCurrentThreadId()) {
        lock.unlock();
        return CallProc(hwnd, message, wParam, lParam);
    }
    auto target = internal::QueueLocked(rec->thread);
    if (!target || !target->alive) {
        return 0;
    }
    auto item = std::make_shared<SentItem>();
    item->msg = Message{hwnd, message, wParam, lParam, TimerClockNowMs()};
    SendAndWaitLocked(lock, *target, item);
    return item->result;
}

namespace internal {

// Runs fn on the given thread and waits for it; on the calling thread it runs inline. Returns
// false when the thread has no live queue or exits before running fn.
bool CallOnThread(ThreadId thread, const std::function<void()>& fn) {
    std::unique_lock lock(Sys().m);
    if (thread == GetCurrentThreadId()) {
        lock.unlock();
        fn();
        return true;
    }
    auto target = QueueLocked(thread);
    if (!target || !target->alive) {
        return false;
    }
    auto item = std::make_shared<SentItem>();
    item->call = fn;
    SendAndWaitLocked(lock, *target, item);
    return !item->abandoned;
}

}  // namespace internal

// Sets a flag rather than posting. A second call only replaces the exit code, and at most one
// WM_QUIT is pending.
void PostQuitMessage(int exitCode) {
    std::lock_guard lock(Sys().m);
    auto q = internal::CurrentQueueLocked();
    q->quit = true;
    q->quitCode = exitCode;
    internal::WakeQueueLocked(*q);
}

// With Waiting::Wait, NextMessage only returns once msg is filled. The result is false exactly for
// WM_QUIT.
bool GetMessage(Message& msg) {
    NextMessage(msg, 0, 0, internal::Removal::Remove, Waiting::Wait);
    return msg.message != WM_QUIT;
}

// Only the PM_REMOVE bit of remove is examined. Without it, a posted message or the quit flag
// stays for the next retrieval.
bool PeekMessage(Message& msg, std::uint32_t first, std::uint32_t last, unsigned remove) {
    return NextMessage(
        msg, first, last,
        (remove & PM_REMOVE) != 0 ? internal::Removal::Remove : internal::Removal::Keep,
        Waiting::Return);
}

// Returns as soon as anything could be retrieved, and removes nothing. A window with a pending
// update therefore makes it return at once.
void WaitMessage() {
    Message msg;
    NextMessage(msg, 0, 0, internal::Removal::Keep, Waiting::Wait);
}

// Only four keys become WM_CHAR: for example VK_RETURN gives '\r' and VK_TAB gives '\t'. Other
// key-downs and all other messages return false.
bool TranslateMessage(const Message& msg) {
    if (msg.message != WM_KEYDOWN) {
        return false;
    }
    char16_t ch = 0;
    switch (msg.wParam) {
        case VK_RETURN:
            ch = u'\r';
            break;
        case VK_ESCAPE:
            ch = 0x1B;
            break;
        case VK_BACK:
            ch = 0x08;
            break;
        case VK_TAB:
            ch = u'\t';
            break;
        default:
            return false;
    }
    std::lock_guard lock(Sys().m);
    auto q = internal::CurrentQueueLocked();
    // Put at the front so the next retrieval returns the character before anything posted earlier.
    // No wake is needed, since this thread is the one reading.
    q->items.emplace_front(Message{msg.hwnd, WM_CHAR, ch, msg.lParam, TimerClockNowMs()});
    return true;
}

// Thread messages with handle 0 are not dispatched and yield 0.
LResult DispatchMessage(const Message& msg) {
    if (msg.hwnd == 0) {
        return 0;
    }
    return CallProc(msg.hwnd, msg.message, msg.wParam, msg.lParam);
}

// Drains the queue without waiting and returns how many messages were dispatched. A WM_QUIT is
// posted again so the outer GetMessage loop also sees it, and it is not counted.
int PumpPendingMessages() {
    int count = 0;
    Message msg;
    while (PeekMessage(msg, 0, 0, PM_REMOVE)) {
        if (msg.message == WM_QUIT) {
            PostQuitMessage(static_cast<int>(msg.wParam));
            break;
        }
        TranslateMessage(msg);
        DispatchMessage(msg);
        ++count;
    }
    return count;
}

// done is checked before each message, so a true result returns without dispatching. A filter
// returning true swallows the message. A quit ends the loop with false after the quit code is
// posted again.
bool RunModalLoop(const std::function<bool()>& done,
                  const std::function<bool(const Message&)>& filter) {
    for (;;) {
        if (done()) {
            return true;
        }
        Message msg;
        if (!GetMessage(msg)) {
            // The outer loop must see the quit too.
            PostQuitMessage(static_cast<int>(msg.wParam));
            return false;
        }
        if (!filter || !filter(msg)) {
            TranslateMessage(msg);
            DispatchMessage(msg);
        }
    }
}

}  // namespace zeph::platform
