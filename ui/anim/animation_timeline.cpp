// The animation timeline on its timer window.
#include "ui/anim/animation_timeline.h"

#include <algorithm>

#include "platform/windows/timer.h"
#include "platform/windows/window.h"

namespace zeph::ui {

// Without a clock the platform timer clock is used; a given clock lets NowMs come from elsewhere.
CBkAnimationTimelineManager::CBkAnimationTimelineManager(Clock clock)
    : m_clock(clock ? std::move(clock) : Clock(platform::TimerClockNowMs)) {}

CBkAnimationTimelineManager::~CBkAnimationTimelineManager() {
    Stop();
}

bool CBkAnimationTimelineManager::Start() {
    // Starting twice keeps the first window.
    if (m_window != 0) {
        return true;
    }
    // A window that is never shown: it only receives the timer.
    platform::WindowParams params;
    params.style = platform::WS_POPUP;
    params.exStyle = platform::WS_EX_TOOLWINDOW;
    params.proc = [this](platform::WindowHandle hwnd, std::uint32_t message,
                         platform::WParam wParam, platform::LParam lParam) -> platform::LResult {
        // Only this timer id runs Tick, and every other message goes to the default procedure; the
        // lambda captures this, and the destructor's Stop destroys the window before the manager
        // goes.
        if (message == platform::WM_TIMER && wParam == kTimerId) {
            Tick();
            return 0;
        }
        return platform::DefWindowProc(hwnd, message, wParam, lParam);
    };
    m_window = platform::CreateWindow(params);
    if (m_window == 0) {
        return false;
    }
    // Handlers registered before Start get their timer here.
    UpdateTimer();
    return true;
}

void CBkAnimationTimelineManager::Stop() {
    if (m_window == 0) {
        return;
    }
    if (m_timerRunning) {
        platform::KillTimer(m_window, kTimerId);
        m_timerRunning = false;
    }
    platform::DestroyWindow(m_window);
    m_window = 0;
}

bool CBkAnimationTimelineManager::Register(BkAnimationHandler* handler) {
    // Null and duplicate handlers are refused, so each one is ticked at most once per Tick.
    if (handler == nullptr || IsRegistered(handler)) {
        return false;
    }
    m_handlers.push_back(handler);
    UpdateTimer();
    return true;
}

void CBkAnimationTimelineManager::Unregister(BkAnimationHandler* handler) {
    // Removing the last handler stops the timer through UpdateTimer.
    std::erase(m_handlers, handler);
    UpdateTimer();
}

bool CBkAnimationTimelineManager::IsRegistered(const BkAnimationHandler* handler) const {
    return std::find(m_handlers.begin(), m_handlers.end(), handler) != m_handlers.end();
}

std::uint64_t CBkAnimationTimelineManager::NowMs() const {
    return m_clock();
}

void CBkAnimationTimelineManager::Tick() {
    // A handler may unregister itself or others while it runs.
    const std::vector<BkAnimationHandler*> snapshot = m_handlers;
    // One time is read for all handlers, so every node in a tick steps from the same clock
    // reading.
    const std::uint64_t now = NowMs();
    for (BkAnimationHandler* handler : snapshot) {
        // Skips handlers removed by an earlier handler during this tick.
        if (IsRegistered(handler)) {
            handler->OnAnimationTick(now);
        }
    }
}

void CBkAnimationTimelineManager::UpdateTimer() {
    // Without a window, the timer waits until Start.
    if (m_window == 0) {
        return;
    }
    const bool wanted = !m_handlers.empty();
    if (wanted && !m_timerRunning) {
        // A failed SetTimer leaves m_timerRunning false, so the next Register or Unregister tries
        // again.
        m_timerRunning = platform::SetTimer(m_window, kTimerId, kTimerPeriodMs) != 0;
    } else if (!wanted && m_timerRunning) {
        platform::KillTimer(m_window, kTimerId);
        m_timerRunning = false;
    }
}

}  // namespace zeph::ui
