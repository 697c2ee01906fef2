// The install-path edit: a one-line text box as a real child window of the
// main window (the `realwnd` element 106 places it). It draws its text in
// the engine's default font, grey on white, 7 pixels in and centred
// vertically, scrolls sideways to keep the caret in view, lets the user
// type no more than `limit` characters (a text the program sets may be
// longer), and tells its parent about every change the user makes with
// WM_COMMAND (EN_CHANGE, its control id). Ctrl+A selects everything. UI
// thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/drawing/draw.h"
#include "platform/windows/message.h"

namespace zeph::screens {

// The notification code of a changed text (high word of wParam).
inline constexpr unsigned kEditChange = 0x0300;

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

    const std::u16string& Text() const { return m_text; }
    // Replaces the text, whatever its length, without telling the parent;
    // the caret goes to its end.
    void SetText(std::u16string_view text);
    // The text, at most `maxChars` characters of it (a caller's buffer).
    std::u16string TextUpTo(std::size_t maxChars) const;

    std::size_t Caret() const { return m_caret; }
    // The selected characters [first, last).
    std::size_t SelectionFirst() const { return m_anchor < m_caret ? m_anchor : m_caret; }
    std::size_t SelectionLast() const { return m_anchor < m_caret ? m_caret : m_anchor; }
    // How far the text is scrolled to the left, in pixels.
    int ScrollX() const { return m_scroll; }

    static constexpr platform::Colorref kTextColor = platform::MakeColorref(173, 173, 173);
    static constexpr int kTextIndent = 7;

  private:
    platform::LResult Proc(std::uint32_t message, platform::WParam wParam, platform::LParam lParam);
    void OnPaint();
    void OnChar(char16_t c);
    void OnKeyDown(std::uint32_t key);
    void OnButtonDown(int x);
    // Inserts in place of the selection, within the limit; true when the
    // text changed.
    bool Replace(std::u16string_view text);
    void MoveCaret(std::size_t to, bool extend);
    void ScrollCaretIntoView();
    int TextWidth(std::size_t chars) const;
    std::size_t CharAt(int x) const;
    void Changed();

    platform::WindowHandle m_hwnd = 0;
    int m_controlId = 0;
    std::size_t m_limit = 0;
    std::u16string m_text;
    std::size_t m_caret = 0;
    std::size_t m_anchor = 0;
    int m_scroll = 0;
    bool m_focused = false;
};

}  // namespace zeph::screens
