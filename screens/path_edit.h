// The install-path edit: the platform's edit control as a real child window
// of the main window (the `realwnd` element 106 places it), in the engine's
// default font, grey on white, its text 7 pixels in and centred vertically.
// The user may enter no more than `limit` characters (a text the program
// sets may be longer) and no control characters, pasted ones included. The
// parent hears of every change the user makes with WM_COMMAND (EN_CHANGE,
// its control id) and of none the program makes. UI thread only.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>

#include "platform/drawing/draw.h"
#include "platform/windows/edit_control.h"

namespace zeph::screens {

// The notification code of a changed text (high word of wParam).
inline constexpr unsigned kEditChange = platform::EN_CHANGE;

class PathEdit {
  public:
    PathEdit() = default;
    ~PathEdit();
    PathEdit(const PathEdit&) = delete;
    PathEdit& operator=(const PathEdit&) = delete;

    // Creates the window as a visible child of `parent`; 0 on failure.
    platform::WindowHandle Create(platform::WindowHandle parent, int controlId,
                                  const platform::Rect& rect, std::size_t limit);
    platform::WindowHandle Hwnd() const { return m_hwnd; }

    std::u16string Text() const;
    // Replaces the text, whatever its length, without telling the parent;
    // the caret goes to its end.
    void SetText(std::u16string_view text);
    // The text, at most `maxChars` characters of it (a caller's buffer).
    std::u16string TextUpTo(std::size_t maxChars) const;

    // The selected characters [first, last).
    std::size_t SelectionFirst() const { return Selection().first; }
    std::size_t SelectionLast() const { return Selection().second; }
    // How far the text is scrolled to the left, in pixels.
    int ScrollX() const;

    static constexpr platform::EditColors kColors = {
        .text = platform::MakeColorref(173, 173, 173),
        .background = platform::MakeColorref(0xFF, 0xFF, 0xFF),
        .selection = platform::MakeColorref(0x2F, 0x85, 0xEE),
        .selectedText = platform::MakeColorref(0xFF, 0xFF, 0xFF),
        .caret = platform::MakeColorref(0x1F, 0x2D, 0x3D),
    };
    static constexpr int kTextIndent = 7;

  private:
    std::pair<std::size_t, std::size_t> Selection() const;

    platform::WindowHandle m_hwnd = 0;
};

}  // namespace zeph::screens
