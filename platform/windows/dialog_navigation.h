// Keyboard navigation between the real child windows of a dialog or host
// window: Tab and Shift+Tab move the focus along the tab stops. Called from
// the thread that owns the windows, inside its message loop.
#pragma once

#include "platform/windows/message.h"

namespace zeph::platform {

// clang-format off
// WM_GETDLGCODE answers: what a window wants to handle itself.
inline constexpr LResult DLGC_WANTARROWS = 0x0001;
inline constexpr LResult DLGC_WANTTAB = 0x0002;
inline constexpr LResult DLGC_WANTALLKEYS = 0x0004;
inline constexpr LResult DLGC_HASSETSEL = 0x0008;  // takes EM_SETSEL (select all on arrival)
inline constexpr LResult DLGC_WANTCHARS = 0x0080;
// clang-format on

enum class TabDirection { Forward, Backward };

// The tab stop after (or before) `from` among the dialog's descendants:
// visible, enabled windows with WS_TABSTOP, in creation order, looking into
// children that have WS_EX_CONTROLPARENT; it wraps around. With `from` 0 (or
// not a tab stop of the dialog) the first (or last) one. 0 when there is none.
WindowHandle GetNextDlgTabItem(WindowHandle dialog, WindowHandle from, TabDirection direction);

// Takes Tab and Shift+Tab (the WM_KEYDOWN, and a WM_CHAR tab) when the focus
// is inside `dialog` and the focused window does not want Tab itself
// (WM_GETDLGCODE without DLGC_WANTTAB or DLGC_WANTALLKEYS): the focus moves
// to the next or previous tab stop, and one that has DLGC_HASSETSEL (an edit
// control) gets all its text selected. True when the message was taken;
// every other message is left to the caller to translate and dispatch.
bool IsDialogMessage(WindowHandle dialog, const Message& msg);

}  // namespace zeph::platform
