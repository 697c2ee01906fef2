// Window shapes: SetWindowRgn and what belongs to a window for hit testing.
#include "platform/windows/window_internal.h"

namespace zeph::platform {

using internal::FindLocked;
using internal::Sys;

bool SetWindowRgn(WindowHandle hwnd, std::optional<Region> region) {
    if (auto forwarded =
            internal::ForwardToOwner<bool>(hwnd, [&] { return SetWindowRgn(hwnd, region); })) {
        return *forwarded;
    }
    internal::Backend* backend = nullptr;
    {
        std::lock_guard lock(Sys().m);
        auto rec = FindLocked(hwnd);
        if (!rec || rec->messageOnly) {
            return false;
        }
        rec->region = region;
        // What the old shape hid or showed changes: the parent repaints the
        // child's place, the window itself repaints whole.
        if (rec->IsChild() && (rec->style & WS_VISIBLE) != 0) {
            if (auto parent = FindLocked(rec->parent)) {
                internal::InvalidateLocked(*parent, rec->rect);
            }
        }
        internal::InvalidateLocked(*rec, Rect{0, 0, rec->rect.Width(), rec->rect.Height()});
        if (auto q = internal::QueueLocked(rec->thread)) {
            internal::WakeQueueLocked(*q);
        }
        backend = rec->native ? Sys().backend.get() : nullptr;
    }
    if (backend != nullptr) {
        backend->SetShape(hwnd, region);
    }
    return true;
}

std::optional<Region> GetWindowRgn(WindowHandle hwnd) {
    std::lock_guard lock(Sys().m);
    auto rec = FindLocked(hwnd);
    return rec ? rec->region : std::nullopt;
}

namespace internal {

bool HitsWindowLocked(const WindowRecord& rec, Point local) {
    if (!Rect{0, 0, rec.rect.Width(), rec.rect.Height()}.Contains(local)) {
        return false;
    }
    if (rec.region && !rec.region->Contains(local)) {
        return false;
    }
    // A layered window is not there where its picture is fully transparent.
    if (!rec.IsChild() && (rec.exStyle & WS_EX_LAYERED) != 0) {
        return rec.surface && (rec.surface->Pixel(local.x, local.y) >> 24) != 0;
    }
    return true;
}

}  // namespace internal

}  // namespace zeph::platform
