// The install-path edit over the platform's edit control.
#include "screens/path_edit.h"

#include <algorithm>

#include "platform/drawing/font.h"
#include "platform/windows/window.h"
#include "ui/bk_font.h"

namespace zeph::screens {
namespace {

// Enter, Tab and Ctrl+letter codes are no part of a path, and neither are
// the line breaks of a pasted text.
bool PathCharacter(char32_t c) {
    // Rejects C0 controls (below 0x20) and DEL; everything else, non-ASCII included, passes. For
    // example, 0x09 (Tab) and 0x0D (CR) are refused, while 0x20 (space) is accepted.
    return c >= 0x20 && c != 0x7F;
}

}  // namespace

// Destroys the window only while it still exists; if the parent already destroyed it as a child,
// IsWindow fails and nothing is done.
PathEdit::~PathEdit() {
    if (m_hwnd != 0 && platform::IsWindow(m_hwnd)) {
        platform::DestroyWindow(m_hwnd);
    }
}

platform::WindowHandle PathEdit::Create(platform::WindowHandle parent, int controlId,
                                        const platform::Rect& rect, std::size_t limit) {
    platform::WindowParams p;
    p.className = platform::kEditClass;
    // Multi-line only keeps the program's own texts from notifying; the
    // text stays on one line.
    p.style = platform::WS_CHILD | platform::WS_VISIBLE | platform::WS_TABSTOP |
              platform::ES_MULTILINE | platform::ES_AUTOHSCROLL;
    p.parent = parent;
    p.controlId = controlId;
    p.rect = rect;
    m_hwnd = platform::CreateWindow(p);
    if (m_hwnd == 0) {
        return 0;
    }
    // The pool's font is handed to the control when there is one. Otherwise the control keeps its
    // own font, and the default font serves only to measure the line height.
    std::shared_ptr<const platform::Font> font = ui::BkFontPool::Instance().GetFont(0, false);
    if (font) {
        platform::SendMessage(m_hwnd, platform::WM_SETFONT,
                              reinterpret_cast<platform::WParam>(font.get()), 0);
    } else {
        font = platform::DefaultFont();
    }
    const platform::Rect client = platform::GetClientRect(m_hwnd);
    const int lineHeight = font->GetMetrics().height;
    // Centres one line vertically: a client height of 30 with a line height of 16 gives top 7 and
    // a format rect from 7 to 23.
    const int top = (client.Height() - lineHeight) / 2;
    const platform::Rect format{client.left + kTextIndent, top, client.right - kTextIndent,
                                top + lineHeight};
    // The NP variant sets the format rect without redrawing the control.
    platform::SendMessage(m_hwnd, platform::EM_SETRECTNP, 0,
                          reinterpret_cast<platform::LParam>(&format));
    platform::SendMessage(m_hwnd, platform::EM_SETCOLORS, 0,
                          reinterpret_cast<platform::LParam>(&kColors));
    platform::SendMessage(m_hwnd, platform::EM_LIMITTEXT, limit);
    // The filter function is passed by address, so it must outlive the control; as a
    // namespace-scope function it always does.
    platform::SendMessage(m_hwnd, platform::EM_SETCHARFILTER, 0,
                          reinterpret_cast<platform::LParam>(&PathCharacter));
    return m_hwnd;
}

std::u16string PathEdit::Text() const {
    return platform::GetWindowText(m_hwnd);
}

void PathEdit::SetText(std::u16string_view text) {
    platform::SetWindowText(m_hwnd, text);
    // An empty selection at the text's end puts the caret after the last character; the position
    // counts UTF-16 units.
    platform::SendMessage(m_hwnd, platform::EM_SETSEL, text.size(),
                          static_cast<platform::LParam>(text.size()));
}

// Cuts at maxChars UTF-16 units: a 300-unit text with maxChars 260 returns its first 260 units.
std::u16string PathEdit::TextUpTo(std::size_t maxChars) const {
    std::u16string text = Text();
    text.resize(std::min(text.size(), maxChars));
    return text;
}

std::pair<std::size_t, std::size_t> PathEdit::Selection() const {
    std::uint32_t first = 0;
    // EM_GETSEL writes the start and end positions through these two pointers.
    std::uint32_t last = 0;
    platform::SendMessage(m_hwnd, platform::EM_GETSEL, reinterpret_cast<platform::WParam>(&first),
                          reinterpret_cast<platform::LParam>(&last));
    return {first, last};
}

int PathEdit::ScrollX() const {
    // For character 0, the low word holds its client x coordinate, which turns negative once the
    // text scrolls left; -1 means there is no text.
    const platform::LResult start = platform::SendMessage(m_hwnd, platform::EM_POSFROMCHAR, 0);
    if (start == -1) {
        return 0;  // no text to scroll
    }
    platform::Rect format;
    platform::SendMessage(m_hwnd, platform::EM_GETRECT, 0,
                          reinterpret_cast<platform::LParam>(&format));
    // Example: a format rect left of 7 with character 0 at -33 gives 40 pixels scrolled.
    return format.left - platform::LoWordSigned(start);
}

}  // namespace zeph::screens
