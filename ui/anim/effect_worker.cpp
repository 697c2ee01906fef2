// The effect worker's step loops.
#include "ui/anim/effect_worker.h"

#include <chrono>

namespace zeph::ui::effect {

namespace {

// Used when the player has no pacer of its own.
class SleepingPacer : public IEffectPacer {
  public:
    void Wait(unsigned ms) override { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }
};

// Starts at 1, so the ids handed out differ from the 0 that PlayEffect returns when it plays
// nothing.
std::atomic<std::uintptr_t> g_nextWorkerId{1};

}  // namespace

std::shared_ptr<IEffectPacer> MakeSleepingPacer() {
    return std::make_shared<SleepingPacer>();
}

// The thread holds its own reference to this state, so the state outlives an EffectWorker that was
// destroyed and detached its thread.
struct EffectWorker::Shared {
    EffectJob job;
    std::atomic<bool> cancel{false};
    std::atomic<bool> finished{false};
};

namespace {

using platform::PostMessage;
using platform::SendMessage;

// Each loop: wait a period, count a step, act on it. The step counters live
// here, one per play, so effects never advance each other.
void RunOpening(const EffectJob& job, const std::atomic<bool>& cancel) {
    const int n = job.timing.frames;
    for (int step = 1; !cancel; ++step) {
        job.pacer->Wait(static_cast<unsigned>(job.timing.periodMs));
        // Checked again after the wait, so a cancel that comes during a sleep sends no further
        // message.
        if (cancel) {
            return;
        }
        // With n = 3, steps 1 to 3 paint, and after step 3 the screen learns the effect opened.
        // Step 4 posts the destroy, which does not wait for the window.
        if (step > n) {
            PostMessage(job.effectWindow, kMsgEffectDestroy);
            return;
        }
        SendMessage(job.effectWindow, platform::WM_PAINT, static_cast<platform::WParam>(step));
        // On the last frame the play counts as done: running clears, the screen is told and the
        // window leaves the topmost band. The window itself lives one more period.
        if (step == n) {
            *job.running = false;
            SendMessage(job.screen, kMsgEffectOpened);
            SendMessage(job.effectWindow, kMsgEffectLeaveTopmost);
        }
    }
}

void RunClosing(const EffectJob& job, const std::atomic<bool>& cancel) {
    const int m = job.timing.frames;
    for (int step = 1; !cancel; ++step) {
        job.pacer->Wait(static_cast<unsigned>(job.timing.periodMs));
        if (cancel) {
            return;
        }
        // The window is asked to destroy itself before the screen learns that the close ran out.
        if (step > m) {
            PostMessage(job.effectWindow, kMsgEffectDestroy);
            SendMessage(job.screen, kMsgEffectClosed);
            return;
        }
        SendMessage(job.effectWindow, platform::WM_PAINT, static_cast<platform::WParam>(step));
    }
}

void RunMinimising(const EffectJob& job, const std::atomic<bool>& cancel) {
    for (int step = 1; !cancel; ++step) {
        job.pacer->Wait(kMinimisePeriodMs);
        if (cancel) {
            return;
        }
        // The hide step minimises the screen and still paints that step.
        if (step == kMinimiseHideStep) {
            SendMessage(job.effectWindow, kMsgEffectMinimiseScreen);
        }
        // Steps 1 to kMinimiseSteps paint. The step after them ends the effect instead of
        // painting.
        if (step == kMinimiseSteps + 1) {
            SendMessage(job.effectWindow, kMsgEffectEndMinimise);
            return;
        }
        SendMessage(job.effectWindow, platform::WM_PAINT, static_cast<platform::WParam>(step));
    }
}

}  // namespace

EffectWorker::EffectWorker(EffectJob job)
    : m_shared(std::make_shared<Shared>()), m_id(g_nextWorkerId.fetch_add(1)) {
    m_shared->job = std::move(job);
    // The lambda captures the shared state by value, not `this`, so it never touches the
    // EffectWorker object.
    m_thread = std::thread([shared = m_shared] {
        const EffectJob& j = shared->job;
        switch (j.type) {
            case PlayType::Opening:
                RunOpening(j, shared->cancel);
                break;
            case PlayType::Closing:
                RunClosing(j, shared->cancel);
                break;
            case PlayType::Minimising:
                RunMinimising(j, shared->cancel);
                break;
        }
        // `finished` is set before the UI thread is woken, so a loop woken by WM_NULL already sees
        // IsFinished() as true.
        shared->finished = true;
        if (j.uiThread != 0) {
            platform::PostThreadMessage(j.uiThread, platform::WM_NULL);
        }
    });
}

EffectWorker::~EffectWorker() {
    // Set first, so a worker still waiting returns after its wait. An unfinished thread is
    // detached and keeps the shared state alive through its own reference.
    m_shared->cancel = true;
    if (m_shared->finished) {
        m_thread.join();
    } else {
        m_thread.detach();
    }
}

bool EffectWorker::IsFinished() const {
    return m_shared->finished;
}

}  // namespace zeph::ui::effect
