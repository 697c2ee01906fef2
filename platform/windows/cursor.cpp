// The current mouse cursor.
#include "platform/windows/cursor.h"

#include "platform/windows/window_internal.h"

namespace zeph::platform {

// The new cursor is recorded under the shared lock. The backend is told after the lock is
// released, and only when the cursor changed, so setting the same cursor again does no backend
// work.
CursorId SetCursor(CursorId cursor) {
    CursorId previous;
    internal::Backend* backend = nullptr;
    {
        std::lock_guard lock(internal::Sys().m);
        previous = internal::Sys().cursor;
        internal::Sys().cursor = cursor;
        backend = internal::Sys().backend.get();
    }
    if (backend != nullptr && previous != cursor) {
        backend->ShowCursor(cursor);
    }
    return previous;
}

CursorId GetCurrentCursor() {
    std::lock_guard lock(internal::Sys().m);
    return internal::Sys().cursor;
}

}  // namespace zeph::platform
