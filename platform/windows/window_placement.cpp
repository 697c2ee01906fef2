// Placement and show state: rectangles, moving and sizing within the
// WM_GETMINMAXINFO bounds, z-order requests, showing, minimising and
// maximising, and the native window's own moves.
#include <algorithm>

#include "platform/windows/window.h"
#include "platform/windows/window_internal.h"

namespace zeph::platform {

using internal::Backend;
using internal::FindLocked;
using internal::MoveNotice;
using internal::MoveNoticeIf;
using internal::NativeBackendFor;
using internal::ResizeSurfaceLocked;
using internal::SendSizeAndMove;
using internal::SizeNotice;
using internal::SizeNoticeIf;
using internal::Sys;
using internal::System;
using internal::WindowRecord;

namespace internal {

// Maps a changed flag onto the notice enum that SendSizeAndMove takes; SizeNoticeIf does the same
// for sizes.
MoveNotice MoveNoticeIf(bool moved) {
    return moved ? MoveNotice::Send : MoveNotice::Skip;
}

SizeNotice SizeNoticeIf(bool resized) {
    return resized ? SizeNotice::Send : SizeNotice::Skip;
}

// State is read under the mutex and the messages are sent after releasing it, with WM_MOVE before
// WM_SIZE. Minimized wins over maximized, because minimizing leaves the maximized flag set. A
// minimized window reports 0 in lParam instead of its size. An unknown handle sends nothing.
void SendSizeAndMove(WindowHandle hwnd, MoveNotice moveNotice, SizeNotice sizeNotice) {
    Rect rect;
    bool maximized = false;
    bool minimized = false;
    {
        std::lock_guard lock(Sys().m);
        auto rec = FindLocked(hwnd);
        if (!rec) {
            return;
        }
        rect = rec->rect;
        maximized = rec->maximized;
        minimized = rec->minimized;
    }
    if (moveNotice == MoveNotice::Send) {
        SendMessage(hwnd, WM_MOVE, 0, MakeLParam(rect.left, rect.top));
    }
    if (sizeNotice == SizeNotice::Send) {
        const WParam kind = minimized ? SIZE_MINIMIZED : maximized ? SIZE_MAXIMIZED : SIZE_RESTORED;
        SendMessage(hwnd, WM_SIZE, kind, minimized ? 0 : MakeLParam(rect.Width(), rect.Height()));
    }
}

// Keeps the content of a resized top-level window where it still fits.
void ResizeSurfaceLocked(WindowRecord& rec) {
    // Children draw into their top-level window's surface, and layered windows get theirs from
    // UpdateLayeredWindow, so neither is resized here. Otherwise the old content is copied to the
    // top-left of a new bitmap, so shrinking crops it and growing keeps the added area as the new
    // Bitmap made it. Nothing is copied into an empty bitmap.
    if (rec.IsChild() || rec.messageOnly || (rec.exStyle & WS_EX_LAYERED) != 0) {
        return;
    }
    const int w = rec.rect.Width();
    const int h = rec.rect.Height();
    if (rec.surface && rec.surface->Width() == w && rec.surface->Height() == h) {
        return;
    }
    auto surface = std::make_unique<Bitmap>(w, h);
    if (rec.surface && !surface->IsEmpty()) {
        DeviceContext dc(*surface);
        dc.Blit(*rec.surface, Rect{0, 0, rec.surface->Width(), rec.surface->Height()}, Point{});
    }
    rec.surface = std::move(surface);
}

// Fills defaults first: the maximized size and position come from the work area, and the tracking
// range is 0 to 32767 on each axis. The WM_GETMINMAXINFO handler may change them through the
// pointer in lParam; the send is synchronous, so the local info outlives it. The callers here call
// it without holding the mutex.
MinMaxInfo QueryMinMax(WindowHandle hwnd) {
    const Rect work = GetWorkArea();
    MinMaxInfo info;
    info.maxSize = {work.Width(), work.Height()};
    info.maxPosition = {work.left, work.top};
    info.minTrackSize = {0, 0};
    info.maxTrackSize = {32767, 32767};
    SendMessage(hwnd, WM_GETMINMAXINFO, 0, reinterpret_cast<LParam>(&info));
    return info;
}

// The upper bound is raised to at least the minimum, so std::clamp always gets lo <= hi and the
// minimum wins when a handler sets the maximum below it. For example, min 300, max 200 and size
// 250 give 300.
Size ClampToTrackSize(const MinMaxInfo& info, Size size) {
    return {std::clamp(size.cx, info.minTrackSize.x,
                       std::max(info.minTrackSize.x, info.maxTrackSize.x)),
            std::clamp(size.cy, info.minTrackSize.y,
                       std::max(info.minTrackSize.y, info.maxTrackSize.y))};
}

// Records a move made by the native window and ignores it while minimized. restoreRect follows
// only when the window is not maximized, so a maximized window keeps the place it returns to.
// WM_MOVE goes out only when the top-left really changed.
void NativeMoved(WindowHandle hwnd, Point topLeft) {
    bool moved = false;
    {
        std::lock_guard lock(Sys().m);
        auto rec = FindLocked(hwnd);
        if (!rec || rec->minimized) {
            return;
        }
        moved = rec->rect.TopLeft() != topLeft;
        rec->rect = Rect::FromSize(topLeft.x, topLeft.y, rec->rect.Width(), rec->rect.Height());
        if (!rec->maximized) {
            rec->restoreRect = rec->rect;
        }
    }
    if (moved) {
        SendSizeAndMove(hwnd, MoveNotice::Send, SizeNotice::Skip);
    }
}

// Records a native resize and ignores it while minimized. On a real change it moves the right and
// bottom edges, resizes the surface and invalidates the whole new client area before WM_SIZE goes
// out.
void NativeResized(WindowHandle hwnd, Size size) {
    bool resized = false;
    {
        std::lock_guard lock(Sys().m);
        auto rec = FindLocked(hwnd);
        if (!rec || rec->minimized) {
            return;
        }
        resized = rec->rect.GetSize() != size;
        if (resized) {
            rec->rect.right = rec->rect.left + size.cx;
            rec->rect.bottom = rec->rect.top + size.cy;
            ResizeSurfaceLocked(*rec);
            InvalidateLocked(*rec, Rect{0, 0, size.cx, size.cy});
        }
    }
    if (resized) {
        SendSizeAndMove(hwnd, MoveNotice::Skip, SizeNotice::Send);
    }
}

// Only SW_MINIMIZE from the unminimized state and SW_RESTORE from the minimized state change
// anything. Restoring leaves maximized and rect untouched but invalidates the whole client area.
// Either change sends only WM_SIZE.
void NativeShowState(WindowHandle hwnd, int command) {
    bool changed = false;
    {
        std::lock_guard lock(Sys().m);
        auto rec = FindLocked(hwnd);
        if (!rec) {
            return;
        }
        if (command == SW_MINIMIZE && !rec->minimized) {
            rec->wasMaximizedBeforeMinimize = rec->maximized;
            rec->minimized = true;
            changed = true;
        } else if (command == SW_RESTORE && rec->minimized) {
            rec->minimized = false;
            changed = true;
            InvalidateLocked(*rec, Rect{0, 0, rec->rect.Width(), rec->rect.Height()});
        }
    }
    if (changed) {
        SendSizeAndMove(hwnd, MoveNotice::Skip, SizeNotice::Send);
    }
}

}  // namespace internal

// Returns screen coordinates. A top-level rect is already stored in them. A child's position is
// its origin within the top-level window plus that window's left and top. For example, a child at
// 15,25 in a top-level window at 100,200 gets left 115 and top 225.
Rect GetWindowRect(WindowHandle hwnd) {
    std::lock_guard lock(Sys().m);
    auto rec = FindLocked(hwnd);
    if (!rec) {
        return {};
    }
    if (!rec->IsChild()) {
        return rec->rect;
    }
    Point origin = internal::OriginInTopLevelLocked(*rec);
    const WindowHandle top = internal::TopLevelOfLocked(hwnd);
    if (auto topRec = FindLocked(top)) {
        origin.x += topRec->rect.left;
        origin.y += topRec->rect.top;
    }
    return Rect::FromSize(origin.x, origin.y, rec->rect.Width(), rec->rect.Height());
}

// The client rect always starts at 0,0. A minimized or unknown window gets an empty rect.
Rect GetClientRect(WindowHandle hwnd) {
    std::lock_guard lock(Sys().m);
    auto rec = FindLocked(hwnd);
    if (!rec || rec->minimized) {
        return {};
    }
    return {0, 0, rec->rect.Width(), rec->rect.Height()};
}

// Uses the window rect's top-left as the client origin, since the client area here has the
// window's full size. ScreenToClient below is the inverse.
Point ClientToScreen(WindowHandle hwnd, Point p) {
    const Rect r = GetWindowRect(hwnd);
    return {p.x + r.left, p.y + r.top};
}

Point ScreenToClient(WindowHandle hwnd, Point p) {
    const Rect r = GetWindowRect(hwnd);
    return {p.x - r.left, p.y - r.top};
}

// Keeps the z-order and activation unchanged. repaint false becomes SWP_NOREDRAW.
bool MoveWindow(WindowHandle hwnd, const Rect& rect, bool repaint) {
    return SetWindowPos(hwnd, 0, rect.left, rect.top, rect.Width(), rect.Height(),
                        SWP_NOZORDER | SWP_NOACTIVATE | (repaint ? 0u : SWP_NOREDRAW));
}

// Works in two locked phases. The first computes the target and floors negative sizes to 0. In
// between, a top-level window being sized is clamped to the WM_GETMINMAXINFO range, which is
// queried without the mutex held. The second phase looks the window up again, since it may be gone
// after that message. Backend calls, stacking, notices, showing and activation all follow after
// the mutex is released.
bool SetWindowPos(WindowHandle hwnd, WindowHandle insertAfter, int x, int y, int cx, int cy,
                  unsigned flags) {
    if (auto forwarded = internal::ForwardToOwner<bool>(
            hwnd, [&] { return SetWindowPos(hwnd, insertAfter, x, y, cx, cy, flags); })) {
        return *forwarded;
    }
    System& s = Sys();
    Rect target;
    bool topLevel = false;
    {
        std::lock_guard lock(s.m);
        auto rec = FindLocked(hwnd);
        if (!rec) {
            return false;
        }
        topLevel = !rec->IsChild();
        target = rec->rect;
        if ((flags & SWP_NOMOVE) == 0) {
            target = Rect::FromSize(x, y, target.Width(), target.Height());
        }
        if ((flags & SWP_NOSIZE) == 0) {
            target.right = target.left + std::max(cx, 0);
            target.bottom = target.top + std::max(cy, 0);
        }
    }
    if (topLevel && (flags & SWP_NOSIZE) == 0) {
        const Size size = internal::ClampToTrackSize(internal::QueryMinMax(hwnd), target.GetSize());
        target.right = target.left + size.cx;
        target.bottom = target.top + size.cy;
    }
    bool moved = false;
    bool resized = false;
    Backend* backend = nullptr;
    bool topmostChange = false;
    bool topmost = false;
    bool zorderChange = false;
    bool activate = false;
    {
        std::lock_guard lock(s.m);
        auto rec = FindLocked(hwnd);
        if (!rec) {
            return false;
        }
        const Rect old = rec->rect;
        moved = old.left != target.left || old.top != target.top;
        resized = old.Width() != target.Width() || old.Height() != target.Height();
        rec->rect = target;
        // Only placements in the normal state update restoreRect, so a maximized or minimized
        // window keeps its rect to return to.
        if (!rec->maximized && !rec->minimized) {
            rec->restoreRect = target;
        }
        if (resized) {
            ResizeSurfaceLocked(*rec);
        }
        // Applies only to top-level windows that are not message-only and only without
        // SWP_NOZORDER. HWND_TOPMOST and HWND_NOTOPMOST set or clear WS_EX_TOPMOST and raise the
        // window either way. Any other handle must name a known top-level window; if it does not,
        // nothing is reordered and zorderChange is cleared.
        if (topLevel && !rec->messageOnly && (flags & SWP_NOZORDER) == 0) {
            zorderChange = true;
            if (insertAfter == HWND_TOPMOST || insertAfter == HWND_NOTOPMOST) {
                const bool was = (rec->exStyle & WS_EX_TOPMOST) != 0;
                topmost = insertAfter == HWND_TOPMOST;
                rec->exStyle =
                    topmost ? (rec->exStyle | WS_EX_TOPMOST) : (rec->exStyle & ~WS_EX_TOPMOST);
                topmostChange = was != topmost;
                internal::RaiseLocked(*rec);
            } else if (insertAfter == HWND_BOTTOM) {
                internal::LowerToBottomLocked(*rec);
            } else if (insertAfter == HWND_TOP) {
                internal::RaiseLocked(*rec);
            } else if (auto above = FindLocked(insertAfter); above && !above->IsChild()) {
                internal::PlaceBehindLocked(*rec, insertAfter);
            } else {
                zorderChange = false;
            }
        }
        // Activation needs a top-level, non-message-only window without SWP_NOACTIVATE,
        // SWP_HIDEWINDOW or WS_EX_NOACTIVATE that is visible or about to be shown.
        activate = topLevel && !rec->messageOnly && (flags & SWP_NOACTIVATE) == 0 &&
                   (flags & SWP_HIDEWINDOW) == 0 && (rec->exStyle & WS_EX_NOACTIVATE) == 0 &&
                   ((rec->style & WS_VISIBLE) != 0 || (flags & SWP_SHOWWINDOW) != 0);
        // A visible child invalidates its old area in the parent, which old is already given in,
        // and its whole new client area. A top-level window is invalidated only when resized,
        // because a plain move keeps its surface content.
        if ((flags & SWP_NOREDRAW) == 0 && (moved || resized)) {
            if (rec->IsChild()) {
                if ((rec->style & WS_VISIBLE) != 0) {
                    if (auto parent = FindLocked(rec->parent)) {
                        internal::InvalidateLocked(*parent, old);
                    }
                    internal::InvalidateLocked(*rec, Rect{0, 0, target.Width(), target.Height()});
                }
            } else if (resized) {
                internal::InvalidateLocked(*rec, Rect{0, 0, target.Width(), target.Height()});
            }
            if (auto q = internal::QueueLocked(rec->thread)) {
                internal::WakeQueueLocked(*q);
            }
        }
        backend = NativeBackendFor(*rec);
    }
    if (backend != nullptr) {
        if (moved || resized) {
            backend->MoveNative(hwnd, target);
        }
        if (topmostChange) {
            backend->SetTopmost(hwnd, topmost);
        }
    }
    if (zorderChange) {
        internal::SyncNativeStacking();
    }
    SendSizeAndMove(hwnd, MoveNoticeIf(moved), SizeNoticeIf(resized));
    // Showing or hiding comes after the size and move notices. SW_SHOWNA leaves activation to the
    // check below.
    if (flags & SWP_SHOWWINDOW) {
        ShowWindow(hwnd, SW_SHOWNA);
    } else if (flags & SWP_HIDEWINDOW) {
        ShowWindow(hwnd, SW_HIDE);
    }
    // Without SWP_NOACTIVATE the window is activated too.
    if (activate && IsWindow(hwnd)) {
        SetActiveWindow(hwnd);
    }
    return true;
}

// Returns whether the window was visible before the call. Minimizing, maximizing and restoring
// change state only for top-level windows; for children these commands only make the window
// visible. SW_MAXIMIZE queries the bounds before taking the mutex, and all backend calls and
// messages follow its release.
bool ShowWindow(WindowHandle hwnd, int command) {
    if (auto forwarded =
            internal::ForwardToOwner<bool>(hwnd, [&] { return ShowWindow(hwnd, command); })) {
        return *forwarded;
    }
    System& s = Sys();
    bool wasVisible = false;
    bool visibilityChanged = false;
    bool sizeChanged = false;
    bool moved = false;
    bool activate = false;
    bool topLevel = false;
    Rect maximizedRect;
    Backend* backend = nullptr;
    WindowHandle owner = 0;
    if (command == SW_MAXIMIZE) {
        const MinMaxInfo info = internal::QueryMinMax(hwnd);
        maximizedRect =
            Rect::FromSize(info.maxPosition.x, info.maxPosition.y, info.maxSize.x, info.maxSize.y);
    }
    {
        std::lock_guard lock(s.m);
        auto rec = FindLocked(hwnd);
        if (!rec || rec->messageOnly) {
            return false;
        }
        topLevel = !rec->IsChild();
        wasVisible = (rec->style & WS_VISIBLE) != 0;
        owner = rec->owner;
        const Rect old = rec->rect;
        switch (command) {
            case SW_HIDE:
                rec->style &= ~WS_VISIBLE;
                break;
            case SW_MINIMIZE:
            case SW_SHOWMINIMIZED:
            case SW_SHOWMINNOACTIVE:
                // Minimizing keeps maximized set and records it, so a later restore can return to
                // the maximized state.
                if (topLevel && !rec->minimized) {
                    rec->wasMaximizedBeforeMinimize = rec->maximized;
                    rec->minimized = true;
                    sizeChanged = true;
                }
                rec->style |= WS_VISIBLE;
                break;
            case SW_MAXIMIZE:
                rec->style |= WS_VISIBLE;
                if (topLevel) {
                    if (!rec->maximized) {
                        rec->restoreRect = rec->rect;
                    }
                    rec->maximized = true;
                    rec->minimized = false;
                    rec->rect = maximizedRect;
                    sizeChanged = true;
                    activate = true;
                }
                break;
            case SW_RESTORE:
            case SW_SHOWNORMAL:
                rec->style |= WS_VISIBLE;
                if (topLevel) {
                    if (rec->minimized) {
                        rec->minimized = false;
                        sizeChanged = true;
                        // SW_RESTORE on a minimized window that was maximized keeps it maximized
                        // at the maximized rect. SW_SHOWNORMAL always returns to restoreRect.
                        if (!rec->wasMaximizedBeforeMinimize || command == SW_SHOWNORMAL) {
                            rec->maximized = false;
                            rec->rect = rec->restoreRect;
                        }
                    } else if (rec->maximized) {
                        rec->maximized = false;
                        rec->rect = rec->restoreRect;
                        sizeChanged = true;
                    }
                    activate = (rec->exStyle & WS_EX_NOACTIVATE) == 0;
                }
                break;
            case SW_SHOW:
                rec->style |= WS_VISIBLE;
                activate = topLevel && (rec->exStyle & WS_EX_NOACTIVATE) == 0;
                break;
            default:  // SW_SHOWNA, SW_SHOWNOACTIVATE
                rec->style |= WS_VISIBLE;
                break;
        }
        moved = old.left != rec->rect.left || old.top != rec->rect.top;
        // Also catches a rect change from restoring to a restoreRect of a different size.
        sizeChanged = sizeChanged || old.GetSize() != rec->rect.GetSize();
        if (sizeChanged) {
            ResizeSurfaceLocked(*rec);
        }
        const bool nowVisible = (rec->style & WS_VISIBLE) != 0;
        visibilityChanged = nowVisible != wasVisible;
        // A child's old area is invalidated in its parent when the child is shown, hidden or
        // resized. A window that is now visible has its whole client area invalidated, and its
        // queue is woken to see this.
        if (visibilityChanged || sizeChanged) {
            if (rec->IsChild()) {
                if (auto parent = FindLocked(rec->parent)) {
                    internal::InvalidateLocked(*parent, old);
                }
            }
            if (nowVisible) {
                internal::InvalidateLocked(*rec, Rect{0, 0, rec->rect.Width(), rec->rect.Height()});
            }
            if (auto q = internal::QueueLocked(rec->thread)) {
                internal::WakeQueueLocked(*q);
            }
        }
        if (!nowVisible) {
            auto q = internal::QueueLocked(rec->thread);
            // Focus inside a hidden window moves out of it.
            if (q && internal::IsSelfOrDescendantLocked(q->focus, hwnd)) {
                q->focus = 0;
            }
            // A hidden window also stops being the active window of its thread's queue.
            if (q && q->active == hwnd) {
                q->active = 0;
            }
        }
        backend = NativeBackendFor(*rec);
    }
    if (visibilityChanged) {
        // wParam is 0 only for SW_HIDE and 1 for every other command.
        SendMessage(hwnd, WM_SHOWWINDOW, (command == SW_HIDE) ? 0 : 1, 0);
    }
    if (backend != nullptr) {
        if (sizeChanged || moved) {
            // GetWindowRect takes the mutex itself, so it is called only after the lock is
            // released.
            backend->MoveNative(hwnd, GetWindowRect(hwnd));
        }
        backend->ShowNative(hwnd, command);
    }
    if (sizeChanged || moved) {
        SendSizeAndMove(hwnd, MoveNoticeIf(moved), SizeNoticeIf(sizeChanged));
    }
    if (activate) {
        SetActiveWindow(hwnd);
    } else if (command == SW_HIDE && topLevel && wasVisible && owner != 0 &&
               GetActiveWindow() == 0) {
        SetActiveWindow(owner);
    }
    return wasVisible;
}

bool IsWindowVisible(WindowHandle hwnd) {
    std::lock_guard lock(Sys().m);
    auto rec = FindLocked(hwnd);
    return rec && internal::IsVisibleLocked(*rec);
}

bool IsIconic(WindowHandle hwnd) {
    std::lock_guard lock(Sys().m);
    auto rec = FindLocked(hwnd);
    return rec && rec->minimized;
}

// Minimizing leaves maximized set, so a minimized window is not reported as zoomed.
bool IsZoomed(WindowHandle hwnd) {
    std::lock_guard lock(Sys().m);
    auto rec = FindLocked(hwnd);
    return rec && rec->maximized && !rec->minimized;
}

}  // namespace zeph::platform
