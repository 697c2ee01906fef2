// Invalid areas and painting into the top-level surface, layered pictures,
// and captures of what a window shows.
#include "platform/drawing/region_shapes.h"
#include "platform/windows/window.h"
#include "platform/windows/window_internal.h"

namespace zeph::platform {

using internal::Backend;
using internal::FindLocked;
using internal::MoveNoticeIf;
using internal::NativeBackendFor;
using internal::SendSizeAndMove;
using internal::SizeNoticeIf;
using internal::Sys;
using internal::WindowRecord;

namespace internal {

// Called with Sys().m held. The rectangle is first clipped to the client area, which starts at 0,0
// and has the window's width and height. An empty result adds nothing and skips the children. Each
// visible child gets the clipped area moved into its own coordinates, where its own call clips it
// again. For example, r {0,0,100,100} and a child at left 40, top 30 gives the child
// {-40,-30,60,70}, and the child keeps at most {0,0,60,70}.
void InvalidateLocked(WindowRecord& rec, const Rect& rect) {
    const Rect client{0, 0, rec.rect.Width(), rec.rect.Height()};
    const Rect r = rect.Intersect(client);
    if (r.IsEmpty()) {
        return;
    }
    rec.update.Add(r);
    for (WindowHandle c : rec.children) {
        auto child = FindLocked(c);
        if (child && (child->style & WS_VISIBLE) != 0) {
            InvalidateLocked(*child, r.Offset(-child->rect.left, -child->rect.top));
        }
    }
}

// Shows the stored top-level surface again as it is, presenting all of it without a WM_PAINT. The
// pointers are read under the mutex, and Present runs only after the mutex is released.
void NativeExposed(WindowHandle hwnd) {
    Backend* backend = nullptr;
    Bitmap* surface = nullptr;
    {
        std::lock_guard lock(Sys().m);
        auto rec = FindLocked(hwnd);
        if (!rec || !rec->surface) {
            return;
        }
        surface = rec->surface.get();
        backend = NativeBackendFor(*rec);
    }
    if (backend != nullptr) {
        backend->Present(hwnd, *surface, Rect{0, 0, surface->Width(), surface->Height()});
    }
}

}  // namespace internal

// A null rect marks the whole client area. Returns false only for an unknown handle. Waking the
// queue of the window's thread lets that thread notice the new update area, since no WM_PAINT is
// sent here.
bool InvalidateRect(WindowHandle hwnd, const Rect* rect) {
    std::lock_guard lock(Sys().m);
    auto rec = FindLocked(hwnd);
    if (!rec) {
        return false;
    }
    internal::InvalidateLocked(
        *rec, rect != nullptr ? *rect : Rect{0, 0, rec->rect.Width(), rec->rect.Height()});
    if (auto q = internal::QueueLocked(rec->thread)) {
        internal::WakeQueueLocked(*q);
    }
    return true;
}

bool ValidateRect(WindowHandle hwnd, const Rect* rect) {
    std::lock_guard lock(Sys().m);
    auto rec = FindLocked(hwnd);
    if (!rec) {
        return false;
    }
    // A null rect empties the update region entirely.
    if (rect == nullptr) {
        rec->update.Clear();
        return true;
    }
    // Pieces wholly inside the rectangle go; a region this small needs no
    // exact subtraction.
    Region kept;
    for (const Rect& piece : rec->update.Rects()) {
        // Intersect returns the piece unchanged only when the piece lies fully within rect, so a
        // partly covered piece stays whole. For example, piece {0,0,10,10} against rect
        // {5,0,20,20} intersects to {5,0,10,10}, which differs, so the piece is kept.
        if (piece.Intersect(*rect) != piece) {
            kept.Add(piece);
        }
    }
    rec->update = kept;
    return true;
}

// rect receives the bounds of the update region, and the result says whether any area is pending.
// An unknown handle yields an empty rect and false.
bool GetUpdateRect(WindowHandle hwnd, Rect& rect) {
    std::lock_guard lock(Sys().m);
    auto rec = FindLocked(hwnd);
    if (!rec) {
        rect = {};
        return false;
    }
    rect = rec->update.Bounds();
    return !rec->update.IsEmpty();
}

// The check is made under the mutex and WM_PAINT is sent after releasing it, so the handler runs
// unlocked. Returns true for any known window, whether it painted or not.
bool UpdateWindow(WindowHandle hwnd) {
    bool pending = false;
    {
        std::lock_guard lock(Sys().m);
        auto rec = FindLocked(hwnd);
        if (!rec) {
            return false;
        }
        pending = !rec->update.IsEmpty() && internal::IsVisibleLocked(*rec);
    }
    if (pending) {
        SendMessage(hwnd, WM_PAINT);
    }
    return true;
}

// The update region is taken and cleared before any visibility check, so a hidden or empty window
// loses its pending area unpainted. A context is made only when the window is visible with a
// non-empty rect and its top-level window is not minimized and has a non-empty surface. Otherwise
// m_dc stays null and the destructor presents nothing.
PaintScope::PaintScope(WindowHandle hwnd) : m_hwnd(hwnd) {
    std::lock_guard lock(Sys().m);
    auto rec = FindLocked(hwnd);
    if (!rec) {
        return;
    }
    m_paintRegion = rec->update;
    m_paintRect = rec->update.Bounds();
    rec->update.Clear();
    if (!internal::IsVisibleLocked(*rec) || rec->rect.IsEmpty()) {
        return;
    }
    m_topLevel = internal::TopLevelOfLocked(hwnd);
    auto top = FindLocked(m_topLevel);
    if (!top || top->minimized || !top->surface || top->surface->IsEmpty()) {
        return;
    }
    const Point origin = internal::OriginInTopLevelLocked(*rec);
    m_dc = std::make_unique<DeviceContext>(*top->surface);
    m_dc->SetOrigin(origin);
    // A child is clipped to each of its ancestors' client areas; every
    // window to its own shape and its ancestors' shapes.
    Rect visible{0, 0, rec->rect.Width(), rec->rect.Height()};
    if (rec->region) {
        m_dc->IntersectClip(*rec->region);
    }
    Point offset;
    // offset collects the negated position of each window on the way up, turning every ancestor's
    // client rect and shape into this window's coordinates. For a child at 10,20 in a 100x50
    // parent, offset is -10,-20 and the parent's client area becomes {-10,-20,90,30}. The walk
    // ends at the first window that is not a child or whose parent cannot be found.
    for (auto cur = rec; cur && cur->IsChild();) {
        offset.x -= cur->rect.left;
        offset.y -= cur->rect.top;
        auto parent = FindLocked(cur->parent);
        if (!parent) {
            break;
        }
        visible = visible.Intersect(
            Rect{0, 0, parent->rect.Width(), parent->rect.Height()}.Offset(offset.x, offset.y));
        if (parent->region) {
            m_dc->IntersectClip(parent->region->Offset(offset.x, offset.y));
        }
        cur = parent;
    }
    m_dc->IntersectClip(visible);
    // Limits drawing to the area that was invalid.
    m_dc->IntersectClip(m_paintRegion);
}

// The origin is read before the context is destroyed, because it is held by the context. Only the
// bounding rectangle of the painted region is presented, moved from window coordinates into
// surface coordinates.
PaintScope::~PaintScope() {
    if (!m_dc) {
        return;
    }
    const Point origin = m_dc->Origin();
    m_dc.reset();
    Backend* backend = nullptr;
    Bitmap* surface = nullptr;
    {
        std::lock_guard lock(Sys().m);
        auto top = FindLocked(m_topLevel);
        if (!top || !top->surface) {
            return;
        }
        surface = top->surface.get();
        backend = NativeBackendFor(*top);
    }
    // The surface is only touched on this thread, so it stays valid here.
    if (backend != nullptr) {
        backend->Present(m_topLevel, *surface, m_paintRect.Offset(origin.x, origin.y));
        backend->ContentChanged(m_topLevel, false);
    }
}

// When ForwardToOwner yields a value, the call was carried out through it, and that result is
// returned. Only known, layered, top-level windows that are not message-only are accepted. The
// size comes from the picture, the position comes from the argument or the current rect, and the
// surface becomes a clone of the picture.
bool UpdateLayeredWindow(WindowHandle hwnd, const Bitmap& picture, std::optional<Point> position,
                         std::uint8_t opacity) {
    if (auto forwarded = internal::ForwardToOwner<bool>(
            hwnd, [&] { return UpdateLayeredWindow(hwnd, picture, position, opacity); })) {
        return *forwarded;
    }
    Backend* backend = nullptr;
    Rect rect;
    bool moved = false;
    bool resized = false;
    Bitmap* surface = nullptr;
    {
        std::lock_guard lock(Sys().m);
        auto rec = FindLocked(hwnd);
        if (!rec || rec->IsChild() || rec->messageOnly || (rec->exStyle & WS_EX_LAYERED) == 0) {
            return false;
        }
        rect = rec->rect;
        if (position) {
            rect = Rect::FromSize(position->x, position->y, rect.Width(), rect.Height());
        }
        // With position 50,60 and a 200x100 picture, rect becomes {50,60,250,160}.
        rect.right = rect.left + picture.Width();
        rect.bottom = rect.top + picture.Height();
        // Compared with the old rect before it is overwritten, so WM_MOVE and WM_SIZE go out only
        // for real changes.
        moved = rect.TopLeft() != rec->rect.TopLeft();
        resized = rect.GetSize() != rec->rect.GetSize();
        rec->rect = rect;
        rec->surface = std::make_unique<Bitmap>(picture.Clone());
        rec->opacity = opacity;
        surface = rec->surface.get();
        backend = NativeBackendFor(*rec);
    }
    if (backend != nullptr) {
        if (moved || resized) {
            backend->MoveNative(hwnd, rect);
        }
        backend->SetOpacity(hwnd, opacity);
        backend->Present(hwnd, *surface, Rect{0, 0, rect.Width(), rect.Height()});
        backend->ContentChanged(hwnd, false);
    }
    SendSizeAndMove(hwnd, MoveNoticeIf(moved), SizeNoticeIf(resized));
    return true;
}

// Unlike UpdateLayeredWindow, it accepts any known top-level window, layered or not, and leaves
// the surface alone.
bool SetLayeredOpacity(WindowHandle hwnd, std::uint8_t opacity) {
    if (auto forwarded = internal::ForwardToOwner<bool>(
            hwnd, [&] { return SetLayeredOpacity(hwnd, opacity); })) {
        return *forwarded;
    }
    Backend* backend = nullptr;
    {
        std::lock_guard lock(Sys().m);
        auto rec = FindLocked(hwnd);
        if (!rec || rec->IsChild()) {
            return false;
        }
        rec->opacity = opacity;
        backend = NativeBackendFor(*rec);
    }
    if (backend != nullptr) {
        backend->SetOpacity(hwnd, opacity);
    }
    return true;
}

// Holds the mutex throughout. A top-level window yields a clone of its whole surface. A child
// yields its own area copied out of the top-level surface at its origin there.
Bitmap CaptureWindow(WindowHandle hwnd) {
    std::lock_guard lock(Sys().m);
    auto rec = FindLocked(hwnd);
    if (!rec) {
        return Bitmap(0, 0);
    }
    auto top = FindLocked(internal::TopLevelOfLocked(hwnd));
    if (!top || !top->surface) {
        return Bitmap(0, 0);
    }
    // What lies outside a shape is not shown: transparent in the capture.
    if (!rec->IsChild()) {
        Bitmap whole = top->surface->Clone();
        if (top->region) {
            ClearOutside(whole, *top->region);
        }
        return whole;
    }
    const Point origin = internal::OriginInTopLevelLocked(*rec);
    Bitmap part(rec->rect.Width(), rec->rect.Height());
    {
        // The context is scoped so that it is gone before the bitmap is cleared outside the shape
        // and returned.
        DeviceContext dc(part);
        dc.Blit(*top->surface,
                Rect::FromSize(origin.x, origin.y, rec->rect.Width(), rec->rect.Height()), Point{});
    }
    if (rec->region) {
        ClearOutside(part, *rec->region);
    }
    return part;
}

}  // namespace zeph::platform
