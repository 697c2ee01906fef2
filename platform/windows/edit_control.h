// The single-line edit control: a child window of class "Edit" made with
// CreateWindow (WindowParams::className; the title is its first text). It
// keeps UTF-16 text with a caret and a selection (mouse, Shift+arrows,
// Home/End, Ctrl+arrows by word), Backspace and Delete, Ctrl+A/C/V/X through
// the clipboard (processes/shell.h), a limit on what the user enters, text
// typed or committed by an input method (WM_CHAR), and scrolls sideways to
// keep the caret in view. It tells its parent of changes through WM_COMMAND
// (EN_*), asks it for colours with WM_CTLCOLOREDIT (the parent sets the
// device context's text colour and background and answers non-zero; 0 keeps
// the control's own colours: EM_SETCOLORS, else black on white), and takes a
// font (WM_SETFONT), a formatting rectangle (EM_SETRECT) where the text is
// drawn and a filter of the characters the user may enter
// (EM_SETCHARFILTER). ES_MULTILINE only keeps WM_SETTEXT from notifying, as
// on Windows; the text stays one line. All on the window's thread.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/drawing/draw.h"
#include "platform/windows/message.h"

namespace zeph::platform {

inline constexpr std::u16string_view kEditClass = u"Edit";

// clang-format off
// Edit styles (window style bits).
inline constexpr std::uint32_t ES_LEFT = 0x0000;
inline constexpr std::uint32_t ES_MULTILINE = 0x0004;
inline constexpr std::uint32_t ES_AUTOHSCROLL = 0x0080;  // without it text stops at the edge
inline constexpr std::uint32_t ES_NOHIDESEL = 0x0100;    // the selection shows without focus
inline constexpr std::uint32_t ES_READONLY = 0x0800;

// Edit messages.
inline constexpr std::uint32_t EM_GETSEL = 0x00B0;       // wParam, lParam: std::uint32_t* or 0
inline constexpr std::uint32_t EM_SETSEL = 0x00B1;       // anchor, caret; -1 as caret: the end
inline constexpr std::uint32_t EM_GETRECT = 0x00B2;      // lParam: Rect*
inline constexpr std::uint32_t EM_SETRECT = 0x00B3;      // lParam: const Rect* (nullptr: default)
inline constexpr std::uint32_t EM_SETRECTNP = 0x00B4;    // the same without repainting
inline constexpr std::uint32_t EM_SCROLLCARET = 0x00B7;
inline constexpr std::uint32_t EM_REPLACESEL = 0x00C2;   // lParam: const char16_t*, 0-terminated
inline constexpr std::uint32_t EM_LIMITTEXT = 0x00C5;    // wParam: units, 0 = no practical limit
inline constexpr std::uint32_t EM_SETLIMITTEXT = EM_LIMITTEXT;
inline constexpr std::uint32_t EM_SETREADONLY = 0x00CF;  // wParam: 1 read-only, 0 editable
inline constexpr std::uint32_t EM_GETLIMITTEXT = 0x00D5;
inline constexpr std::uint32_t EM_POSFROMCHAR = 0x00D6;  // wParam: index; x, y; -1 past the end
// This layer's own, with no Windows counterpart for a plain edit.
inline constexpr std::uint32_t EM_SETCOLORS = 0x04F0;      // lParam: const EditColors*; 0: defaults
inline constexpr std::uint32_t EM_SETCHARFILTER = 0x04F1;  // lParam: EditCharFilter; 0: no filter

// Notifications (high word of WM_COMMAND's wParam; lParam is the edit).
inline constexpr unsigned EN_SETFOCUS = 0x0100;
inline constexpr unsigned EN_KILLFOCUS = 0x0200;
inline constexpr unsigned EN_CHANGE = 0x0300;  // after the text changed and was redrawn
inline constexpr unsigned EN_UPDATE = 0x0400;  // before it is redrawn
inline constexpr unsigned EN_MAXTEXT = 0x0501;  // typed or pasted text met the limit or edge
// clang-format on

// The limit of a new edit control, in UTF-16 units.
inline constexpr std::size_t kEditDefaultLimit = 30000;

// The control's own colours; kNoColor keeps the default of each (black text
// on white, the system's highlight, a caret of the text's colour). A parent
// that answers WM_CTLCOLOREDIT still decides text and background.
struct EditColors {
    Colorref text = kNoColor;
    Colorref background = kNoColor;
    Colorref selection = kNoColor;  // behind selected text
    Colorref selectedText = kNoColor;
    Colorref caret = kNoColor;
};

// Whether the user may enter a character (a whole code point). Typed,
// committed and pasted text loses the characters it refuses; text the
// program sets is not filtered.
using EditCharFilter = bool (*)(char32_t);

}  // namespace zeph::platform
