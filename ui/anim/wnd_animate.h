// Window effects: a layered pop-up that shows a picture of a screen while
// the screen opens, closes or minimises. The screen paints its view once,
// hands the back buffer over as the picture source and plays; a worker
// thread paces the frames, which the effect window draws on the screen's
// thread. The screen hears 1026 when an opening effect has drawn its last
// frame (it shows itself) and 1027 when a closing effect ran out (it ends
// its modal loop). UI thread, except where noted.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "platform/drawing/draw.h"
#include "platform/windows/message.h"
#include "ui/anim/effect_frames.h"
#include "ui/anim/effect_worker.h"

namespace zeph::ui {

// One frame as the effect window shows it.
struct EffectFrame {
    effect::PlayType type;
    int step;
    const platform::Bitmap* image;  // the effect window's whole content
    platform::Point position;       // of the effect window, screen coordinates
    std::uint8_t opacity;
};

class CWndAnimateBase {
  public:
    virtual ~CWndAnimateBase();
    CWndAnimateBase(const CWndAnimateBase&) = delete;
    CWndAnimateBase& operator=(const CWndAnimateBase&) = delete;

    // Kinds 0-6 for opening and closing. Refused (false, nothing stored)
    // while an effect runs.
    bool SetEffectKinds(int openingKind, int closingKind);
    int OpeningKind() const { return m_openingKind; }
    int ClosingKind() const { return m_closingKind; }
    const effect::EffectTimings& Timings() const { return m_timings; }

    // The picture the next play shows (the view's back buffer); it is
    // copied when the play starts. nullptr: plays show nothing.
    void SetPictureSource(const platform::Bitmap* source) { m_pictureSource = source; }

    // Plays type 0 (closing), 5 (opening) or 6 (minimising) over `target`,
    // the screen's view window (0: the one of the last play). Returns the
    // worker's number, or 0 when nothing plays: another type, no target, a
    // closing or minimising play whose effect window is not shown, or an
    // effect window that cannot be made.
    std::uintptr_t PlayEffect(platform::WindowHandle target, int playType);

    bool IsRunning() const { return m_running && *m_running; }
    platform::WindowHandle EffectWindow() const { return m_effectWindow; }
    // The last play's worker is still pacing frames.
    bool IsWorkerBusy() const { return m_worker && !m_worker->IsFinished(); }
    // The window that hears 1026 and 1027: a child target's parent, a
    // top-level target itself.
    platform::WindowHandle ScreenWindow() const;

    // The worker's wait (real sleeping by default); takes effect at the next
    // play.
    void SetPacer(std::shared_ptr<effect::IEffectPacer> pacer) { m_pacer = std::move(pacer); }
    // Sees every frame as it goes to the screen (recordings, tests).
    using FrameObserver = std::function<void(const EffectFrame&)>;
    void SetFrameObserver(FrameObserver observer) { m_observer = std::move(observer); }

  protected:
    CWndAnimateBase() = default;
    // Called with the picture after the source was drawn into `area`.
    virtual void DecoratePicture(platform::Bitmap& /*picture*/, const platform::Rect& /*area*/) {}
    // The effect window changed size (WM_SIZE kind and new size).
    virtual void OnEffectWindowSized(platform::WParam /*kind*/, platform::Size /*size*/) {}
    // Pixels of an effect window of `size` outside this region stay
    // transparent.
    virtual const platform::Region* EffectRegion(platform::Size /*size*/) { return nullptr; }

  private:
    platform::LResult EffectProc(platform::WindowHandle hwnd, std::uint32_t message,
                                 platform::WParam wParam, platform::LParam lParam,
                                 const std::shared_ptr<std::atomic<bool>>& running);
    void DrawStep(int step);
    void DrawOpenCloseStep(int step);
    void DrawMinimiseStep(int step);
    void Present(platform::Bitmap& frame, platform::Point position, std::uint8_t opacity, int step);
    void DestroyEffectWindow();

    platform::WindowHandle m_effectWindow = 0;
    platform::WindowHandle m_target = 0;
    effect::PlayType m_playType = effect::PlayType::Opening;
    std::shared_ptr<std::atomic<bool>> m_running;
    const platform::Bitmap* m_pictureSource = nullptr;  // not owned: the view's back buffer
    std::optional<platform::Bitmap> m_picture;
    int m_openingKind = 0;
    int m_closingKind = 0;
    effect::EffectTimings m_timings;
    effect::EffectLayout m_layout{};
    std::unique_ptr<effect::EffectWorker> m_worker;
    // Minimising: the screen's image, the window's current rectangle and
    // its drift per step.
    std::optional<platform::Bitmap> m_kept;
    platform::Rect m_minimiseRect;
    platform::Point m_drift;
    std::shared_ptr<effect::IEffectPacer> m_pacer;
    FrameObserver m_observer;
};

// The effect of the light message box: the plain picture.
class CLiteWndAnimate : public CWndAnimateBase {
  public:
    CLiteWndAnimate() = default;
};

// Keeps a window's region rounded: on each size change to a size that is
// neither zero nor a minimise, the region becomes the rectangle less the
// corner pixels (effect::RoundedRegion).
class CWHRoundRectFrameHelper {
  public:
    virtual ~CWHRoundRectFrameHelper() = default;
    void OnFrameSized(platform::WParam kind, platform::Size size);
    void SetRoundedRegion(bool on) { m_rounded = on; }
    // nullptr before the first size or with the switch off.
    const platform::Region* RoundedRegion() const {
        return m_rounded && m_region ? &*m_region : nullptr;
    }

  private:
    platform::Size m_lastSize;
    bool m_rounded = true;
    std::optional<platform::Region> m_region;
};

// The effect of the general message box: cut picture corners, the
// "dlg_shadow" skin in the margin and a rounded effect window.
class CWndAnimate : public CWndAnimateBase, public CWHRoundRectFrameHelper {
  public:
    CWndAnimate() = default;

  protected:
    void DecoratePicture(platform::Bitmap& picture, const platform::Rect& area) override;
    void OnEffectWindowSized(platform::WParam kind, platform::Size size) override {
        OnFrameSized(kind, size);
    }
    // A frame of a new size (minimising) takes the region of its own size
    // before the window has it.
    const platform::Region* EffectRegion(platform::Size size) override {
        OnFrameSized(platform::SIZE_RESTORED, size);
        return RoundedRegion();
    }
};

}  // namespace zeph::ui
