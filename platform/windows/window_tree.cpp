// The window table as a tree: creation and destruction, parents, owners
// and children, ids, styles, class names and window text.
#include <cstdio>

#include "platform/windows/window.h"
#include "platform/windows/window_internal.h"

namespace zeph::platform {

using internal::Backend;
using internal::FindLocked;
using internal::MoveNotice;
using internal::OnOwnThread;
using internal::SizeNotice;
using internal::Sys;
using internal::System;
using internal::WindowRecord;

namespace internal {

// Callers hold Sys().m, as every caller in this file does. Handle 0 never names a window. The
// shared_ptr keeps the record alive for the caller even if it is erased from the table later.
std::shared_ptr<WindowRecord> FindLocked(WindowHandle hwnd) {
    if (hwnd == 0) {
        return nullptr;
    }
    auto it = Sys().windows.find(hwnd);
    return it == Sys().windows.end() ? nullptr : it->second;
}

// Follows only parent links of child windows, never owner links, and stops at the first record
// that is not a child. It returns 0 when the handle is unknown or a parent along the way is
// missing.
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

// A child's rect is relative to its parent, so the offsets of each child level are added up. For
// example, a child at (10,5) inside a child at (20,30) of a top-level gives (30,35). A top-level
// window gives (0,0). If a parent is missing, the sum so far is returned.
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

// Visible only if the window and every ancestor up to and including its top-level carry
// WS_VISIBLE. A broken parent chain counts as hidden.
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

// Walks up parent links from hwnd, so hwnd itself counts as a match. Owners are not followed. The
// walk ends at a top-level window, an unknown handle, or 0.
bool IsSelfOrDescendantLocked(WindowHandle hwnd, WindowHandle ancestor) {
    for (WindowHandle h = hwnd; h != 0;) {
        if (h == ancestor) {
            return true;
        }
        auto rec = FindLocked(h);
        h = (rec && rec->IsChild()) ? rec->parent : 0;
    }
    return false;
}

// A record belongs to the thread that created it.
bool OnOwnThread(const WindowRecord& rec) {
    return rec.thread == GetCurrentThreadId();
}

}  // namespace internal

namespace {

// Pre-order: each window comes before its children. DestroyWindow relies on this to send
// WM_DESTROY top-down and WM_NCDESTROY bottom-up.
void CollectSubtreeLocked(WindowHandle hwnd, std::vector<WindowHandle>& out) {
    out.push_back(hwnd);
    if (auto rec = FindLocked(hwnd)) {
        for (WindowHandle c : rec->children) {
            CollectSubtreeLocked(c, out);
        }
    }
}

}  // namespace

WindowHandle CreateWindow(const WindowParams& params) {
    // A message-only window takes HWND_MESSAGE as its parent and is never treated as a child, even
    // with WS_CHILD.
    const bool messageOnly = params.parent == HWND_MESSAGE;
    const bool child = (params.style & WS_CHILD) != 0 && !messageOnly;
    // Top-level windows are created on the UI thread when one is set. The recursive call there
    // passes this test and returns what it stored in made.
    if ((params.style & WS_CHILD) == 0 && !messageOnly) {
        const ThreadId ui = internal::UiThread();
        if (ui != 0 && ui != GetCurrentThreadId()) {
            WindowHandle made = 0;
            internal::CallOnThread(ui, [&] { made = CreateWindow(params); });
            return made;
        }
    }
    WindowProc proc = params.proc;
    // A class name selects a built-in class procedure, which replaces params.proc. An unknown
    // class fails with 0.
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
            // A child needs an existing parent that belongs to the calling thread. This keeps a
            // whole subtree on one thread.
            if (!parent || !OnOwnThread(*parent)) {
                return 0;
            }
        } else if (!messageOnly) {
            backend = &internal::BackendLocked();
            if (backend->Kind() == BackendKind::Sdl && s.eventThread != GetCurrentThreadId()) {
                std::fprintf(stderr,
                             "zeph: top-level windows live on the UI thread of the SDL backend\n");
                return 0;
            }
            // For a top-level window a nonzero parent is its owner, and it must exist.
            if (params.parent != 0 && !FindLocked(params.parent)) {
                return 0;
            }
        }
        rec->handle = s.nextHandle++;
        rec->thread = GetCurrentThreadId();
        internal::CurrentQueueLocked();
        rec->proc = std::move(proc);
        rec->className = params.className;
        rec->title = params.title;
        // WS_VISIBLE is dropped so the window starts hidden; ShowWindow below sets it.
        // Message-only windows also lose WS_CHILD.
        rec->style = params.style & ~(WS_VISIBLE | (messageOnly ? WS_CHILD : 0u));
        rec->exStyle = params.exStyle;
        rec->messageOnly = messageOnly;
        rec->classStyle = params.classStyle;
        rec->rect = params.rect;
        // An inverted rect collapses to zero size. For example, left 10, right 5 becomes right 10.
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
            // Appending keeps children in creation order, which is the order GetChildren and
            // GetDlgItem see.
            FindLocked(params.parent)->children.push_back(rec->handle);
        } else if (!messageOnly) {
            rec->owner = params.parent;
        }
        s.windows[rec->handle] = rec;
        if (!child && !messageOnly) {
            // Only ordinary top-level windows join the z-order. Message-only windows and children
            // do not.
            internal::RaiseLocked(*rec);
            ResizeSurfaceLocked(*rec);
        }
    }
    const WindowHandle hwnd = rec->handle;
    if (backend != nullptr) {
        const bool ok =
            backend->CreateNative(hwnd, rec->title, rec->rect, params.style, params.exStyle);
        std::lock_guard lock(s.m);
        rec->native = ok;
        // When the native window fails, the record and its z-order entry are rolled back, and no
        // message is ever sent.
        if (!ok) {
            std::erase(s.zorder, hwnd);
            s.windows.erase(hwnd);
            return 0;
        }
    }
    if (!child && !messageOnly) {
        internal::SyncNativeStacking();
    }
    // IsWindow and DestroyWindow take s.m themselves, which is why these calls come after the lock
    // is released. A WM_CREATE result of -1 destroys the window and fails creation.
    if (SendMessage(hwnd, WM_CREATE, 0, reinterpret_cast<LParam>(params.createParam)) == -1) {
        DestroyWindow(hwnd);
        return 0;
    }
    SendSizeAndMove(hwnd, MoveNotice::Send, SizeNotice::Send);
    // The WM_CREATE and WM_SIZE handlers may already have destroyed the window, so it is checked
    // again here. WS_EX_NOACTIVATE shows the window without activating it.
    if ((params.style & WS_VISIBLE) != 0 && !messageOnly && IsWindow(hwnd)) {
        ShowWindow(hwnd, (params.exStyle & WS_EX_NOACTIVATE) ? SW_SHOWNA : SW_SHOW);
    }
    return IsWindow(hwnd) ? hwnd : 0;
}

bool DestroyWindow(WindowHandle hwnd) {
    // When ForwardToOwner yields a value, that value is the result and nothing else happens here.
    if (auto forwarded =
            internal::ForwardToOwner<bool>(hwnd, [&] { return DestroyWindow(hwnd); })) {
        return *forwarded;
    }
    System& s = Sys();
    std::vector<WindowHandle> owned;
    {
        std::lock_guard lock(s.m);
        auto rec = FindLocked(hwnd);
        // Only the window's own thread may destroy it. An unknown handle gives false.
        if (!rec || !OnOwnThread(*rec)) {
            return false;
        }
        // A repeated call during destruction, for example from a WM_DESTROY handler, reports
        // success without doing the work twice.
        if (rec->destroying) {
            return true;
        }
        rec->destroying = true;
        for (const auto& [h, other] : s.windows) {
            if (!other->IsChild() && other->owner == hwnd) {
                owned.push_back(h);
            }
        }
    }
    // Owned top-level windows go first, outside the lock, because DestroyWindow locks s.m itself.
    for (WindowHandle h : owned) {
        DestroyWindow(h);
    }
    std::vector<WindowHandle> subtree;
    {
        std::lock_guard lock(s.m);
        CollectSubtreeLocked(hwnd, subtree);
        auto rec = FindLocked(hwnd);
        // A visible child leaves a hole, so its area in the parent is invalidated for repaint.
        if (rec && rec->IsChild() && (rec->style & WS_VISIBLE) != 0) {
            if (auto parent = FindLocked(rec->parent)) {
                internal::InvalidateLocked(*parent, rec->rect);
            }
        }
    }
    for (WindowHandle h : subtree) {
        SendMessage(h, WM_DESTROY);
    }
    // WM_NCDESTROY goes in reverse pre-order, so children get it before their parent.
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
    // The backend is told about the change while the records still exist.
    if (native && backend != nullptr) {
        backend->ContentChanged(hwnd, true);
    }
    {
        std::lock_guard lock(s.m);
        // Every window in the subtree was created on this thread, so this queue holds their focus
        // and activation.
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
    // The owner is activated only if the destroyed subtree held activation.
    if (!wasActive) {
        activateNext = 0;
    }
    if (native && backend != nullptr) {
        backend->DestroyNative(hwnd);
    }
    if (activateNext != 0 && IsWindow(activateNext)) {
        SetActiveWindow(activateNext);
    }
    return true;
}

bool IsWindow(WindowHandle hwnd) {
    std::lock_guard lock(Sys().m);
    auto rec = FindLocked(hwnd);
    return rec != nullptr;
}

ThreadId GetWindowThreadId(WindowHandle hwnd) {
    std::lock_guard lock(Sys().m);
    auto rec = FindLocked(hwnd);
    return rec ? rec->thread : 0;
}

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
    // A child reports its parent; a top-level window reports its owner.
    return rec->IsChild() ? rec->parent : rec->owner;
}

WindowHandle GetAncestorTopLevel(WindowHandle hwnd) {
    std::lock_guard lock(Sys().m);
    return internal::TopLevelOfLocked(hwnd);
}

std::vector<WindowHandle> GetTopLevelWindows() {
    std::lock_guard lock(Sys().m);
    // A copy, so callers may iterate without the lock. It holds only top-level windows that are
    // neither children nor message-only.
    return Sys().zorder;
}

std::vector<WindowHandle> GetChildren(WindowHandle hwnd) {
    std::lock_guard lock(Sys().m);
    auto rec = FindLocked(hwnd);
    return rec ? rec->children : std::vector<WindowHandle>{};
}

WindowHandle GetDlgItem(WindowHandle parent, int controlId) {
    std::lock_guard lock(Sys().m);
    auto rec = FindLocked(parent);
    if (!rec) {
        return 0;
    }
    // Searches direct children only, in creation order, and returns the first match.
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

std::intptr_t GetWindowLong(WindowHandle hwnd, int index) {
    std::lock_guard lock(Sys().m);
    auto rec = FindLocked(hwnd);
    if (!rec) {
        return 0;
    }
    switch (index) {
        case GWL_STYLE: {
            std::uint32_t style = rec->style;
            // WS_MINIMIZE and WS_MAXIMIZE are never stored in style. They come from the minimized
            // and maximized state.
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

std::intptr_t SetWindowLong(WindowHandle hwnd, int index, std::intptr_t value) {
    // The old value is read through GetWindowLong first, so for GWL_STYLE it includes the state
    // bits. An unknown index returns 0 both here and below.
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
                // A change of WS_VISIBLE is not written here. It is applied after the lock through
                // ShowWindow, and SW_SHOWNA shows without activating.
                visibilityChange = ((style ^ rec->style) & WS_VISIBLE) != 0;
                // Visibility and the child bit change only through their calls.
                rec->style = (style & ~(WS_VISIBLE | WS_CHILD | WS_MINIMIZE | WS_MAXIMIZE)) |
                             (rec->style & (WS_VISIBLE | WS_CHILD));
                // Leaving out WS_MAXIMIZE clears the maximized state, but including it never sets
                // it. The minimized state is untouched.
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
    // The view may not be terminated, so it is copied into a string whose c_str() is. The result
    // is the handler's, read as nonzero for success.
    const std::u16string terminated(text);
    return SendMessage(hwnd, WM_SETTEXT, 0, reinterpret_cast<LParam>(terminated.c_str())) != 0;
}

std::u16string GetWindowText(WindowHandle hwnd) {
    const LResult length = SendMessage(hwnd, WM_GETTEXTLENGTH);
    if (length <= 0) {
        return {};
    }
    // One extra unit leaves room for the terminator the handler writes.
    std::u16string text(static_cast<std::size_t>(length) + 1, u'\0');
    const LResult copied =
        SendMessage(hwnd, WM_GETTEXT, text.size(), reinterpret_cast<LParam>(text.data()));
    // The copy count is trusted only within 0..length. For example, length 5 with a reported 7
    // keeps 5, and a negative count keeps 0.
    text.resize(static_cast<std::size_t>(std::clamp<LResult>(copied, 0, length)));
    return text;
}

}  // namespace zeph::platform
