// The edit control's window procedure: input, clipboard, notifications,
// scrolling and painting over an EditBuffer.
#include "platform/windows/edit_control.h"

#include <algorithm>
#include <memory>
#include <string>

#include "platform/drawing/font.h"
#include "platform/processes/shell.h"
#include "platform/windows/cursor.h"
#include "platform/windows/dialog_navigation.h"
#include "platform/windows/edit_buffer.h"
#include "platform/windows/input.h"
#include "platform/windows/timer.h"
#include "platform/windows/window_internal.h"

namespace zeph::platform::internal {

namespace {

// Default colours that Paint falls back to wherever EditColors holds kNoColor; when the parent
// answers WM_CTLCOLOREDIT, its text colour and background take precedence.
constexpr Colorref kTextColor = MakeColorref(0, 0, 0);
constexpr Colorref kBackground = MakeColorref(255, 255, 255);
constexpr Colorref kDisabledText = MakeColorref(109, 109, 109);
constexpr Colorref kHighlight = MakeColorref(0, 120, 215);
constexpr Colorref kHighlightText = MakeColorref(255, 255, 255);
// The id of the blink timer, checked in WM_TIMER so other timers on this window still reach
// DefWindowProc.
constexpr std::uintptr_t kCaretTimer = 0xCA7E;
constexpr unsigned kCaretBlinkMs = 530;

// A negative state (high bit set) marks a key that is down at the time the current message was
// sent.
bool KeyHeld(std::uint32_t key) {
    return GetKeyState(key) < 0;
}

Colorref OwnOr(Colorref own, Colorref fallback) {
    return own != kNoColor ? own : fallback;
}

// The characters of `text` the filter lets through; a surrogate pair is one
// character, kept or dropped whole.
std::u16string Filtered(std::u16string_view text, EditCharFilter filter) {
    // A valid high/low pair becomes one code point for the filter. For example, D83D DE00 gives
    // 0x10000 + (0x3D << 10) + 0x200 = 0x1F600. A lone or unpaired half is passed to the filter as
    // its own unit value.
    std::u16string kept;
    for (std::size_t i = 0; i < text.size();) {
        char32_t c = text[i];
        std::size_t units = 1;
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
            text[i + 1] <= 0xDFFF) {
            c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            units = 2;
        }
        if (filter(c)) {
            kept.append(text.substr(i, units));
        }
        i += units;
    }
    return kept;
}

// One instance per window, owned by the procedure from MakeEditProc. It is reached only through
// Proc on the window's thread.
class EditControl {
  public:
    explicit EditControl(std::u16string_view text) { m_buffer.SetText(text); }

    LResult Proc(WindowHandle hwnd, std::uint32_t message, WParam wParam, LParam lParam);

  private:
    std::uint32_t Style(WindowHandle hwnd) const {
        return static_cast<std::uint32_t>(GetWindowLong(hwnd, GWL_STYLE));
    }
    bool ReadOnly(WindowHandle hwnd) const { return (Style(hwnd) & ES_READONLY) != 0; }
    const Font& TheFont() const { return m_font ? *m_font : *DefaultFont(); }
    int LineHeight() const { return TheFont().GetMetrics().height; }

    Rect FormatRect(WindowHandle hwnd) const {
        if (m_formatRect) {
            return *m_formatRect;
        }
        const Rect client = GetClientRect(hwnd);
        return {client.left + 1, client.top, client.right - 1, client.bottom};
    }

    // Caret offsets of the text, measured again only when it changed.
    const std::vector<int>& Positions() {
        // The cache is rebuilt lazily. Every change to the text or the font must call TextChanged
        // first, or the caret, selection and hit testing would use stale offsets.
        if (!m_positionsValid) {
            m_positions = TheFont().CaretPositions(m_buffer.Text());
            m_positionsValid = true;
        }
        return m_positions;
    }
    void TextChanged() { m_positionsValid = false; }

    std::size_t IndexAt(WindowHandle hwnd, int x) {
        const auto& pos = Positions();
        // rel is the x offset within the unscrolled text. The loop picks the caret index whose
        // offset is nearest, and the strict < gives ties to the lower index. For example, offsets
        // {0, 7, 14} and rel 10 give |7-10| = 3 against |14-10| = 4, so the result is index 1.
        const int rel = x - (FormatRect(hwnd).left - m_scroll);
        std::size_t best = 0;
        for (std::size_t i = 1; i < pos.size(); ++i) {
            if (std::abs(pos[i] - rel) < std::abs(pos[best] - rel)) {
                best = i;
            }
        }
        return best;
    }

    // Keeps the caret inside the formatting rectangle, and no blank space
    // after the text while it is scrolled.
    void ScrollToCaret(WindowHandle hwnd) {
        // width - 1 leaves room for the one-pixel caret. With width 100, scroll 0 and the caret at
        // 150, scroll becomes 51, so the caret draws at x 99.
        const int width = FormatRect(hwnd).Width();
        const auto& pos = Positions();
        // For a rectangle one pixel wide or less, the caret's offset is used as the scroll
        // directly, and the tail check below is skipped.
        if (width <= 1) {
            m_scroll = std::max(0, pos[m_buffer.Caret()] - std::max(width - 1, 0));
            return;
        }
        const int caret = pos[m_buffer.Caret()];
        if (caret - m_scroll < 0) {
            m_scroll = caret;
        } else if (caret - m_scroll > width - 1) {
            m_scroll = caret - (width - 1);
        }
        const int total = pos.back();
        // If the text shrank while scrolled, scroll back so that no blank space follows it. For
        // example, total 80 with scroll 51 leaves 29 < 99, so scroll becomes max(0, 80 - 99) = 0.
        if (total - m_scroll < width - 1) {
            m_scroll = std::max(0, total - (width - 1));
        }
    }

    // Scrolling comes before invalidation so that the next paint already uses the new offset.
    void Redraw(WindowHandle hwnd) {
        ScrollToCaret(hwnd);
        InvalidateRect(hwnd, nullptr);
    }

    void Notify(WindowHandle hwnd, unsigned code) {
        // A control without a parent sends no notifications. The control's id goes in the low
        // word, the code in the high word, and the window in lParam.
        if (const WindowHandle parent = GetParent(hwnd)) {
            SendMessage(parent, WM_COMMAND,
                        MakeWParam(static_cast<unsigned>(GetDlgCtrlID(hwnd)), code),
                        static_cast<LParam>(hwnd));
        }
    }

    // After a change of the text: repainted between EN_UPDATE and EN_CHANGE.
    void Changed(WindowHandle hwnd) {
        // The cache is invalidated first so that ScrollToCaret measures the new text. UpdateWindow
        // paints synchronously, so the parent sees EN_UPDATE before the repaint and EN_CHANGE
        // after it.
        TextChanged();
        Redraw(hwnd);
        Notify(hwnd, EN_UPDATE);
        UpdateWindow(hwnd);
        Notify(hwnd, EN_CHANGE);
    }

    // Text from the user (typing, an input method, paste): the filter, the
    // limit and, without ES_AUTOHSCROLL, the control's width bound it.
    void Enter(WindowHandle hwnd, std::u16string_view text) {
        if (ReadOnly(hwnd)) {
            return;
        }
        std::u16string allowed;
        if (m_filter != nullptr) {
            // Filtering happens before the limit, so refused characters take up none of the room
            // left.
            allowed = Filtered(text, m_filter);
            if (allowed.empty()) {
                return;  // a refused character changes nothing, not even the selection
            }
            text = allowed;
        }
        // A copy of the whole buffer, caret and selection included. It is restored when the new
        // text would not fit the width without ES_AUTOHSCROLL, so such an entry leaves the control
        // exactly as it was.
        const EditBuffer before = m_buffer;
        const EditBuffer::Replaced r = m_buffer.ReplaceSelection(text, m_limit);
        bool refused = r.truncated;
        if ((Style(hwnd) & ES_AUTOHSCROLL) == 0 &&
            TheFont().MeasureLine(m_buffer.Text()).cx > FormatRect(hwnd).Width() - 1) {
            m_buffer = before;
            refused = true;
        }
        // Nothing changed (for example, the limit left no room) means no repaint and no EN_UPDATE
        // or EN_CHANGE. EN_MAXTEXT can still follow, and always comes after any change
        // notifications.
        if (m_buffer.Text() != before.Text()) {
            Changed(hwnd);
        }
        if (refused) {
            Notify(hwnd, EN_MAXTEXT);
        }
    }

    void Char(WindowHandle hwnd, char16_t ch) {
        // Backspace arrives here as a character as well as a key. DeleteBackward removes the
        // selection if there is one, else one character, and Changed runs only when something
        // went.
        if (ch == 0x08) {
            if (!ReadOnly(hwnd) && m_buffer.DeleteBackward()) {
                Changed(hwnd);
            }
            return;
        }
        if (ch < 0x20 || ch == 0x7F) {
            return;  // Enter, Esc, Tab and control codes are not text here
        }
        // An input method sends a character beyond the BMP as two halves.
        if (ch >= 0xD800 && ch <= 0xDBFF) {
            // The high half waits for its partner. A new high half replaces the pending one.
            m_pendingHigh = ch;
            return;
        }
        if (ch >= 0xDC00 && ch <= 0xDFFF) {
            // A low half with no pending high half is dropped.
            if (m_pendingHigh != 0) {
                const char16_t pair[] = {m_pendingHigh, ch};
                m_pendingHigh = 0;
                Enter(hwnd, std::u16string_view(pair, 2));
            }
            return;
        }
        // Any other character breaks a pending pair, so a high half is never joined to a later,
        // unrelated low half.
        m_pendingHigh = 0;
        Enter(hwnd, std::u16string_view(&ch, 1));
    }

    void Move(WindowHandle hwnd, EditBuffer::Move move) {
        // Shift is read at the time of the key, so Shift+arrows extend the selection from the
        // anchor.
        m_buffer.MoveCaret(move,
                           KeyHeld(VK_SHIFT) ? EditBuffer::Extend::Yes : EditBuffer::Extend::No);
        ShowCaretNow(hwnd);
    }

    void ShowCaretNow(WindowHandle hwnd) {
        // After any caret move the caret shows at once. The timer is set again, but only while
        // focused, so an unfocused control never blinks.
        m_caretOn = true;
        if (m_focused) {
            SetTimer(hwnd, kCaretTimer, kCaretBlinkMs);
        }
        Redraw(hwnd);
    }

    void KeyDown(WindowHandle hwnd, std::uint32_t key) {
        // Both modifiers are read once. The first switch handles keys whose meaning depends on
        // them, and the second handles only Ctrl letter shortcuts.
        const bool ctrl = KeyHeld(VK_CONTROL);
        const bool shift = KeyHeld(VK_SHIFT);
        using M = EditBuffer::Move;
        switch (key) {
            case VK_LEFT:
                Move(hwnd, ctrl ? M::WordLeft : M::Left);
                return;
            case VK_RIGHT:
                Move(hwnd, ctrl ? M::WordRight : M::Right);
                return;
            case VK_HOME:
                Move(hwnd, M::Home);
                return;
            case VK_END:
                Move(hwnd, M::End);
                return;
            case VK_DELETE:
                // Shift+Delete cuts, Ctrl+Insert copies and Shift+Insert pastes. They go through
                // the same messages as the Ctrl shortcuts, so the read-only and filter rules apply
                // the same way.
                if (shift) {
                    SendMessage(hwnd, WM_CUT);
                } else if (!ReadOnly(hwnd) && m_buffer.DeleteForward()) {
                    Changed(hwnd);
                }
                return;
            case VK_INSERT:
                if (ctrl) {
                    SendMessage(hwnd, WM_COPY);
                } else if (shift) {
                    SendMessage(hwnd, WM_PASTE);
                }
                return;
            default:
                break;
        }
        if (!ctrl) {
            return;
        }
        switch (key) {
            // Letter keys arrive as their upper-case virtual-key codes, whether or not Shift is
            // held.
            case 'A':
                m_buffer.SelectAll();
                ShowCaretNow(hwnd);
                return;
            case 'C':
                SendMessage(hwnd, WM_COPY);
                return;
            case 'V':
                SendMessage(hwnd, WM_PASTE);
                return;
            case 'X':
                SendMessage(hwnd, WM_CUT);
                return;
            default:
                return;
        }
    }

    void Paint(WindowHandle hwnd);

    EditBuffer m_buffer;
    std::size_t m_limit = kEditDefaultLimit;
    EditColors m_colors;
    EditCharFilter m_filter = nullptr;   // nothing: every character
    std::shared_ptr<const Font> m_font;  // nothing: the default font
    std::optional<Rect> m_formatRect;    // nothing: from the client area
    // Always at least 0. ScrollToCaret keeps it in the range where the caret is visible.
    int m_scroll = 0;                    // pixels of text left of the rectangle
    // One x offset per caret index, from 0 to Text().size(). back() is the width of the whole
    // text.
    std::vector<int> m_positions;
    bool m_positionsValid = false;
    bool m_focused = false;
    // Toggled by the blink timer. It only matters while m_focused.
    bool m_caretOn = true;
    // Set by a button press and cleared on release or loss of capture. Mouse moves change the
    // selection only while it is set.
    bool m_dragging = false;
    // A high surrogate from WM_CHAR still waiting for its low half, or 0.
    char16_t m_pendingHigh = 0;
};

void EditControl::Paint(WindowHandle hwnd) {
    PaintScope ps(hwnd);
    DeviceContext* dc = ps.Dc();
    if (dc == nullptr) {
        return;
    }
    dc->Save();
    // The control's own colours are put into the device context before asking the parent, so a
    // parent that only reads them, or answers 0, leaves them in effect.
    const Colorref ownText = OwnOr(m_colors.text, kTextColor);
    const Colorref ownBackground = OwnOr(m_colors.background, kBackground);
    dc->SetTextColor(ownText);
    dc->SetBackground(ownBackground);
    const bool custom = SendMessage(GetParent(hwnd), WM_CTLCOLOREDIT, reinterpret_cast<WParam>(dc),
                                    static_cast<LParam>(hwnd)) != 0;
    Colorref text = custom ? dc->TextColor() : ownText;
    // A parent that answered but cleared the background still gets the control's own fill.
    const Colorref background = custom ? dc->Background().value_or(ownBackground) : ownBackground;
    // The disabled grey is used only when the parent did not choose the colours.
    if (!custom && !IsWindowEnabled(hwnd)) {
        text = kDisabledText;
    }
    // The client area is filled once here, and the background is unset before any text is drawn.
    dc->SetBackground(std::nullopt);
    dc->FillRect(GetClientRect(hwnd), background);
    dc->SetFont(m_font ? m_font : DefaultFont());
    const Rect fr = FormatRect(hwnd);
    // Text and selection are clipped to the formatting rectangle. kNoClip below relies on this.
    dc->IntersectClip(fr);

    const auto& pos = Positions();
    const int x0 = fr.left - m_scroll;
    const int lineHeight = LineHeight();
    auto drawText = [&](Colorref color) {
        dc->SetTextColor(color);
        // The rectangle spans the full text width plus two pixels, starting at the scrolled
        // origin. Glyphs outside fr are cut by the clip, not by DrawText.
        Rect r{x0, fr.top, x0 + pos.back() + 2, fr.top + lineHeight};
        dc->DrawText(m_buffer.Text(), r, dt::kSingleLine | dt::kNoPrefix | dt::kNoClip);
    };
    drawText(text);

    // Without focus, the selection is drawn only with ES_NOHIDESEL.
    const bool showSelection = m_focused || (Style(hwnd) & ES_NOHIDESEL) != 0;
    if (m_buffer.HasSelection() && showSelection) {
        const auto [from, to] = m_buffer.Selection();
        // The selected text is drawn a second time inside a clip of the selection's span, over the
        // highlight, so glyph shapes line up exactly with the first pass.
        const Rect sel{x0 + pos[from], fr.top, x0 + pos[to], fr.top + lineHeight};
        dc->Save();
        dc->IntersectClip(sel);
        dc->FillRect(sel, OwnOr(m_colors.selection, kHighlight));
        drawText(OwnOr(m_colors.selectedText, kHighlightText));
        dc->Restore();
    }
    if (m_focused && m_caretOn) {
        const int x = x0 + pos[m_buffer.Caret()];
        // The caret is a one-pixel bar. Without its own colour it takes the text colour chosen
        // above, including a parent's colour or the disabled grey.
        dc->FillRect(Rect{x, fr.top, x + 1, fr.top + lineHeight}, OwnOr(m_colors.caret, text));
    }
    dc->Restore();
}

LResult EditControl::Proc(WindowHandle hwnd, std::uint32_t message, WParam wParam, LParam lParam) {
    switch (message) {
        case WM_SETTEXT: {
            // Program text: no filter, limit or read-only check applies. A null pointer empties
            // the control.
            const auto* chars = reinterpret_cast<const char16_t*>(lParam);
            m_buffer.SetText(chars != nullptr ? std::u16string_view(chars) : std::u16string_view());
            m_scroll = 0;
            TextChanged();
            // With ES_MULTILINE the text is repainted but no EN_UPDATE or EN_CHANGE is sent.
            if ((Style(hwnd) & ES_MULTILINE) != 0) {
                Redraw(hwnd);
            } else {
                Changed(hwnd);
            }
            return 1;
        }
        case WM_GETTEXT: {
            auto* out = reinterpret_cast<char16_t*>(lParam);
            // wParam is the buffer size in units, including the terminator. For example, wParam 4
            // and the text "hello" copy "hel", write 0 after it, and return 3.
            if (out == nullptr || wParam == 0) {
                return 0;
            }
            const std::size_t n = std::min<std::size_t>(m_buffer.Text().size(), wParam - 1);
            std::copy_n(m_buffer.Text().data(), n, out);
            out[n] = 0;
            return static_cast<LResult>(n);
        }
        case WM_GETTEXTLENGTH:
            return static_cast<LResult>(m_buffer.Text().size());
        case WM_SETFONT: {
            const auto* font = reinterpret_cast<const Font*>(wParam);
            // The font is kept alive through shared ownership. A non-zero lParam asks for an
            // immediate repaint.
            m_font = font != nullptr ? font->shared_from_this() : nullptr;
            TextChanged();
            if (lParam != 0) {
                Redraw(hwnd);
            }
            return 0;
        }
        case WM_GETFONT:
            return reinterpret_cast<LResult>(m_font.get());
        case EM_GETSEL: {
            const auto [from, to] = m_buffer.Selection();
            if (auto* p = reinterpret_cast<std::uint32_t*>(wParam)) {
                *p = static_cast<std::uint32_t>(from);
            }
            if (auto* p = reinterpret_cast<std::uint32_t*>(lParam)) {
                *p = static_cast<std::uint32_t>(to);
            }
            // The pointers get full 32-bit positions. The return value clamps each end to 0xFFFF
            // to fit its 16-bit word.
            return MakeLParam(static_cast<int>(std::min<std::size_t>(from, 0xFFFF)),
                              static_cast<int>(std::min<std::size_t>(to, 0xFFFF)));
        }
        case EM_SETSEL: {
            const auto start = static_cast<std::intptr_t>(wParam);
            const std::size_t end = m_buffer.Text().size();
            // A negative start removes the selection and leaves the caret where it is. A negative
            // end selects to the end of the text. Other positions are bounded and snapped by
            // Select.
            if (start < 0) {
                m_buffer.Select(m_buffer.Caret(), m_buffer.Caret());
            } else {
                m_buffer.Select(static_cast<std::size_t>(start),
                                lParam < 0 ? end : static_cast<std::size_t>(lParam));
            }
            Redraw(hwnd);
            return 0;
        }
        case EM_REPLACESEL: {
            const auto* chars = reinterpret_cast<const char16_t*>(lParam);
            // Text from the program: no filter, read-only or width check applies, only the limit.
            // Changed runs even when the text ends up the same.
            const EditBuffer::Replaced r = m_buffer.ReplaceSelection(
                chars != nullptr ? std::u16string_view(chars) : std::u16string_view(), m_limit);
            Changed(hwnd);
            if (r.truncated) {
                Notify(hwnd, EN_MAXTEXT);
            }
            return 0;
        }
        case EM_LIMITTEXT:
            // wParam 0 stands for the largest limit this control takes. The limit governs only
            // later entries; text already longer stays.
            m_limit = wParam == 0 ? 0x7FFFFFFE : static_cast<std::size_t>(wParam);
            return 0;
        case EM_GETLIMITTEXT:
            return static_cast<LResult>(m_limit);
        case EM_POSFROMCHAR: {
            // An index at or past the end returns -1. Otherwise the x coordinate is in client
            // coordinates with scrolling applied, and y is the top of the formatting rectangle.
            if (wParam >= m_buffer.Text().size()) {
                return -1;
            }
            const Rect fr = FormatRect(hwnd);
            return MakeLParam(fr.left - m_scroll + Positions()[wParam], fr.top);
        }
        case EM_SETCOLORS: {
            const auto* colors = reinterpret_cast<const EditColors*>(lParam);
            m_colors = colors != nullptr ? *colors : EditColors{};
            InvalidateRect(hwnd, nullptr);
            return 0;
        }
        case EM_SETCHARFILTER:
            // A null filter lets every character through. It applies from the next typed,
            // committed or pasted text.
            m_filter = reinterpret_cast<EditCharFilter>(lParam);
            return 0;
        case EM_GETRECT:
            if (auto* out = reinterpret_cast<Rect*>(lParam)) {
                *out = FormatRect(hwnd);
            }
            return 0;
        case EM_SETRECT:
        case EM_SETRECTNP: {
            const auto* rect = reinterpret_cast<const Rect*>(lParam);
            // A null pointer returns to the rectangle derived from the client area. Scrolling is
            // recomputed for the new width either way, and only EM_SETRECT repaints.
            m_formatRect = rect != nullptr ? std::optional<Rect>(*rect) : std::nullopt;
            ScrollToCaret(hwnd);
            if (message == EM_SETRECT) {
                InvalidateRect(hwnd, nullptr);
            }
            return 0;
        }
        case EM_SCROLLCARET:
            Redraw(hwnd);
            return 1;
        case EM_SETREADONLY: {
            const std::uint32_t style = Style(hwnd);
            // Only the ES_READONLY bit of the window style changes. ReadOnly reads the style on
            // every use, so the change takes effect at once.
            SetWindowLong(hwnd, GWL_STYLE,
                          static_cast<std::intptr_t>(wParam != 0 ? (style | ES_READONLY)
                                                                 : (style & ~ES_READONLY)));
            InvalidateRect(hwnd, nullptr);
            return 1;
        }
        case WM_COPY:
            if (m_buffer.HasSelection()) {
                SetClipboardText(m_buffer.SelectedText());
            }
            return 0;
        case WM_CUT:
        case WM_CLEAR:
            if (!m_buffer.HasSelection() || ReadOnly(hwnd)) {
                return 0;
            }
            if (message == WM_CUT) {
                SetClipboardText(m_buffer.SelectedText());
            }
            // A selection exists at this point, so DeleteBackward removes exactly the selection.
            m_buffer.DeleteBackward();
            Changed(hwnd);
            return 0;
        case WM_PASTE: {
            const std::u16string text = GetClipboardText();
            if (!text.empty()) {
                // Pasted text goes through Enter, so the read-only state, the filter, the limit
                // and the width apply as they do for typing.
                Enter(hwnd, text);
            }
            return 0;
        }
        case WM_CHAR:
            Char(hwnd, static_cast<char16_t>(wParam));
            return 0;
        case WM_KEYDOWN:
            KeyDown(hwnd, static_cast<std::uint32_t>(wParam));
            return 0;
        case WM_GETDLGCODE:
            // Arrow keys and characters are kept by the control rather than used for dialog
            // navigation.
            return static_cast<LResult>(DLGC_WANTCHARS | DLGC_HASSETSEL | DLGC_WANTARROWS);
        case WM_LBUTTONDOWN: {
            if (GetFocus() != hwnd) {
                // Capture keeps the drag going outside the window. LoWordSigned keeps a negative x
                // left of the client area, which IndexAt then maps to index 0.
                SetFocus(hwnd);
            }
            SetCapture(hwnd);
            m_dragging = true;
            const std::size_t at = IndexAt(hwnd, LoWordSigned(lParam));
            // With Shift held, the old anchor stays and the click only moves the caret end.
            m_buffer.Select((wParam & MK_SHIFT) != 0 ? m_buffer.Anchor() : at, at);
            ShowCaretNow(hwnd);
            return 0;
        }
        case WM_MOUSEMOVE:
            // The capture check also covers capture taken by another window before
            // WM_CAPTURECHANGED has arrived.
            if (m_dragging && GetCapture() == hwnd) {
                m_buffer.Select(m_buffer.Anchor(), IndexAt(hwnd, LoWordSigned(lParam)));
                ShowCaretNow(hwnd);
            }
            return 0;
        case WM_LBUTTONUP:
            if (m_dragging) {
                m_dragging = false;
                if (GetCapture() == hwnd) {
                    ReleaseCapture();
                }
            }
            return 0;
        case WM_LBUTTONDBLCLK:
            m_buffer.SelectWordAt(IndexAt(hwnd, LoWordSigned(lParam)));
            ShowCaretNow(hwnd);
            return 0;
        case WM_CAPTURECHANGED:
            m_dragging = false;
            return 0;
        case WM_SETCURSOR:
            // The low word of lParam is the hit-test code. Only the client area gets the I-beam,
            // and other areas keep the default cursor.
            if (static_cast<LResult>(
                    static_cast<std::int16_t>(LoWord(static_cast<WParam>(lParam)))) == HTCLIENT) {
                SetCursor(CursorId::IBeam);
                return 1;
            }
            return DefWindowProc(hwnd, message, wParam, lParam);
        case WM_SETFOCUS:
            m_focused = true;
            ShowCaretNow(hwnd);
            Notify(hwnd, EN_SETFOCUS);
            return 0;
        case WM_KILLFOCUS:
            m_focused = false;
            // A half surrogate pair left from before focus was lost is dropped, so it cannot join
            // text typed later.
            m_pendingHigh = 0;
            // With the timer stopped and m_focused false, the repaint draws neither the caret nor,
            // without ES_NOHIDESEL, the selection.
            KillTimer(hwnd, kCaretTimer);
            InvalidateRect(hwnd, nullptr);
            Notify(hwnd, EN_KILLFOCUS);
            return 0;
        case WM_TIMER:
            if (wParam == kCaretTimer) {
                m_caretOn = !m_caretOn;
                InvalidateRect(hwnd, nullptr);
                return 0;
            }
            return DefWindowProc(hwnd, message, wParam, lParam);
        case WM_SIZE:
        case WM_ENABLE:
            Redraw(hwnd);
            return DefWindowProc(hwnd, message, wParam, lParam);
        case WM_PAINT:
            Paint(hwnd);
            return 0;
        // Paint fills the whole client area itself, so erasing first would only add flicker.
        case WM_ERASEBKGND:
            return 1;
        default:
            return DefWindowProc(hwnd, message, wParam, lParam);
    }
}

}  // namespace

WindowProc MakeEditProc(const WindowParams& params) {
    // The window title becomes the first text. The lambda shares ownership of the control, so it
    // lives as long as any copy of the procedure.
    auto control = std::make_shared<EditControl>(params.title);
    return [control](WindowHandle hwnd, std::uint32_t message, WParam wParam, LParam lParam) {
        return control->Proc(hwnd, message, wParam, lParam);
    };
}

}  // namespace zeph::platform::internal
