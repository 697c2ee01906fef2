// Window effects: the effect window, its frames and the play.
#include "ui/anim/wnd_animate.h"

#include "platform/windows/window.h"
#include "ui/anim/effect_picture.h"
#include "ui/bk_skin.h"

namespace zeph::ui {

namespace {

using effect::FrameContent;
using effect::PlayType;
using platform::Rect;

bool IsChildWindow(platform::WindowHandle hwnd) {
    // A window is a child when its style has WS_CHILD.
    return (platform::GetWindowLong(hwnd, platform::GWL_STYLE) & platform::WS_CHILD) != 0;
}

Rect Centred(const Rect& outer, int w, int h) {
    // A size larger than `outer` gives negative offsets, and odd differences round toward zero.
    // For example, 51 wide in 100 starts at left + 24.
    return Rect::FromSize(outer.left + (outer.Width() - w) / 2,
                          outer.top + (outer.Height() - h) / 2, w, h);
}

// Makes every pixel outside the region transparent.
void ClearOutside(platform::Bitmap& image, const platform::Region& region) {
    // One flag per column, reset for each row.
    std::vector<bool> inside(static_cast<std::size_t>(image.Width()));
    for (int y = 0; y < image.Height(); ++y) {
        std::fill(inside.begin(), inside.end(), false);
        // Marks the union of every region rectangle covering row y, with columns clipped to the
        // image's width.
        for (const Rect& r : region.Rects()) {
            if (y < r.top || y >= r.bottom) {
                continue;
            }
            for (int x = std::max(r.left, 0); x < std::min(r.right, image.Width()); ++x) {
                inside[static_cast<std::size_t>(x)] = true;
            }
        }
        std::uint32_t* row = image.Row(y);
        for (int x = 0; x < image.Width(); ++x) {
            if (!inside[static_cast<std::size_t>(x)]) {
                row[x] = 0;
            }
        }
    }
    image.MarkDirty();
}

// Used to change only the z-order: position, size and activation stay as they are.
constexpr unsigned kKeepPlace =
    platform::SWP_NOMOVE | platform::SWP_NOSIZE | platform::SWP_NOACTIVATE;

}  // namespace

CWndAnimateBase::~CWndAnimateBase() {
    // The worker is cancelled before the window it sends to is destroyed.
    m_worker.reset();
    DestroyEffectWindow();
}

bool CWndAnimateBase::SetEffectKinds(int openingKind, int closingKind) {
    // Refused while an effect plays, so a running play's kinds stay fixed.
    if (IsRunning()) {
        return false;
    }
    m_openingKind = openingKind;
    m_closingKind = closingKind;
    return true;
}

platform::WindowHandle CWndAnimateBase::ScreenWindow() const {
    if (m_target == 0) {
        return 0;
    }
    // For a child target the screen is its parent.
    return IsChildWindow(m_target) ? platform::GetParent(m_target) : m_target;
}

void CWndAnimateBase::DestroyEffectWindow() {
    if (m_effectWindow != 0) {
        const platform::WindowHandle hwnd = m_effectWindow;
        // Cleared before DestroyWindow, so the WM_DESTROY handler finds no current window to
        // clear.
        m_effectWindow = 0;
        platform::DestroyWindow(hwnd);
    }
}

std::uintptr_t CWndAnimateBase::PlayEffect(platform::WindowHandle target, int playType) {
    // A target of 0 replays on the last target, but only while an effect window still exists.
    if (target == 0 && m_effectWindow != 0) {
        target = m_target;
    }
    // A previous worker stops after its current wait; its window goes now.
    m_worker.reset();
    DestroyEffectWindow();
    const std::optional<PlayType> type = effect::PlayTypeOf(playType);
    // An unknown play type or a dead target returns 0 after the previous effect has already been
    // stopped.
    if (!type || target == 0 || !platform::IsWindow(target)) {
        return 0;
    }
    m_target = target;
    m_playType = *type;
    m_layout = effect::LayoutFor(platform::GetWindowRect(target));
    // Without a source there is no picture, and picture frames then draw nothing.
    if (m_pictureSource != nullptr) {
        const platform::Size size = m_layout.grown.GetSize();
        m_picture = effect::MakeEffectPicture(*m_pictureSource, size);
        DecoratePicture(*m_picture, effect::PictureArea(*m_pictureSource, size));
    } else {
        m_picture.reset();
    }
    // Minimising takes no timing. Its job gets a default EffectTiming, and its loop uses the fixed
    // minimise constants.
    if (m_playType == PlayType::Opening) {
        effect::ApplyOpeningTiming(m_openingKind, m_timings);
    } else if (m_playType == PlayType::Closing) {
        effect::ApplyClosingTiming(m_closingKind, m_timings);
    }

    // A fresh flag for each play. The window procedure holds its own reference, so messages to
    // this window only clear this play's flag.
    auto running = std::make_shared<std::atomic<bool>>(false);
    platform::WindowParams params;
    params.style = platform::WS_POPUP;
    // A tool window: no entry of its own in the desktop's window list.
    params.exStyle = platform::WS_EX_LAYERED | platform::WS_EX_TOOLWINDOW;
    params.rect = m_layout.window;
    // The effect window is owned by the target's top-level ancestor.
    params.parent = platform::GetAncestorTopLevel(target);
    params.proc = [this, running](platform::WindowHandle hwnd, std::uint32_t message,
                                  platform::WParam wParam, platform::LParam lParam) {
        return EffectProc(hwnd, message, wParam, lParam, running);
    };
    m_effectWindow = platform::CreateWindow(params);
    if (m_effectWindow == 0) {
        return 0;
    }
    // The first frame goes up before the window shows, so that it never
    // appears without its picture.
    DrawStep(0);
    const platform::WindowHandle screen = ScreenWindow();
    switch (m_playType) {
        // Closing: the effect goes above every window, then the screen hides, leaving only the
        // effect in its place.
        case PlayType::Closing:
            platform::SetWindowPos(m_effectWindow, platform::HWND_TOPMOST, 0, 0, 0, 0, kKeepPlace);
            platform::ShowWindow(m_effectWindow, platform::SW_SHOWNA);
            if (platform::IsWindowVisible(screen)) {
                platform::ShowWindow(screen, platform::SW_HIDE);
            }
            break;
        case PlayType::Opening:
            // Opening: the effect is shown topmost and then moved to the top. The worker takes it
            // out of the topmost band after the last frame.
            platform::SetWindowPos(m_effectWindow, platform::HWND_TOPMOST, 0, 0, 0, 0, kKeepPlace);
            platform::ShowWindow(m_effectWindow, platform::SW_SHOWNA);
            platform::SetWindowPos(m_effectWindow, platform::HWND_TOP, 0, 0, 0, 0, kKeepPlace);
            break;
        case PlayType::Minimising:
            platform::ShowWindow(m_effectWindow, platform::SW_SHOWNA);
            break;
    }
    // A window that failed to show is destroyed, and no worker starts.
    if (!platform::IsWindowVisible(m_effectWindow)) {
        DestroyEffectWindow();
        return 0;
    }

    *running = true;
    m_running = running;
    if (!m_pacer) {
        m_pacer = effect::MakeSleepingPacer();
    }
    effect::EffectJob job;
    job.type = m_playType;
    job.timing = m_playType == PlayType::Opening   ? m_timings.opening
                 : m_playType == PlayType::Closing ? m_timings.closing
                                                   : effect::EffectTiming{};
    job.effectWindow = m_effectWindow;
    job.screen = screen;
    // The worker wakes this thread with WM_NULL when it ends.
    job.uiThread = platform::GetCurrentThreadId();
    job.pacer = m_pacer;
    job.running = running;
    m_worker = std::make_unique<effect::EffectWorker>(std::move(job));
    return m_worker->Id();
}

platform::LResult CWndAnimateBase::EffectProc(platform::WindowHandle hwnd, std::uint32_t message,
                                              platform::WParam wParam, platform::LParam lParam,
                                              const std::shared_ptr<std::atomic<bool>>& running) {
    switch (message) {
        case platform::WM_PAINT:
            // Frames come from the worker with their step; the system's own
            // paint requests have nothing to draw on a layered window.
            platform::ValidateRect(hwnd, nullptr);
            // A step of 0 means a system paint. A window that is no longer the current one draws
            // nothing.
            if (wParam != 0 && hwnd == m_effectWindow) {
                DrawStep(static_cast<int>(wParam));
            }
            return 0;
        case effect::kMsgEffectDestroy:
            *running = false;
            platform::DestroyWindow(hwnd);
            return 0;
        case effect::kMsgEffectLeaveTopmost:
            platform::SetWindowPos(hwnd, platform::HWND_NOTOPMOST, 0, 0, 0, 0, kKeepPlace);
            return 0;
        case effect::kMsgEffectMinimiseScreen:
            if (const platform::WindowHandle screen = ScreenWindow();
                platform::IsWindowVisible(screen)) {
                platform::ShowWindow(screen, platform::SW_SHOWMINIMIZED);
            }
            return 0;
        case effect::kMsgEffectEndMinimise: {
            *running = false;
            // The screen is looked up before the effect window goes, then minimised through a
            // system command if it is still visible.
            const platform::WindowHandle screen = ScreenWindow();
            platform::DestroyWindow(hwnd);
            if (platform::IsWindowVisible(screen)) {
                platform::SendMessage(screen, platform::WM_SYSCOMMAND, platform::SC_MINIMIZE | 2);
            }
            return 0;
        }
        case platform::WM_SIZE:
            // Also the first size, while the window is being made.
            OnEffectWindowSized(wParam,
                                {platform::LoWordSigned(lParam), platform::HiWordSigned(lParam)});
            return 0;
        case platform::WM_DESTROY:
            // Only the current effect window clears the handle, so an older window's destruction
            // leaves a newer one in place.
            if (hwnd == m_effectWindow) {
                m_effectWindow = 0;
            }
            return 0;
        default:
            return platform::DefWindowProc(hwnd, message, wParam, lParam);
    }
}

void CWndAnimateBase::DrawStep(int step) {
    // No window, no drawing, for example after DestroyEffectWindow.
    if (m_effectWindow == 0) {
        return;
    }
    if (m_playType == PlayType::Minimising) {
        DrawMinimiseStep(step);
    } else {
        DrawOpenCloseStep(step);
    }
}

void CWndAnimateBase::DrawOpenCloseStep(int step) {
    const effect::FrameBasis basis{m_layout.grown.Width(),   m_layout.grown.Height(),
                                   m_layout.spareWidth,      m_layout.spareHeight,
                                   m_timings.opening.frames, m_timings.closing.frames};
    // The kind and step choose what the frame shows, its size and its opacity.
    const FrameContent content = m_playType == PlayType::Opening
                                     ? effect::OpeningFrame(m_openingKind, step, basis)
                                     : effect::ClosingFrame(m_closingKind, step, basis);
    const Rect window = m_layout.window;
    // The frame is the effect window's full size, with the content centred in it.
    platform::Bitmap frame(window.Width(), window.Height());
    const Rect dest =
        Centred({0, 0, window.Width(), window.Height()}, content.width, content.height);
    if (!dest.IsEmpty()) {
        platform::DeviceContext dc(frame);
        if (content.what == FrameContent::What::Picture && m_picture) {
            // The whole picture is scaled into the centred rectangle.
            dc.AlphaBlend(*m_picture, {0, 0, m_picture->Width(), m_picture->Height()}, dest, 255);
        } else if (content.what == FrameContent::What::Light) {
            // Without the skin the line is simply not drawn.
            DrawStretched(GetSkin("white_light"), dc, dest, 0, false, 255);
        }
    }
    // The window is placed at the layout's top-left with the content's opacity.
    Present(frame, window.TopLeft(), content.opacity, step);
}

void CWndAnimateBase::DrawMinimiseStep(int step) {
    // Step 0 captures the target into m_kept at its offset inside the effect window, starts the
    // shrinking rectangle at the window and works out the drift toward the panel.
    if (step == 0) {
        // The screen as it is now, where it is now inside the effect window.
        const Rect window = m_layout.window;
        m_kept.emplace(window.Width(), window.Height());
        const platform::Bitmap shot = platform::CaptureWindow(m_target);
        const Rect target = platform::GetWindowRect(m_target);
        if (!shot.IsEmpty()) {
            platform::DeviceContext dc(*m_kept);
            dc.Blit(shot, {0, 0, shot.Width(), shot.Height()},
                    {target.left - window.left, target.top - window.top});
        }
        m_minimiseRect = window;
        m_drift = effect::MinimiseDrift(
            window, effect::PanelRect(platform::GetScreenRect(), platform::GetWorkArea()),
            platform::GetWorkArea());
    }
    // Each later step shrinks the previous size, recentres it in the previous rectangle and moves
    // it by the drift. Step 0 keeps the full window size.
    platform::Size size = m_minimiseRect.GetSize();
    if (step > 0) {
        size = effect::MinimiseStepSize(size);
    }
    m_minimiseRect = Centred(m_minimiseRect, size.cx, size.cy).Offset(m_drift.x, m_drift.y);
    platform::Bitmap frame(size.cx, size.cy);
    // The kept shot is scaled down to the current size.
    if (m_kept && !frame.IsEmpty()) {
        platform::DeviceContext dc(frame);
        dc.AlphaBlend(*m_kept, {0, 0, m_kept->Width(), m_kept->Height()}, {0, 0, size.cx, size.cy},
                      255);
    }
    Present(frame, m_minimiseRect.TopLeft(),
            static_cast<std::uint8_t>(effect::MinimiseOpacity(step)), step);
}

void CWndAnimateBase::Present(platform::Bitmap& frame, platform::Point position,
                              std::uint8_t opacity, int step) {
    // Pixels outside the effect region are cleared before the frame goes to the window.
    if (const platform::Region* region = EffectRegion({frame.Width(), frame.Height()})) {
        ClearOutside(frame, *region);
    }
    platform::UpdateLayeredWindow(m_effectWindow, frame, position, opacity);
    if (m_observer) {
        // The frame pointer refers to the caller's bitmap, so it is only good during the call.
        m_observer(EffectFrame{m_playType, step, &frame, position, opacity});
    }
}

void CWHRoundRectFrameHelper::OnFrameSized(platform::WParam kind, platform::Size size) {
    // Minimised, zero and unchanged sizes keep the existing region.
    if (kind == platform::SIZE_MINIMIZED || size.cx == 0 || size.cy == 0 || size == m_lastSize) {
        return;
    }
    m_lastSize = size;
    m_region = effect::RoundedRegion(size);
}

void CWndAnimate::DecoratePicture(platform::Bitmap& picture, const platform::Rect& area) {
    // The corners are cut first, so the shadow below never paints inside the screen area.
    effect::CutCornerStaircase(picture, area);
    CBkSkinBase* shadow = GetSkin("dlg_shadow");
    if (shadow == nullptr) {
        return;
    }
    // Only the margin around the screen takes the shadow.
    const int w = picture.Width();
    const int h = picture.Height();
    platform::Region margin;
    // Four bands: full-width strips above and below the area, and side strips level with it.
    margin.Add({0, 0, w, area.top});
    margin.Add({0, area.bottom, w, h});
    margin.Add({0, area.top, area.left, area.bottom});
    margin.Add({area.right, area.top, w, area.bottom});
    // An area covering the whole picture leaves no margin to draw in.
    if (margin.IsEmpty()) {
        return;
    }
    platform::DeviceContext dc(picture);
    // The clip keeps the stretched frame skin in the margin, off the screen picture.
    dc.IntersectClip(margin);
    effect::DrawSkinFrame(shadow, dc, {0, 0, w, h});
}

}  // namespace zeph::ui
