// The z-order of top-level windows: topmost windows ahead of the others, and
// owned windows kept next to their owner (in front of it, or directly behind
// it when placed there, as a drop shadow is).
#include <algorithm>

#include "platform/windows/window_internal.h"

namespace zeph::platform::internal {

namespace {

std::ptrdiff_t IndexOf(const std::vector<WindowHandle>& z, WindowHandle hwnd) {
    const auto it = std::find(z.begin(), z.end(), hwnd);
    return it == z.end() ? -1 : it - z.begin();
}

bool IsTopmost(const WindowRecord& rec) {
    return (rec.exStyle & WS_EX_TOPMOST) != 0;
}

// Puts the owned windows of `owner` next to it again after it moved: those
// placed behind it directly behind, the others directly in front, each group
// in its previous order. A topmost window owned by a window that is not
// stays in the topmost group, which is in front anyway.
void RestackOwnedLocked(const WindowRecord& owner, int depth) {
    auto& z = Sys().zorder;
    std::vector<std::shared_ptr<WindowRecord>> owned;
    for (WindowHandle h : z) {
        auto rec = FindLocked(h);
        if (rec && rec->owner == owner.handle && !rec->IsChild()) {
            owned.push_back(rec);
        }
    }
    if (owned.empty() || depth > 32) {
        return;
    }
    std::ptrdiff_t below = 0;  // how many were placed behind the owner so far
    for (const auto& rec : owned) {
        if (!rec->belowOwner && IsTopmost(*rec) && !IsTopmost(owner)) {
            continue;
        }
        std::erase(z, rec->handle);
        const std::ptrdiff_t at = IndexOf(z, owner.handle);
        if (at < 0) {
            z.push_back(rec->handle);
            continue;
        }
        if (rec->belowOwner) {
            z.insert(z.begin() + at + 1 + below, rec->handle);
            ++below;
        } else {
            z.insert(z.begin() + at, rec->handle);
        }
    }
    for (const auto& rec : owned) {
        RestackOwnedLocked(*rec, depth + 1);
    }
}

}  // namespace

void RaiseLocked(WindowRecord& rec) {
    auto& z = Sys().zorder;
    std::erase(z, rec.handle);
    // Topmost windows stay ahead of the others.
    auto pos = z.begin();
    if (!IsTopmost(rec)) {
        while (pos != z.end()) {
            auto other = FindLocked(*pos);
            if (!other || !IsTopmost(*other)) {
                break;
            }
            ++pos;
        }
    }
    z.insert(pos, rec.handle);
    rec.belowOwner = false;
    RestackOwnedLocked(rec, 0);
}

void PlaceBehindLocked(WindowRecord& rec, WindowHandle above) {
    auto& z = Sys().zorder;
    if (above == rec.handle || IndexOf(z, above) < 0) {
        return;
    }
    std::erase(z, rec.handle);
    z.insert(z.begin() + IndexOf(z, above) + 1, rec.handle);
    const std::ptrdiff_t ownerAt = rec.owner != 0 ? IndexOf(z, rec.owner) : -1;
    rec.belowOwner = ownerAt >= 0 && IndexOf(z, rec.handle) > ownerAt;
    RestackOwnedLocked(rec, 0);
}

void LowerToBottomLocked(WindowRecord& rec) {
    auto& z = Sys().zorder;
    std::erase(z, rec.handle);
    z.push_back(rec.handle);
    rec.belowOwner = rec.owner != 0 && IndexOf(z, rec.owner) >= 0;
    RestackOwnedLocked(rec, 0);
}

void SyncNativeStacking() {
    std::vector<WindowHandle> natives;
    Backend* backend = nullptr;
    {
        std::lock_guard lock(Sys().m);
        backend = Sys().backend.get();
        for (WindowHandle h : Sys().zorder) {
            auto rec = FindLocked(h);
            if (rec && rec->native) {
                natives.push_back(h);
            }
        }
    }
    if (backend != nullptr) {
        backend->Restack(natives);
    }
}

}  // namespace zeph::platform::internal
