// The thread that paces a window effect: it waits a period, counts a step
// and sends the effect window the step to draw, so every frame is drawn on
// the effect window's own thread while the worker waits for it. It only
// waits, counts and sends or posts messages; the wait is injectable so that
// tests run effects without sleeping.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <thread>

#include "platform/windows/message.h"
#include "ui/anim/effect_frames.h"

namespace zeph::ui::effect {

// To the effect window: clear running and destroy yourself.
inline constexpr std::uint32_t kMsgEffectDestroy = 1025;
// To the screen: the opening effect drew its last frame (show yourself).
inline constexpr std::uint32_t kMsgEffectOpened = 1026;
// To the screen: the closing effect ran out (end the modal loop).
inline constexpr std::uint32_t kMsgEffectClosed = 1027;
// To the effect window from its worker, for what only the window's thread
// may do: leave the topmost band, minimise the screen, end a minimising
// effect.
inline constexpr std::uint32_t kMsgEffectLeaveTopmost = platform::WM_APP + 0x3E1;
inline constexpr std::uint32_t kMsgEffectMinimiseScreen = platform::WM_APP + 0x3E2;
inline constexpr std::uint32_t kMsgEffectEndMinimise = platform::WM_APP + 0x3E3;

class IEffectPacer {
  public:
    virtual ~IEffectPacer() = default;
    // Waits before each step; called on the worker thread.
    virtual void Wait(unsigned ms) = 0;
};

// Sleeps for real.
std::shared_ptr<IEffectPacer> MakeSleepingPacer();

struct EffectJob {
    PlayType type = PlayType::Opening;
    EffectTiming timing;
    platform::WindowHandle effectWindow = 0;
    platform::WindowHandle screen = 0;  // receives 1026 and 1027
    platform::ThreadId uiThread = 0;    // woken when the worker ends
    std::shared_ptr<IEffectPacer> pacer;
    // The play's own running flag: a worker left behind by a newer play
    // cannot clear the newer one's.
    std::shared_ptr<std::atomic<bool>> running;
};

class EffectWorker {
  public:
    explicit EffectWorker(EffectJob job);
    // Cancels the worker; it stops after its current wait. A finished worker
    // is joined, a busy one left to end by itself (it owns what it uses).
    ~EffectWorker();
    EffectWorker(const EffectWorker&) = delete;
    EffectWorker& operator=(const EffectWorker&) = delete;

    // A non-zero number for this worker.
    std::uintptr_t Id() const { return m_id; }
    bool IsFinished() const;

  private:
    struct Shared;
    std::shared_ptr<Shared> m_shared;
    std::thread m_thread;
    std::uintptr_t m_id;
};

}  // namespace zeph::ui::effect
