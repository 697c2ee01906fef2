// DefWindowProc: what a window procedure leaves to the system.
#include "platform/windows/cursor.h"
#include "platform/windows/window.h"
#include "platform/windows/window_internal.h"

namespace zeph::platform {

using internal::Backend;
using internal::FindLocked;
using internal::NativeBackendFor;
using internal::Sys;

namespace {

// DefWindowProc's WM_SETTEXT: the title, also the native window's.
LResult StoreTitle(WindowHandle hwnd, const char16_t* text) {
    // The text is copied before the lock is taken, and a null text stores an empty title. An
    // unknown window gives 0, otherwise 1. The native title changes only after the lock is
    // released, and only for a native window.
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

LResult CopyTitle(WindowHandle hwnd, WParam room, char16_t* out) {
    std::lock_guard lock(Sys().m);
    auto rec = FindLocked(hwnd);
    if (!rec || out == nullptr || room == 0) {
        return 0;
    }
    // Copies at most room - 1 units and always terminates. Example: title "Hello" with room 4
    // writes "Hel" plus a terminator and returns 3, the count without the terminator. Room 0
    // writes nothing.
    const std::size_t n = std::min<std::size_t>(rec->title.size(), room - 1);
    std::copy_n(rec->title.data(), n, out);
    out[n] = 0;
    return static_cast<LResult>(n);
}

LResult TitleLength(WindowHandle hwnd) {
    std::lock_guard lock(Sys().m);
    auto rec = FindLocked(hwnd);
    // Length in UTF-16 units without the terminator; 0 for an unknown window.
    return rec ? static_cast<LResult>(rec->title.size()) : 0;
}

}  // namespace

LResult DefWindowProc(WindowHandle hwnd, std::uint32_t message, WParam wParam, LParam lParam) {
    switch (message) {
        case WM_SETTEXT:
            return StoreTitle(hwnd, reinterpret_cast<const char16_t*>(lParam));
        case WM_GETTEXT:
            return CopyTitle(hwnd, wParam, reinterpret_cast<char16_t*>(lParam));
        case WM_GETTEXTLENGTH:
            return TitleLength(hwnd);
        case WM_CLOSE:
            // Closing destroys the window; a procedure that handles WM_CLOSE itself can keep the
            // window open.
            DestroyWindow(hwnd);
            return 0;
        case WM_SYSCOMMAND:
            // The low four bits are masked off to get the command. For SC_SIZE those bits carry
            // the edge, 1-8, and any other value starts no loop.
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
                    // Goes through WM_CLOSE so the window procedure still gets to answer it.
                    SendMessage(hwnd, WM_CLOSE);
                    return 0;
                default:
                    return 0;
            }
        case WM_NCHITTEST: {
            // Any point inside the window rectangle counts as client area, so this default never
            // reports a caption or edge. A procedure must return those codes itself to get a move
            // or size from WM_NCLBUTTONDOWN.
            const Rect r = GetWindowRect(hwnd);
            return r.Contains({LoWordSigned(lParam), HiWordSigned(lParam)}) ? HTCLIENT : HTNOWHERE;
        }
        case WM_SETCURSOR: {
            const WindowHandle parent = GetParent(hwnd);
            // A child first lets its parent choose the cursor; a non-zero answer from the parent
            // ends the handling here.
            if (parent != 0 && (GetWindowLong(hwnd, GWL_STYLE) & WS_CHILD) != 0 &&
                SendMessage(parent, WM_SETCURSOR, wParam, lParam) != 0) {
                return 1;
            }
            // The hit code sits in the low word of lParam and is sign-extended, so negative codes
            // stay negative.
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
            if (hit == HTCAPTION) {
                SendMessage(hwnd, WM_SYSCOMMAND, SC_MOVE | static_cast<WParam>(HTCAPTION), lParam);
            } else if (hit >= HTLEFT && hit <= HTBOTTOMRIGHT) {
                // Subtracting 9 turns the edge hit codes HTLEFT..HTBOTTOMRIGHT into the edge
                // numbers 1-8 carried in SC_SIZE's low bits.
                SendMessage(hwnd, WM_SYSCOMMAND, SC_SIZE | static_cast<WParam>(hit - 9), lParam);
            }
            return 0;
        }
        case WM_PAINT:
            // Validates the whole update region so an unhandled paint does not come back.
            ValidateRect(hwnd, nullptr);
            return 0;
        case WM_ERASEBKGND:
            // Reports the background as erased without drawing anything.
            return 1;
        default:
            return 0;
    }
}

}  // namespace zeph::platform
