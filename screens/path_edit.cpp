#include "screens/path_edit.h"

#include <algorithm>
#include <cstdlib>

#include "platform/processes/shell.h"
#include "platform/windows/cursor.h"
#include "platform/windows/input.h"
#include "platform/windows/window.h"
#include "ui/bk_font.h"

namespace zeph::screens {
namespace {

// WM_GETDLGCODE: arrows and characters stay with the edit; Tab and Enter
// still move the focus and press the default button.
constexpr platform::LResult kEditDialogCode = 0x0001 | 0x0080;
constexpr platform::Colorref kSelectionBack = platform::MakeColorref(0x2F, 0x85, 0xEE);
constexpr platform::Colorref kSelectionText = platform::MakeColorref(0xFF, 0xFF, 0xFF);
constexpr platform::Colorref kBackground = platform::MakeColorref(0xFF, 0xFF, 0xFF);
constexpr platform::Colorref kCaretColor = platform::MakeColorref(0x1F, 0x2D, 0x3D);

std::shared_ptr<const platform::Font> EditFont() {
    return ui::BkFontPool::Instance().GetFont(0, false);
}

bool CtrlDown() {
    return platform::GetKeyState(platform::VK_CONTROL) < 0;
}
bool ShiftDown() {
    return platform::GetKeyState(platform::VK_SHIFT) < 0;
}

}  // namespace

PathEdit::~PathEdit() {
    if (m_hwnd != 0 && platform::IsWindow(m_hwnd)) {
        platform::SetWindowProc(m_hwnd, &platform::DefWindowProc);
        platform::DestroyWindow(m_hwnd);
    }
}

platform::WindowHandle PathEdit::Create(platform::WindowHandle parent, int controlId,
                                        const platform::Rect& rect, std::size_t limit) {
    m_controlId = controlId;
    m_limit = limit;
    platform::WindowParams p;
    p.style = platform::WS_CHILD | platform::WS_VISIBLE | platform::WS_TABSTOP;
    p.parent = parent;
    p.controlId = controlId;
    p.rect = rect;
    p.proc = [this](platform::WindowHandle hwnd, std::uint32_t message, platform::WParam w,
                    platform::LParam l) {
        if (m_hwnd == 0) {
            m_hwnd = hwnd;
        }
        return Proc(message, w, l);
    };
    m_hwnd = platform::CreateWindow(p);
    return m_hwnd;
}

void PathEdit::SetText(std::u16string_view text) {
    m_text = std::u16string(text);
    m_caret = m_anchor = m_text.size();
    platform::SetWindowText(m_hwnd, m_text);
    ScrollCaretIntoView();
    platform::InvalidateRect(m_hwnd, nullptr);
}

std::u16string PathEdit::TextUpTo(std::size_t maxChars) const {
    return m_text.substr(0, std::min(m_text.size(), maxChars));
}

platform::LResult PathEdit::Proc(std::uint32_t message, platform::WParam wParam,
                                 platform::LParam lParam) {
    switch (message) {
        case platform::WM_PAINT:
            OnPaint();
            return 0;
        case platform::WM_ERASEBKGND:
            return 1;
        case platform::WM_GETDLGCODE:
            return kEditDialogCode;
        case platform::WM_SETFOCUS:
            m_focused = true;
            platform::InvalidateRect(m_hwnd, nullptr);
            return 0;
        case platform::WM_KILLFOCUS:
            m_focused = false;
            platform::InvalidateRect(m_hwnd, nullptr);
            return 0;
        case platform::WM_LBUTTONDOWN:
            platform::SetFocus(m_hwnd);
            OnButtonDown(platform::LoWordSigned(lParam));
            return 0;
        case platform::WM_SETCURSOR:
            platform::SetCursor(platform::CursorId::IBeam);
            return 1;
        case platform::WM_CHAR:
            OnChar(static_cast<char16_t>(wParam));
            return 0;
        case platform::WM_KEYDOWN:
            OnKeyDown(static_cast<std::uint32_t>(wParam));
            return 0;
        case platform::WM_DESTROY:
            m_hwnd = 0;
            return 0;
        default:
            return platform::DefWindowProc(m_hwnd, message, wParam, lParam);
    }
}

int PathEdit::TextWidth(std::size_t chars) const {
    const auto font = EditFont();
    if (!font || chars == 0) {
        return 0;
    }
    return font->MeasureLine(std::u16string_view(m_text).substr(0, chars)).cx;
}

std::size_t PathEdit::CharAt(int x) const {
    // The boundary nearest to x, text coordinates.
    const int target = x - kTextIndent + m_scroll;
    std::size_t best = 0;
    int bestDistance = std::abs(target);
    for (std::size_t i = 1; i <= m_text.size(); ++i) {
        const int distance = std::abs(TextWidth(i) - target);
        if (distance < bestDistance) {
            best = i;
            bestDistance = distance;
        }
    }
    return best;
}

void PathEdit::ScrollCaretIntoView() {
    if (m_hwnd == 0) {
        return;
    }
    const int visible = platform::GetClientRect(m_hwnd).Width() - 2 * kTextIndent;
    const int caretX = TextWidth(m_caret);
    if (caretX - m_scroll > visible) {
        m_scroll = caretX - visible;
    } else if (caretX < m_scroll) {
        m_scroll = caretX;
    }
    m_scroll = std::max(0, m_scroll);
}

void PathEdit::MoveCaret(std::size_t to, bool extend) {
    m_caret = std::min(to, m_text.size());
    if (!extend) {
        m_anchor = m_caret;
    }
    ScrollCaretIntoView();
    platform::InvalidateRect(m_hwnd, nullptr);
}

bool PathEdit::Replace(std::u16string_view text) {
    const std::size_t first = SelectionFirst();
    const std::size_t last = SelectionLast();
    const std::size_t kept = m_text.size() - (last - first);
    const std::size_t room = kept < m_limit ? m_limit - kept : 0;
    const std::u16string_view typed = text.substr(0, std::min(text.size(), room));
    if (first == last && typed.empty()) {
        return false;
    }
    m_text.replace(first, last - first, typed);
    MoveCaret(first + typed.size(), false);
    return true;
}

void PathEdit::Changed() {
    platform::SetWindowText(m_hwnd, m_text);
    platform::InvalidateRect(m_hwnd, nullptr);
    const platform::WindowHandle parent = platform::GetParent(m_hwnd);
    if (parent != 0) {
        platform::SendMessage(parent, platform::WM_COMMAND,
                              (static_cast<platform::WParam>(kEditChange) << 16) |
                                  static_cast<platform::WParam>(m_controlId & 0xFFFF),
                              static_cast<platform::LParam>(m_hwnd));
    }
}

void PathEdit::OnChar(char16_t c) {
    if (c == u'\b') {
        if (SelectionFirst() == SelectionLast() && m_caret > 0) {
            m_anchor = m_caret - 1;
        }
        if (SelectionFirst() != SelectionLast() && Replace(u"")) {
            Changed();
        }
        return;
    }
    // Control characters (Enter, Tab, Ctrl+letter) are no part of a path.
    if (c < 0x20 || c == 0x7F) {
        return;
    }
    if (Replace(std::u16string_view(&c, 1))) {
        Changed();
    }
}

void PathEdit::OnKeyDown(std::uint32_t key) {
    const bool extend = ShiftDown();
    switch (key) {
        case platform::VK_LEFT:
            MoveCaret(m_caret > 0 ? m_caret - 1 : 0, extend);
            break;
        case platform::VK_RIGHT:
            MoveCaret(m_caret + 1, extend);
            break;
        case platform::VK_HOME:
            MoveCaret(0, extend);
            break;
        case platform::VK_END:
            MoveCaret(m_text.size(), extend);
            break;
        case platform::VK_DELETE:
            if (SelectionFirst() == SelectionLast() && m_caret < m_text.size()) {
                m_anchor = m_caret + 1;
            }
            if (SelectionFirst() != SelectionLast() && Replace(u"")) {
                Changed();
            }
            break;
        case 'A':
            if (CtrlDown()) {
                m_anchor = 0;
                MoveCaret(m_text.size(), true);
            }
            break;
        case 'V':
            if (CtrlDown()) {
                std::u16string pasted = platform::GetClipboardText();
                std::erase_if(pasted, [](char16_t c) { return c < 0x20 || c == 0x7F; });
                if (Replace(pasted)) {
                    Changed();
                }
            }
            break;
        default:
            break;
    }
}

void PathEdit::OnButtonDown(int x) {
    MoveCaret(CharAt(x), ShiftDown());
}

void PathEdit::OnPaint() {
    platform::PaintScope paint(m_hwnd);
    platform::DeviceContext* dc = paint.Dc();
    if (dc == nullptr) {
        return;
    }
    const platform::Rect client = platform::GetClientRect(m_hwnd);
    dc->FillRect(client, kBackground);
    const auto font = EditFont();
    if (!font) {
        return;
    }
    platform::DcStateSaver saver(*dc);
    dc->IntersectClip(client);
    dc->SetFont(font);
    const int lineHeight = font->GetMetrics().height;
    const int top = (client.Height() - lineHeight) / 2;
    const int left = kTextIndent - m_scroll;
    platform::Rect line{left, top, left + TextWidth(m_text.size()) + 1, top + lineHeight};
    dc->SetTextColor(kTextColor);
    dc->DrawText(m_text, line, platform::dt::kSingleLine | platform::dt::kNoPrefix);
    if (m_focused && SelectionFirst() != SelectionLast()) {
        const platform::Rect selected{left + TextWidth(SelectionFirst()), top,
                                      left + TextWidth(SelectionLast()), top + lineHeight};
        dc->FillRect(selected, kSelectionBack);
        platform::Rect run = selected;
        dc->SetTextColor(kSelectionText);
        dc->DrawText(std::u16string_view(m_text).substr(SelectionFirst(),
                                                        SelectionLast() - SelectionFirst()),
                     run, platform::dt::kSingleLine | platform::dt::kNoPrefix);
    }
    if (m_focused) {
        const int x = left + TextWidth(m_caret);
        dc->FillRect(platform::Rect{x, top, x + 1, top + lineHeight}, kCaretColor);
    }
}

}  // namespace zeph::screens
