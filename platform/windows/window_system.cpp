// The window table: creation and destruction, placement, visibility,
// activation and focus, capture, invalid areas and painting, and the choice
// of backend.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "base/ascii.h"
#include "platform/drawing/region_shapes.h"
#include "platform/windows/window.h"
#include "platform/windows/window_internal.h"

namespace zeph::platform {

using internal::Backend;
using internal::Sys;
using internal::System;
using internal::WindowRecord;

namespace internal {

// The caller must hold Sys().m. Handle 0 gets null without a lookup. The returned shared_ptr keeps
// the record alive after the window leaves the table.
std::shared_ptr<WindowRecord> FindLocked(WindowHandle hwnd) {
    if (hwnd == 0) {
        return nullptr;
    }
    auto it = Sys().windows.find(hwnd);
    return it == Sys().windows.end() ? nullptr : it->second;
}

// Climbs parents until it reaches a window that is not a child, so such a window returns itself.
// An unknown handle or a broken parent chain returns 0.
WindowHandle TopLevelOfLocked(WindowHandle hwnd) {
    auto rec = FindLocked(hwnd);
    while (rec && rec->IsChild()) {
        auto parent = FindLocked(rec->parent);
        if (!parent) {
            return 0;
        }
        rec = parent;
    }
    return rec ? rec->handle : 0;
}

// Sums each child's offset within its parent up to the top level; the top level's own position is
// not included. Example: a child at (5,5) in the top level holds a child at (10,20), so the inner
// one gets (15,25). A top-level window gives (0,0).
Point OriginInTopLevelLocked(const WindowRecord& rec) {
    Point p;
    const WindowRecord* cur = &rec;
    while (cur->IsChild()) {
        p.x += cur->rect.left;
        p.y += cur->rect.top;
        auto parent = FindLocked(cur->parent);
        if (!parent) {
            break;
        }
        cur = parent.get();
    }
    return p;
}

// A window is visible only if it and every ancestor up to the top level carry WS_VISIBLE. A
// missing parent counts as hidden.
bool IsVisibleLocked(const WindowRecord& rec) {
    const WindowRecord* cur = &rec;
    for (;;) {
        if ((cur->style & WS_VISIBLE) == 0) {
            return false;
        }
        if (!cur->IsChild()) {
            return true;
        }
        auto parent = FindLocked(cur->parent);
        if (!parent) {
            return false;
        }
        cur = parent.get();
    }
}

// Clips to the window's own size before adding, then recurses into visible children in their own
// coordinates. Example: a parent area (0,0,100,100) and a 50x50 child at (30,40). The child
// receives (-30,-40,70,60), which its own clip turns into (0,0,50,50). An empty clipped rectangle
// adds nothing.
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

namespace {

// Compared without case. Any other non-empty value is reported and then ignored, so the display
// decides.
std::optional<BackendKind> KindFromEnvironment() {
    const char* ui = std::getenv("ZEPH_UI");
    if (ui != nullptr && *ui != '\0') {
        if (AsciiEqualsIgnoreCase(ui, "headless")) {
            return BackendKind::Headless;
        }
        if (AsciiEqualsIgnoreCase(ui, "sdl")) {
            return BackendKind::Sdl;
        }
        std::fprintf(stderr,
                     "zeph: unknown ZEPH_UI value \"%s\" (headless or sdl); choosing by display\n",
                     ui);
    }
    return std::nullopt;
}

// A non-empty DISPLAY or WAYLAND_DISPLAY counts as a display.
bool DisplayAvailable() {
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY"}) {
        const char* v = std::getenv(name);
        if (v != nullptr && *v != '\0') {
            return true;
        }
    }
    return false;
}

}  // namespace

// Creates the backend on first use: the ZEPH_UI choice if valid, else SDL when a display exists,
// else headless. An SDL backend that fails to start falls back to headless. The thread that
// creates the SDL backend becomes the event thread, the only one that pumps native events in
// NextMessage. The caller holds the lock.
Backend& BackendLocked() {
    System& s = Sys();
    if (!s.backend) {
        BackendKind kind = KindFromEnvironment().value_or(
            DisplayAvailable() ? BackendKind::Sdl : BackendKind::Headless);
        if (kind == BackendKind::Sdl) {
            std::string error;
            s.backend = MakeSdlBackend(error);
            if (s.backend) {
                s.eventThread = GetCurrentThreadId();
            } else {
                std::fprintf(stderr,
                             "zeph: the SDL window backend cannot start (%s); using headless\n",
                             error.c_str());
            }
        }
        if (!s.backend) {
            s.backend = MakeHeadlessBackend();
        }
    }
    return *s.backend;
}

}  // namespace internal

using internal::FindLocked;

// An explicit choice counts only if no backend exists yet; after that, the existing backend's kind
// is returned unchanged. Without a choice, the environment and display decide, as in
// BackendLocked.
BackendKind InitWindowSystem(std::optional<BackendKind> choice) {
    System& s = Sys();
    std::lock_guard lock(s.m);
    if (!s.backend && choice) {
        if (*choice == BackendKind::Sdl) {
            std::string error;
            s.backend = internal::MakeSdlBackend(error);
            if (s.backend) {
                s.eventThread = GetCurrentThreadId();
            } else {
                std::fprintf(stderr,
                             "zeph: the SDL window backend cannot start (%s); using headless\n",
                             error.c_str());
            }
        }
        if (!s.backend) {
            s.backend = internal::MakeHeadlessBackend();
        }
    }
    return internal::BackendLocked().Kind();
}

// Creates the backend if none exists yet.
BackendKind CurrentBackend() {
    std::lock_guard lock(Sys().m);
    return internal::BackendLocked().Kind();
}

namespace {

// The caller holds the lock. Windows without a native counterpart get null, so the later backend
// calls are skipped.
Backend* NativeBackendFor(const WindowRecord& rec) {
    return rec.native ? Sys().backend.get() : nullptr;
}

// Which of WM_MOVE and WM_SIZE a placement change sends.
enum class MoveNotice { Skip, Send };
enum class SizeNotice { Skip, Send };

MoveNotice MoveNoticeIf(bool moved) {
    return moved ? MoveNotice::Send : MoveNotice::Skip;
}
SizeNotice SizeNoticeIf(bool resized) {
    return resized ? SizeNotice::Send : SizeNotice::Skip;
}

// State is read under the lock, and the messages are sent after releasing it, so handlers can call
// back in. WM_MOVE comes first. Example: a maximized 800x600 window gets WM_SIZE with
// SIZE_MAXIMIZED and 800,600 packed into lParam; a minimized one gets SIZE_MINIMIZED with lParam
// 0.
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
    // Children draw into their top level's surface, layered windows get theirs from
    // UpdateLayeredWindow, and message-only windows get none. Only plain top-level windows are
    // given a surface here.
    if (rec.IsChild() || rec.messageOnly || (rec.exStyle & WS_EX_LAYERED) != 0) {
        return;
    }
    const int w = rec.rect.Width();
    const int h = rec.rect.Height();
    if (rec.surface && rec.surface->Width() == w && rec.surface->Height() == h) {
        return;
    }
    // The old content is copied to the new surface's top-left corner. An empty new surface, from
    // zero width or height, gets no copy.
    auto surface = std::make_unique<Bitmap>(w, h);
    if (rec.surface && !surface->IsEmpty()) {
        DeviceContext dc(*surface);
        dc.Blit(*rec.surface, Rect{0, 0, rec.surface->Width(), rec.surface->Height()}, Point{});
    }
    rec.surface = std::move(surface);
}

// Pre-order: each window comes before its children. DestroyWindow relies on this to send
// WM_DESTROY parent first and, walking the list backwards, WM_NCDESTROY children first.
void CollectSubtreeLocked(WindowHandle hwnd, std::vector<WindowHandle>& out) {
    out.push_back(hwnd);
    if (auto rec = FindLocked(hwnd)) {
        for (WindowHandle c : rec->children) {
            CollectSubtreeLocked(c, out);
        }
    }
}

bool OnOwnThread(const WindowRecord& rec) {
    return rec.thread == GetCurrentThreadId();
}

}  // namespace

// A top-level window requested from another thread is created on the UI thread, and the caller
// waits through CallOnThread. Children are made on the calling thread, which must own their
// parent. Any failure returns 0, including a WM_CREATE answer of -1 or the window being destroyed
// during creation.
WindowHandle CreateWindow(const WindowParams& params) {
    const bool messageOnly = params.parent == HWND_MESSAGE;
    const bool child = (params.style & WS_CHILD) != 0 && !messageOnly;
    if ((params.style & WS_CHILD) == 0 && !messageOnly) {
        const ThreadId ui = internal::UiThread();
        if (ui != 0 && ui != GetCurrentThreadId()) {
            WindowHandle made = 0;
            // made stays 0 if that thread's queue is gone.
            internal::CallOnThread(ui, [&] { made = CreateWindow(params); });
            return made;
        }
    }
    WindowProc proc = params.proc;
    // A class name selects a built-in class procedure instead of params.proc; an unknown class
    // fails with 0.
    if (!params.className.empty()) {
        proc = internal::BuiltInClassProc(params);
        if (!proc) {
            return 0;
        }
    }
    System& s = Sys();
    auto rec = std::make_shared<WindowRecord>();
    Backend* backend = nullptr;
    {
        std::lock_guard lock(s.m);
        if (child) {
            auto parent = FindLocked(params.parent);
            if (!parent || !OnOwnThread(*parent)) {
                return 0;
            }
        } else if (!messageOnly) {
            backend = &internal::BackendLocked();
            // With SDL, every top-level window must be created on the event thread.
            if (backend->Kind() == BackendKind::Sdl && s.eventThread != GetCurrentThreadId()) {
                std::fprintf(stderr,
                             "zeph: top-level windows live on the UI thread of the SDL backend\n");
                return 0;
            }
            // For a top-level window, params.parent is an owner and must exist if given.
            if (params.parent != 0 && !FindLocked(params.parent)) {
                return 0;
            }
        }
        // Handles come from an increasing counter.
        rec->handle = s.nextHandle++;
        rec->thread = GetCurrentThreadId();
        // Makes sure the creating thread has a queue, so messages posted or sent to the window
        // have a target.
        internal::CurrentQueueLocked();
        rec->proc = std::move(proc);
        rec->className = params.className;
        rec->title = params.title;
        // WS_VISIBLE is held back and applied through ShowWindow after WM_CREATE. The window is
        // then shown only once created and gets WM_SHOWWINDOW. A message-only window also loses
        // WS_CHILD.
        rec->style = params.style & ~(WS_VISIBLE | (messageOnly ? WS_CHILD : 0u));
        rec->exStyle = params.exStyle;
        rec->messageOnly = messageOnly;
        rec->classStyle = params.classStyle;
        rec->rect = params.rect;
        // Inverted rectangles collapse to zero width or height: for example, left 50 with right 20
        // gives right 50.
        if (rec->rect.right < rec->rect.left) {
            rec->rect.right = rec->rect.left;
        }
        if (rec->rect.bottom < rec->rect.top) {
            rec->rect.bottom = rec->rect.top;
        }
        rec->restoreRect = rec->rect;
        if (child) {
            rec->parent = params.parent;
            rec->controlId = params.controlId;
            FindLocked(params.parent)->children.push_back(rec->handle);
        } else if (!messageOnly) {
            // A top-level window's parent argument becomes its owner; message-only windows have
            // neither a parent nor an owner.
            rec->owner = params.parent;
        }
        s.windows[rec->handle] = rec;
        if (!child && !messageOnly) {
            // A new top-level window goes to the front of its group, topmost or not, and gets a
            // surface at the requested size.
            internal::RaiseLocked(*rec);
            ResizeSurfaceLocked(*rec);
        }
    }
    const WindowHandle hwnd = rec->handle;
    if (backend != nullptr) {
        // Created outside the lock. On failure the record is removed again and 0 is returned
        // before any WM_CREATE.
        const bool ok =
            backend->CreateNative(hwnd, rec->title, rec->rect, params.style, params.exStyle);
        std::lock_guard lock(s.m);
        rec->native = ok;
        if (!ok) {
            std::erase(s.zorder, hwnd);
            s.windows.erase(hwnd);
            return 0;
        }
    }
    if (!child && !messageOnly) {
        internal::SyncNativeStacking();
    }
    // A WM_CREATE answer of -1 aborts creation, and the window then goes through the full
    // DestroyWindow sequence.
    if (SendMessage(hwnd, WM_CREATE, 0, reinterpret_cast<LParam>(params.createParam)) == -1) {
        DestroyWindow(hwnd);
        return 0;
    }
    SendSizeAndMove(hwnd, MoveNotice::Send, SizeNotice::Send);
    // The WM_CREATE, WM_MOVE or WM_SIZE handlers may already have destroyed the window.
    if ((params.style & WS_VISIBLE) != 0 && !messageOnly && IsWindow(hwnd)) {
        ShowWindow(hwnd, (params.exStyle & WS_EX_NOACTIVATE) ? SW_SHOWNA : SW_SHOW);
    }
    return IsWindow(hwnd) ? hwnd : 0;
}

// Windows owned by this one are destroyed first. WM_DESTROY then goes to the subtree parent first
// and WM_NCDESTROY children first. Next the records, timers and state references are dropped, the
// native window is destroyed, and if this window was active, its owner is activated. Only the
// owning thread may destroy a window. When ForwardToOwner yields a result, that result is returned
// as is.
bool DestroyWindow(WindowHandle hwnd) {
    if (auto forwarded =
            internal::ForwardToOwner<bool>(hwnd, [&] { return DestroyWindow(hwnd); })) {
        return *forwarded;
    }
    System& s = Sys();
    std::vector<WindowHandle> owned;
    {
        std::lock_guard lock(s.m);
        auto rec = FindLocked(hwnd);
        if (!rec || !OnOwnThread(*rec)) {
            return false;
        }
        // A second call during destruction, for example from a WM_DESTROY handler, returns true at
        // once without repeating the messages.
        if (rec->destroying) {
            return true;
        }
        rec->destroying = true;
        // Owned windows are collected under the lock but destroyed after releasing it, since each
        // DestroyWindow takes the lock and sends messages.
        for (const auto& [h, other] : s.windows) {
            if (!other->IsChild() && other->owner == hwnd) {
                owned.push_back(h);
            }
        }
    }
    for (WindowHandle h : owned) {
        DestroyWindow(h);
    }
    std::vector<WindowHandle> subtree;
    {
        std::lock_guard lock(s.m);
        CollectSubtreeLocked(hwnd, subtree);
        auto rec = FindLocked(hwnd);
        // A visible child's area is invalidated in its parent, so the parent repaints where the
        // child was.
        if (rec && rec->IsChild() && (rec->style & WS_VISIBLE) != 0) {
            if (auto parent = FindLocked(rec->parent)) {
                internal::InvalidateLocked(*parent, rec->rect);
            }
        }
    }
    for (WindowHandle h : subtree) {
        SendMessage(h, WM_DESTROY);
    }
    for (auto it = subtree.rbegin(); it != subtree.rend(); ++it) {
        SendMessage(*it, WM_NCDESTROY);
    }
    Backend* backend = nullptr;
    bool native = false;
    WindowHandle activateNext = 0;
    bool wasActive = false;
    {
        std::lock_guard lock(s.m);
        auto rec = FindLocked(hwnd);
        if (rec) {
            native = rec->native;
            backend = s.backend.get();
            if (!rec->IsChild()) {
                activateNext = rec->owner;
            }
        }
    }
    if (native && backend != nullptr) {
        // The backend is told before the record leaves the table.
        backend->ContentChanged(hwnd, true);
    }
    {
        std::lock_guard lock(s.m);
        // Focus and activation are kept per queue. The owning-thread check above makes the calling
        // thread's queue the one that holds them, and children always share their parent's thread.
        auto q = internal::CurrentQueueLocked();
        for (WindowHandle h : subtree) {
            auto rec = FindLocked(h);
            if (!rec) {
                continue;
            }
            if (rec->IsChild()) {
                if (auto parent = FindLocked(rec->parent)) {
                    std::erase(parent->children, h);
                }
            }
            std::erase(s.zorder, h);
            // Timers go with the window, so none fires for a dead handle.
            internal::RemoveTimersLocked(h);
            if (s.capture == h) {
                s.capture = 0;
            }
            if (s.hover == h) {
                s.hover = 0;
            }
            if (s.foreground == h) {
                s.foreground = 0;
            }
            if (s.sizeMove && s.sizeMove->hwnd == h) {
                s.sizeMove.reset();
            }
            if (q->focus == h) {
                q->focus = 0;
            }
            if (q->active == h) {
                q->active = 0;
                wasActive = true;
            }
            s.windows.erase(h);
        }
    }
    // The owner is activated only when the destroyed window was the active one.
    if (!wasActive) {
        activateNext = 0;
    }
    if (native && backend != nullptr) {
        backend->DestroyNative(hwnd);
    }
    // The owner may have been destroyed in the meantime.
    if (activateNext != 0 && IsWindow(activateNext)) {
        SetActiveWindow(activateNext);
    }
    return true;
}

// A window counts as existing until its record is erased, so WM_DESTROY and WM_NCDESTROY handlers
// still see it.
bool IsWindow(WindowHandle hwnd) {
    std::lock_guard lock(Sys().m);
    auto rec = FindLocked(hwnd);
    return rec != nullptr;
}

// 0 for an unknown window.
ThreadId GetWindowThreadId(WindowHandle hwnd) {
    std::lock_guard lock(Sys().m);
    auto rec = FindLocked(hwnd);
    return rec ? rec->thread : 0;
}

namespace {

// DefWindowProc's WM_SETTEXT: the title, also the native window's.
LResult StoreTitle(WindowHandle hwnd, const char16_t* text) {
    // A null text stores an empty title. Returns 1, or 0 for an unknown window, which
    // SetWindowText reports as false.
    Backend* backend = nullptr;
    std::u16string title = text != nullptr ? std::u16string(text) : std::u16string();
    {
        std::lock_guard lock(Sys().m);
        auto rec = FindLocked(hwnd);
        if (!rec) {
            return 0;
        }
        rec->title = title;
        backend = NativeBackendFor(*rec);
    }
    if (backend != nullptr) {
        backend->SetTitle(hwnd, title);
    }
    return 1;
}

// room counts the terminator, so at most room - 1 units are copied. Example: title "Hello" with
// room 4 copies "Hel", writes the terminator and returns 3. A null buffer or zero room copies
// nothing.
LResult CopyTitle(WindowHandle hwnd, WParam room, char16_t* out) {
    std::lock_guard lock(Sys().m);
    auto rec = FindLocked(hwnd);
    if (!rec || out == nullptr || room == 0) {
        return 0;
    }
    const std::size_t n = std::min<std::size_t>(rec->title.size(), room - 1);
    std::copy_n(rec->title.data(), n, out);
    out[n] = 0;
    return static_cast<LResult>(n);
}

// The length in UTF-16 units, without the terminator.
LResult TitleLength(WindowHandle hwnd) {
    std::lock_guard lock(Sys().m);
    auto rec = FindLocked(hwnd);
    return rec ? static_cast<LResult>(rec->title.size()) : 0;
}

}  // namespace

// Default handling for messages a procedure does not take itself; any message not listed here gets
// 0.
LResult DefWindowProc(WindowHandle hwnd, std::uint32_t message, WParam wParam, LParam lParam) {
    switch (message) {
        case WM_SETTEXT:
            return StoreTitle(hwnd, reinterpret_cast<const char16_t*>(lParam));
        case WM_GETTEXT:
            return CopyTitle(hwnd, wParam, reinterpret_cast<char16_t*>(lParam));
        case WM_GETTEXTLENGTH:
            return TitleLength(hwnd);
        case WM_CLOSE:
            DestroyWindow(hwnd);
            return 0;
        case WM_SYSCOMMAND:
            // The low four bits of wParam carry extra data and are masked off to get the command.
            // For SC_SIZE they name the edge, and only values 1 to 8 start a resize.
            switch (wParam & 0xFFF0) {
                case SC_MOVE:
                    internal::BeginSizeMove(hwnd, 0);
                    return 0;
                case SC_SIZE:
                    if ((wParam & 0xF) >= 1 && (wParam & 0xF) <= 8) {
                        internal::BeginSizeMove(hwnd, static_cast<int>(wParam & 0xF));
                    }
                    return 0;
                case SC_MINIMIZE:
                    ShowWindow(hwnd, SW_MINIMIZE);
                    return 0;
                case SC_MAXIMIZE:
                    ShowWindow(hwnd, SW_MAXIMIZE);
                    return 0;
                case SC_RESTORE:
                    ShowWindow(hwnd, SW_RESTORE);
                    return 0;
                case SC_CLOSE:
                    SendMessage(hwnd, WM_CLOSE);
                    return 0;
                default:
                    return 0;
            }
        case WM_NCHITTEST: {
            // There is no frame, so every point inside the window rectangle is client area. The
            // coordinates in lParam are signed words, so positions left of or above the screen
            // origin still work.
            const Rect r = GetWindowRect(hwnd);
            return r.Contains({LoWordSigned(lParam), HiWordSigned(lParam)}) ? HTCLIENT : HTNOWHERE;
        }
        case WM_SETCURSOR: {
            // A child asks its parent first; a non-zero answer means the parent has set the
            // cursor.
            const WindowHandle parent = GetParent(hwnd);
            if (parent != 0 && (GetWindowLong(hwnd, GWL_STYLE) & WS_CHILD) != 0 &&
                SendMessage(parent, WM_SETCURSOR, wParam, lParam) != 0) {
                return 1;
            }
            // The hit-test code is the sign-extended low word of lParam. Resize edges get sizing
            // cursors, and everything else gets the arrow.
            const auto hit = static_cast<LResult>(
                static_cast<std::int16_t>(LoWord(static_cast<WParam>(lParam))));
            switch (hit) {
                case HTLEFT:
                case HTRIGHT:
                    SetCursor(CursorId::SizeWe);
                    break;
                case HTTOP:
                case HTBOTTOM:
                    SetCursor(CursorId::SizeNs);
                    break;
                case HTTOPLEFT:
                case HTBOTTOMRIGHT:
                    SetCursor(CursorId::SizeNwse);
                    break;
                case HTTOPRIGHT:
                case HTBOTTOMLEFT:
                    SetCursor(CursorId::SizeNesw);
                    break;
                default:
                    SetCursor(CursorId::Arrow);
                    break;
            }
            return 1;
        }
        case WM_NCLBUTTONDOWN: {
            const auto hit = static_cast<LResult>(wParam);
            // A caption press starts a move. An edge press from HTLEFT to HTBOTTOMRIGHT starts a
            // resize, with hit - 9 as the edge number that SC_SIZE checks.
            if (hit == HTCAPTION) {
                SendMessage(hwnd, WM_SYSCOMMAND, SC_MOVE | static_cast<WParam>(HTCAPTION), lParam);
            } else if (hit >= HTLEFT && hit <= HTBOTTOMRIGHT) {
                SendMessage(hwnd, WM_SYSCOMMAND, SC_SIZE | static_cast<WParam>(hit - 9), lParam);
            }
            return 0;
        }
        case WM_PAINT:
            // Validating the whole window stops NextMessage from returning WM_PAINT for it again.
            // Without this, a procedure that passes WM_PAINT here without painting would receive
            // it endlessly.
            ValidateRect(hwnd, nullptr);
            return 0;
        case WM_ERASEBKGND:
            // Reports the background as erased without drawing anything.
            return 1;
        default:
            return 0;
    }
}

// Returns the previous procedure, or null for an unknown window. Calls already under way through
// CallProc keep the copy they took.
WindowProc SetWindowProc(WindowHandle hwnd, WindowProc proc) {
    std::lock_guard lock(Sys().m);
    auto rec = FindLocked(hwnd);
    if (!rec) {
        return nullptr;
    }
    std::swap(rec->proc, proc);
    return proc;
}

WindowHandle GetParent(WindowHandle hwnd) {
    std::lock_guard lock(Sys().m);
    auto rec = FindLocked(hwnd);
    if (!rec) {
        return 0;
    }
    // Returns a child's parent, but a top-level window's owner.
    return rec->IsChild() ? rec->parent : rec->owner;
}

WindowHandle GetAncestorTopLevel(WindowHandle hwnd) {
    std::lock_guard lock(Sys().m);
    return internal::TopLevelOfLocked(hwnd);
}

// A copy of the z-order, front first, covering the top-level windows of every thread.
std::vector<WindowHandle> GetTopLevelWindows() {
    std::lock_guard lock(Sys().m);
    return Sys().zorder;
}

std::vector<WindowHandle> GetChildren(WindowHandle hwnd) {
    std::lock_guard lock(Sys().m);
    auto rec = FindLocked(hwnd);
    // Direct children only, in creation order.
    return rec ? rec->children : std::vector<WindowHandle>{};
}

// Returns the first direct child with the id; grandchildren are not searched.
WindowHandle GetDlgItem(WindowHandle parent, int controlId) {
    std::lock_guard lock(Sys().m);
    auto rec = FindLocked(parent);
    if (!rec) {
        return 0;
    }
    for (WindowHandle c : rec->children) {
        auto child = FindLocked(c);
        if (child && child->controlId == controlId) {
            return c;
        }
    }
    return 0;
}

int GetDlgCtrlID(WindowHandle hwnd) {
    std::lock_guard lock(Sys().m);
    auto rec = FindLocked(hwnd);
    return rec ? rec->controlId : 0;
}

// Minimized and maximized are kept in separate flags and folded into GWL_STYLE here. Unknown
// windows and indexes give 0.
std::intptr_t GetWindowLong(WindowHandle hwnd, int index) {
    std::lock_guard lock(Sys().m);
    auto rec = FindLocked(hwnd);
    if (!rec) {
        return 0;
    }
    switch (index) {
        case GWL_STYLE: {
            std::uint32_t style = rec->style;
            if (rec->minimized) {
                style |= WS_MINIMIZE;
            }
            if (rec->maximized) {
                style |= WS_MAXIMIZE;
            }
            return static_cast<std::intptr_t>(style);
        }
        case GWL_EXSTYLE:
            return static_cast<std::intptr_t>(rec->exStyle);
        case GWL_ID:
            return rec->controlId;
        case GWLP_USERDATA:
            return rec->userData;
        default:
            return 0;
    }
}

// Returns the previous value, read before the change, or 0 for an unknown window or index.
std::intptr_t SetWindowLong(WindowHandle hwnd, int index, std::intptr_t value) {
    std::intptr_t old = GetWindowLong(hwnd, index);
    bool visibilityChange = false;
    {
        std::lock_guard lock(Sys().m);
        auto rec = FindLocked(hwnd);
        if (!rec) {
            return 0;
        }
        switch (index) {
            case GWL_STYLE: {
                const auto style = static_cast<std::uint32_t>(value);
                // WS_VISIBLE and WS_CHILD keep their current values, WS_MINIMIZE is dropped, and
                // WS_MAXIMIZE can only clear the maximized flag. Example: a maximized window given
                // a style without WS_MAXIMIZE stops being maximized but keeps its rectangle.
                visibilityChange = ((style ^ rec->style) & WS_VISIBLE) != 0;
                // Visibility and the child bit change only through their calls.
                rec->style = (style & ~(WS_VISIBLE | WS_CHILD | WS_MINIMIZE | WS_MAXIMIZE)) |
                             (rec->style & (WS_VISIBLE | WS_CHILD));
                rec->maximized = (style & WS_MAXIMIZE) != 0 && rec->maximized;
                break;
            }
            case GWL_EXSTYLE:
                rec->exStyle = static_cast<std::uint32_t>(value);
                break;
            case GWL_ID:
                rec->controlId = static_cast<int>(value);
                break;
            case GWLP_USERDATA:
                rec->userData = value;
                break;
            default:
                return 0;
        }
    }
    if (visibilityChange) {
        // A visibility change in the style is applied through ShowWindow, without activation when
        // showing.
        ShowWindow(hwnd, (static_cast<std::uint32_t>(value) & WS_VISIBLE) ? SW_SHOWNA : SW_HIDE);
    }
    return old;
}

std::u16string GetClassName(WindowHandle hwnd) {
    std::lock_guard lock(Sys().m);
    auto rec = FindLocked(hwnd);
    return rec ? rec->className : std::u16string();
}

bool SetWindowText(WindowHandle hwnd, std::u16string_view text) {
    if (!IsWindow(hwnd)) {
        return false;
    }
    // The copy guarantees the terminator that a string_view need not have.
    const std::u16string terminated(text);
    // False for an unknown window or when the procedure answers 0.
    return SendMessage(hwnd, WM_SETTEXT, 0, reinterpret_cast<LParam>(terminated.c_str())) != 0;
}

std::u16string GetWindowText(WindowHandle hwnd) {
    // Asks for the length first, then fetches with room for one more unit. The copied count is
    // clamped to the length, so a procedure answering more, or a negative number, cannot overrun
    // the buffer.
    const LResult length = SendMessage(hwnd, WM_GETTEXTLENGTH);
    if (length <= 0) {
        return {};
    }
    std::u16string text(static_cast<std::size_t>(length) + 1, u'\0');
    const LResult copied =
        SendMessage(hwnd, WM_GETTEXT, text.size(), reinterpret_cast<LParam>(text.data()));
    text.resize(static_cast<std::size_t>(std::clamp<LResult>(copied, 0, length)));
    return text;
}

// Screen coordinates: a child's position is its origin within the top level plus the top level's
// position. Example: a top level at (100,50) and a child at origin (15,25), size 40x30, give
// (115,75,155,105). Unknown windows give an empty rectangle.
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

// There is no frame, so the client area is the window size at (0,0); a minimized window has an
// empty one.
Rect GetClientRect(WindowHandle hwnd) {
    std::lock_guard lock(Sys().m);
    auto rec = FindLocked(hwnd);
    if (!rec || rec->minimized) {
        return {};
    }
    return {0, 0, rec->rect.Width(), rec->rect.Height()};
}

// Uses the window rectangle, which without a frame is also where the client area starts.
Point ClientToScreen(WindowHandle hwnd, Point p) {
    const Rect r = GetWindowRect(hwnd);
    return {p.x + r.left, p.y + r.top};
}

Point ScreenToClient(WindowHandle hwnd, Point p) {
    const Rect r = GetWindowRect(hwnd);
    return {p.x - r.left, p.y - r.top};
}

// Never changes the z-order or activation; repaint false suppresses invalidation.
bool MoveWindow(WindowHandle hwnd, const Rect& rect, bool repaint) {
    return SetWindowPos(hwnd, 0, rect.left, rect.top, rect.Width(), rect.Height(),
                        SWP_NOZORDER | SWP_NOACTIVATE | (repaint ? 0u : SWP_NOREDRAW));
}

// Works in two locked steps with WM_GETMINMAXINFO sent in between, so the procedure can adjust the
// size limits while the lock is free. SWP_NOMOVE and SWP_NOSIZE keep the current position or size,
// and negative sizes become 0.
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
    // Limits apply to top-level resizes only, and a maximum below the minimum yields to the
    // minimum. Example: minTrackSize 200x100 with cx 50 gives width 200.
    if (topLevel && (flags & SWP_NOSIZE) == 0) {
        const Rect work = GetWorkArea();
        MinMaxInfo info;
        info.maxSize = {work.Width(), work.Height()};
        info.maxPosition = {work.left, work.top};
        info.minTrackSize = {0, 0};
        info.maxTrackSize = {32767, 32767};
        SendMessage(hwnd, WM_GETMINMAXINFO, 0, reinterpret_cast<LParam>(&info));
        const int w = std::clamp(target.Width(), info.minTrackSize.x,
                                 std::max(info.minTrackSize.x, info.maxTrackSize.x));
        const int h = std::clamp(target.Height(), info.minTrackSize.y,
                                 std::max(info.minTrackSize.y, info.maxTrackSize.y));
        target.right = target.left + w;
        target.bottom = target.top + h;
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
        // The window may have been destroyed during WM_GETMINMAXINFO.
        auto rec = FindLocked(hwnd);
        if (!rec) {
            return false;
        }
        const Rect old = rec->rect;
        moved = old.left != target.left || old.top != target.top;
        resized = old.Width() != target.Width() || old.Height() != target.Height();
        rec->rect = target;
        // The restore rectangle follows only in the normal state, so a maximized window keeps the
        // size it will return to.
        if (!rec->maximized && !rec->minimized) {
            rec->restoreRect = target;
        }
        if (resized) {
            ResizeSurfaceLocked(*rec);
        }
        if (topLevel && !rec->messageOnly && (flags & SWP_NOZORDER) == 0) {
            zorderChange = true;
            // Switching the topmost flag also raises the window to the front of its new group.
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
        // Activation needs a top-level window that is visible or being shown, and none of
        // SWP_NOACTIVATE, SWP_HIDEWINDOW or WS_EX_NOACTIVATE.
        activate = topLevel && !rec->messageOnly && (flags & SWP_NOACTIVATE) == 0 &&
                   (flags & SWP_HIDEWINDOW) == 0 && (rec->exStyle & WS_EX_NOACTIVATE) == 0 &&
                   ((rec->style & WS_VISIBLE) != 0 || (flags & SWP_SHOWWINDOW) != 0);
        // A moved child exposes its old area in the parent and redraws itself. A top-level window
        // redraws only on resize, since a move leaves its surface content valid.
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
        // Backend calls come after the lock is released.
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
    // Showing or hiding follows the move and size notices.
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

// Returns whether the window was visible before. Minimize, maximize and restore change state only
// for top-level windows; for children, every command except SW_HIDE just shows. When
// ForwardToOwner yields a result, it is returned as is.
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
    // The maximized rectangle is requested before taking the lock, since WM_GETMINMAXINFO runs the
    // procedure. By default it is the work area.
    if (command == SW_MAXIMIZE) {
        const Rect work = GetWorkArea();
        MinMaxInfo info;
        info.maxSize = {work.Width(), work.Height()};
        info.maxPosition = {work.left, work.top};
        info.minTrackSize = {0, 0};
        info.maxTrackSize = {32767, 32767};
        SendMessage(hwnd, WM_GETMINMAXINFO, 0, reinterpret_cast<LParam>(&info));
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
                // Minimizing keeps the rectangle and remembers whether the window was maximized.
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
                        // Example: a window maximized, then minimized, then given SW_RESTORE
                        // returns to maximized with the maximized rectangle; SW_SHOWNORMAL instead
                        // returns it to the restore rectangle. Restoring a maximized window that
                        // is not minimized always goes to the restore rectangle.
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
            // Any other command value also lands here.
            default:  // SW_SHOWNA, SW_SHOWNOACTIVATE
                rec->style |= WS_VISIBLE;
                break;
        }
        moved = old.left != rec->rect.left || old.top != rec->rect.top;
        // A rectangle change, as from maximizing, also counts as a size change.
        sizeChanged = sizeChanged || old.GetSize() != rec->rect.GetSize();
        if (sizeChanged) {
            ResizeSurfaceLocked(*rec);
        }
        const bool nowVisible = (rec->style & WS_VISIBLE) != 0;
        visibilityChanged = nowVisible != wasVisible;
        // A child's old area is invalidated in its parent, and the window's new area only if it is
        // visible now.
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
        // No WM_KILLFOCUS is sent here; focus and activation are simply cleared.
        if (!nowVisible) {
            auto q = internal::QueueLocked(rec->thread);
            if (q && q->focus != 0) {
                // Focus inside a hidden window moves out of it.
                for (WindowHandle f = q->focus; f != 0;) {
                    // The walk from the focus window up through its parents finds focus in the
                    // hidden window or in any of its descendants.
                    if (f == hwnd) {
                        q->focus = 0;
                        break;
                    }
                    auto fr = FindLocked(f);
                    f = (fr && fr->IsChild()) ? fr->parent : 0;
                }
            }
            if (q && q->active == hwnd) {
                q->active = 0;
            }
        }
        backend = NativeBackendFor(*rec);
    }
    if (visibilityChanged) {
        // wParam is 1 for every command except SW_HIDE.
        SendMessage(hwnd, WM_SHOWWINDOW, (command == SW_HIDE) ? 0 : 1, 0);
    }
    if (backend != nullptr) {
        if (sizeChanged || moved) {
            // Read after the lock is released, since GetWindowRect takes the lock itself.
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
        // Hiding an owned, visible top-level window that leaves nothing active hands activation to
        // its owner.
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

bool IsZoomed(WindowHandle hwnd) {
    std::lock_guard lock(Sys().m);
    auto rec = FindLocked(hwnd);
    return rec && rec->maximized && !rec->minimized;
}

// Returns whether the window was disabled before, and sends WM_ENABLE only on a real change.
// Disabling the capture holder ends the capture without WM_CAPTURECHANGED.
bool EnableWindow(WindowHandle hwnd, bool enable) {
    if (auto forwarded =
            internal::ForwardToOwner<bool>(hwnd, [&] { return EnableWindow(hwnd, enable); })) {
        return *forwarded;
    }
    bool wasDisabled = false;
    bool changed = false;
    {
        std::lock_guard lock(Sys().m);
        auto rec = FindLocked(hwnd);
        if (!rec) {
            return false;
        }
        wasDisabled = (rec->style & WS_DISABLED) != 0;
        // Example: a disabled window being enabled has wasDisabled true and enable true, so
        // changed is true.
        changed = wasDisabled == enable;
        rec->style = enable ? (rec->style & ~WS_DISABLED) : (rec->style | WS_DISABLED);
        if (!enable && Sys().capture == hwnd) {
            Sys().capture = 0;
        }
    }
    if (changed) {
        SendMessage(hwnd, WM_ENABLE, enable ? 1 : 0, 0);
    }
    return wasDisabled;
}

bool IsWindowEnabled(WindowHandle hwnd) {
    std::lock_guard lock(Sys().m);
    auto rec = FindLocked(hwnd);
    return rec && (rec->style & WS_DISABLED) == 0;
}

// Works on the top level of hwnd, which must belong to the calling thread, and returns the
// previous active window or 0 on failure. Activating the window that is already active sends
// nothing. Otherwise the window is raised and made foreground. The deactivation pair goes to the
// old window and the activation pair to the new one, and focus moves into the window unless it is
// already inside.
WindowHandle SetActiveWindow(WindowHandle hwnd) {
    WindowHandle previous = 0;
    Backend* backend = nullptr;
    bool focusInside = false;
    {
        std::lock_guard lock(Sys().m);
        const WindowHandle top = internal::TopLevelOfLocked(hwnd);
        auto rec = FindLocked(top);
        if (!rec || !OnOwnThread(*rec) || rec->messageOnly) {
            return 0;
        }
        hwnd = top;
        auto q = internal::CurrentQueueLocked();
        previous = q->active;
        if (previous == hwnd) {
            return previous;
        }
        q->active = hwnd;
        Sys().foreground = hwnd;
        internal::RaiseLocked(*rec);
        backend = NativeBackendFor(*rec);
        // Walks from the focused window up through its parents to check whether focus is already
        // inside.
        for (WindowHandle f = q->focus; f != 0;) {
            if (f == hwnd) {
                focusInside = true;
                break;
            }
            auto fr = FindLocked(f);
            f = (fr && fr->IsChild()) ? fr->parent : 0;
        }
    }
    if (previous != 0) {
        SendMessage(previous, WM_NCACTIVATE, 0, 0);
        SendMessage(previous, WM_ACTIVATE, 0, static_cast<LParam>(hwnd));
    }
    SendMessage(hwnd, WM_NCACTIVATE, 1, 0);
    SendMessage(hwnd, WM_ACTIVATE, 1, static_cast<LParam>(previous));
    if (!focusInside) {
        SetFocus(hwnd);
    }
    if (backend != nullptr) {
        backend->Raise(hwnd);
        internal::SyncNativeStacking();
    }
    return previous;
}

WindowHandle GetActiveWindow() {
    std::lock_guard lock(Sys().m);
    return internal::CurrentQueueLocked()->active;
}

bool SetForegroundWindow(WindowHandle hwnd) {
    if (!IsWindow(hwnd)) {
        return false;
    }
    // A window of another thread is not activated; only the foreground is recorded for it.
    if (GetWindowThreadId(hwnd) == GetCurrentThreadId()) {
        SetActiveWindow(hwnd);
    }
    std::lock_guard lock(Sys().m);
    Sys().foreground = internal::TopLevelOfLocked(hwnd);
    return true;
}

WindowHandle GetForegroundWindow() {
    std::lock_guard lock(Sys().m);
    return Sys().foreground;
}

// Passing 0 clears the focus, and a given window must belong to the calling thread. WM_KILLFOCUS
// goes to the old window with the new one in wParam, then WM_SETFOCUS with the old one. Returns
// the previous focus, or 0 on failure.
WindowHandle SetFocus(WindowHandle hwnd) {
    WindowHandle previous = 0;
    {
        std::lock_guard lock(Sys().m);
        auto q = internal::CurrentQueueLocked();
        previous = q->focus;
        if (hwnd != 0) {
            auto rec = FindLocked(hwnd);
            if (!rec || !OnOwnThread(*rec) || rec->messageOnly) {
                return 0;
            }
        }
        if (previous == hwnd) {
            return previous;
        }
        q->focus = hwnd;
    }
    if (previous != 0) {
        SendMessage(previous, WM_KILLFOCUS, hwnd, 0);
    }
    if (hwnd != 0) {
        SendMessage(hwnd, WM_SETFOCUS, previous, 0);
    }
    return previous;
}

WindowHandle GetFocus() {
    std::lock_guard lock(Sys().m);
    return internal::CurrentQueueLocked()->focus;
}

// There is one capture for the whole system, and any thread may set it. The previous holder is
// told through WM_CAPTURECHANGED.
WindowHandle SetCapture(WindowHandle hwnd) {
    WindowHandle previous = 0;
    Backend* backend = nullptr;
    {
        std::lock_guard lock(Sys().m);
        if (!FindLocked(hwnd)) {
            return 0;
        }
        previous = Sys().capture;
        Sys().capture = hwnd;
        backend = Sys().backend.get();
    }
    if (previous != 0 && previous != hwnd) {
        SendMessage(previous, WM_CAPTURECHANGED, 0, static_cast<LParam>(hwnd));
    }
    if (backend != nullptr) {
        backend->CaptureMouse(true);
    }
    return previous;
}

// Always true. The message and the backend call happen only when a window held the capture.
bool ReleaseCapture() {
    WindowHandle previous = 0;
    Backend* backend = nullptr;
    {
        std::lock_guard lock(Sys().m);
        previous = Sys().capture;
        Sys().capture = 0;
        backend = Sys().backend.get();
    }
    if (previous != 0) {
        SendMessage(previous, WM_CAPTURECHANGED, 0, 0);
        if (backend != nullptr) {
            backend->CaptureMouse(false);
        }
    }
    return true;
}

WindowHandle GetCapture() {
    std::lock_guard lock(Sys().m);
    return Sys().capture;
}

// If the cursor is not over the window now, WM_MOUSELEAVE is posted at once and tracking ends;
// otherwise trackLeave stays set.
bool TrackMouseLeave(WindowHandle hwnd) {
    bool leaveNow = false;
    {
        std::lock_guard lock(Sys().m);
        auto rec = FindLocked(hwnd);
        if (!rec) {
            return false;
        }
        rec->trackLeave = true;
        if (Sys().hover != hwnd) {
            rec->trackLeave = false;
            leaveNow = true;
        }
    }
    if (leaveNow) {
        PostMessage(hwnd, WM_MOUSELEAVE);
    }
    return true;
}

Point GetCursorPos() {
    std::lock_guard lock(Sys().m);
    return Sys().cursorPos;
}

// A null rect means the whole window. Waking the owning queue lets a waiting NextMessage find the
// WM_PAINT.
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
    if (rect == nullptr) {
        rec->update.Clear();
        return true;
    }
    // Pieces wholly inside the rectangle go; a region this small needs no
    // exact subtraction.
    Region kept;
    // Example: update pieces (0,0,10,10) and (20,0,30,10), validated with (0,0,15,15), keep only
    // the second. A piece only partly inside is kept whole.
    for (const Rect& piece : rec->update.Rects()) {
        if (piece.Intersect(*rect) != piece) {
            kept.Add(piece);
        }
    }
    rec->update = kept;
    return true;
}

// Reports the bounds of the update region, and false when it is empty.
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

// Sends WM_PAINT directly, bypassing the queue, when an update is pending and the window is
// visible.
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

// The update region is taken and cleared first, so the window counts as painted even when nothing
// can be drawn. That happens when it is hidden, has zero size, or its top level is minimized or
// has no surface; in those cases m_dc stays null.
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
    // Drawing goes into the top level's surface, offset to this window's position.
    m_dc->SetOrigin(origin);
    // A child is clipped to each of its ancestors' client areas; every
    // window to its own shape and its ancestors' shapes.
    Rect visible{0, 0, rec->rect.Width(), rec->rect.Height()};
    if (rec->region) {
        m_dc->IntersectClip(*rec->region);
    }
    Point offset;
    // offset holds each ancestor's client-area position in this window's coordinates. Example: a
    // child at (10,10) in a 50x50 parent sees the parent's area as (-10,-10,40,40).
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
    // The update region taken above is applied last, so only the invalid parts are touched.
    m_dc->IntersectClip(m_paintRegion);
}

PaintScope::~PaintScope() {
    // Nothing is presented when no device context was made.
    if (!m_dc) {
        return;
    }
    const Point origin = m_dc->Origin();
    // The device context is released before the surface is presented.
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
        // Only the bounds of the painted area go to the screen, moved into surface coordinates by
        // the window's origin.
        backend->Present(m_topLevel, *surface, m_paintRect.Offset(origin.x, origin.y));
        backend->ContentChanged(m_topLevel, false);
    }
}

// Works on layered top-level windows only. The picture is cloned and sets the window's size; an
// optional position moves it, otherwise it keeps its place. Nothing is invalidated, since layered
// windows never get WM_PAINT from the queue.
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
        rect.right = rect.left + picture.Width();
        rect.bottom = rect.top + picture.Height();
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

// Unlike UpdateLayeredWindow this does not require WS_EX_LAYERED, but children are refused.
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

// An unknown window, or a top level without a surface, gives a 0x0 bitmap. A top-level window
// yields its whole surface; a child yields the part at its origin within the top level's surface.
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
        DeviceContext dc(part);
        dc.Blit(*top->surface,
                Rect::FromSize(origin.x, origin.y, rec->rect.Width(), rec->rect.Height()), Point{});
    }
    if (rec->region) {
        ClearOutside(part, *rec->region);
    }
    return part;
}

Rect GetScreenRect() {
    Backend* backend = nullptr;
    {
        std::lock_guard lock(Sys().m);
        // The lock is held only to find or create the backend; the query runs without it.
        backend = &internal::BackendLocked();
    }
    return backend->ScreenRect();
}

Rect GetWorkArea() {
    Backend* backend = nullptr;
    {
        std::lock_guard lock(Sys().m);
        backend = &internal::BackendLocked();
    }
    return backend->WorkArea();
}

std::optional<double> GetDisplayScale() {
    Backend* backend = nullptr;
    {
        std::lock_guard lock(Sys().m);
        backend = &internal::BackendLocked();
    }
    return backend->DisplayScale();
}

namespace internal {

// Called with positions the backend reports. They are ignored while minimized, and WM_MOVE is sent
// only for a real change.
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

// A real size change resizes the surface and invalidates the whole window before WM_SIZE is sent.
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

// Only minimize and restore are tracked. Restoring keeps the maximized flag and the rectangle,
// invalidates the whole window and sends WM_SIZE.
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

// Presents the whole existing surface without asking the window to repaint.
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

}  // namespace zeph::platform
