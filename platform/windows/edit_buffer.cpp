// Editing of the single-line text model.
#include "platform/windows/edit_buffer.h"

#include <algorithm>

namespace zeph::platform {

namespace {

// UTF-16 surrogate halves: a high unit (0xD800 to 0xDBFF) followed by a low unit (0xDC00 to
// 0xDFFF) forms one character.
bool IsHigh(char16_t c) {
    return c >= 0xD800 && c <= 0xDBFF;
}
bool IsLow(char16_t c) {
    return c >= 0xDC00 && c <= 0xDFFF;
}
// Words break at space, tab and the ideographic space U+3000; punctuation counts as part of a
// word.
bool IsBlank(char16_t c) {
    return c == u' ' || c == u'\t' || c == 0x3000;
}

}  // namespace

// Caret and anchor go back to 0, so no stored index can point past the new text.
void EditBuffer::SetText(std::u16string_view text) {
    m_text = text;
    m_caret = 0;
    m_anchor = 0;
}

// Returns (start, end) whichever way the selection was made: anchor 5 with caret 2 gives (2, 5).
std::pair<std::size_t, std::size_t> EditBuffer::Selection() const {
    return {std::min(m_anchor, m_caret), std::max(m_anchor, m_caret)};
}

std::u16string EditBuffer::SelectedText() const {
    const auto [from, to] = Selection();
    return m_text.substr(from, to - from);
}

// Clamps the index to the text's length. An index that falls between the halves of a surrogate
// pair moves to before the pair: in "a" followed by a pair, index 2 becomes 1.
std::size_t EditBuffer::SnapToCharacter(std::size_t index) const {
    index = std::min(index, m_text.size());
    if (index > 0 && index < m_text.size() && IsHigh(m_text[index - 1]) && IsLow(m_text[index])) {
        --index;
    }
    return index;
}

// Steps one unit left, or two when that crosses a whole surrogate pair. Index 0 stays 0.
std::size_t EditBuffer::CharacterBefore(std::size_t index) const {
    if (index == 0) {
        return 0;
    }
    if (index >= 2 && IsLow(m_text[index - 1]) && IsHigh(m_text[index - 2])) {
        return index - 2;
    }
    return index - 1;
}

// Steps one unit right, or two over a surrogate pair. The end of the text stays the end.
std::size_t EditBuffer::CharacterAfter(std::size_t index) const {
    if (index >= m_text.size()) {
        return m_text.size();
    }
    if (index + 1 < m_text.size() && IsHigh(m_text[index]) && IsLow(m_text[index + 1])) {
        return index + 2;
    }
    return index + 1;
}

void EditBuffer::Select(std::size_t anchor, std::size_t caret) {
    m_anchor = SnapToCharacter(anchor);
    m_caret = SnapToCharacter(caret);
}

// Selects the run around the index: the whole run of blanks when the index is on a blank,
// otherwise the word. In "ab  cd", index 3 selects 2 to 4 and index 4 selects 4 to 6.
void EditBuffer::SelectWordAt(std::size_t index) {
    index = SnapToCharacter(index);
    std::size_t from = index;
    std::size_t to = index;
    const bool blank = index < m_text.size() && IsBlank(m_text[index]);
    while (from > 0 && IsBlank(m_text[from - 1]) == blank) {
        --from;
    }
    while (to < m_text.size() && IsBlank(m_text[to]) == blank) {
        ++to;
    }
    Select(from, to);
}

// WordLeft skips blanks and then the word before them, landing on that word's start. WordRight
// skips the rest of the word and then the blanks, landing on the next word's start. Extend::No
// collapses the selection onto the caret, while Extend::Yes keeps the anchor so the selection
// grows or shrinks.
void EditBuffer::MoveCaret(Move move, Extend extend) {
    std::size_t to = m_caret;
    switch (move) {
        case Move::Left:
            // Without Shift, Left ends a selection at its start.
            to = HasSelection() && extend == Extend::No ? Selection().first
                                                        : CharacterBefore(m_caret);
            break;
        case Move::Right:
            to = HasSelection() && extend == Extend::No ? Selection().second
                                                        : CharacterAfter(m_caret);
            break;
        case Move::WordLeft:
            while (to > 0 && IsBlank(m_text[to - 1])) {
                --to;
            }
            while (to > 0 && !IsBlank(m_text[to - 1])) {
                --to;
            }
            break;
        case Move::WordRight:
            while (to < m_text.size() && !IsBlank(m_text[to])) {
                ++to;
            }
            while (to < m_text.size() && IsBlank(m_text[to])) {
                ++to;
            }
            break;
        case Move::Home:
            to = 0;
            break;
        case Move::End:
            to = m_text.size();
            break;
    }
    m_caret = SnapToCharacter(to);
    if (extend == Extend::No) {
        m_anchor = m_caret;
    }
}

// Only the text before the first line break is inserted. The room is the limit minus the text that
// remains once the selection is removed. With limit 10, text of 8 units and 3 selected, 5 units
// fit, and a longer insertion is cut to 5 and flagged as truncated.
EditBuffer::Replaced EditBuffer::ReplaceSelection(std::u16string_view text, std::size_t limit) {
    Replaced result;
    const std::size_t lineEnd = text.find_first_of(u"\r\n");
    if (lineEnd != std::u16string_view::npos) {
        text = text.substr(0, lineEnd);
    }
    const auto [from, to] = Selection();
    const std::size_t kept = m_text.size() - (to - from);
    std::size_t room = kept < limit ? limit - kept : 0;
    if (text.size() > room) {
        result.truncated = true;
        // Half a surrogate pair is not a character.
        if (room > 0 && IsHigh(text[room - 1])) {
            --room;
        }
        text = text.substr(0, room);
    }
    m_text.replace(from, to - from, text);
    // The caret lands right after the inserted text, with no selection left.
    m_caret = from + text.size();
    m_anchor = m_caret;
    result.inserted = text.size();
    return result;
}

// Without a selection, the character before the caret is selected and the shared replace removes
// it. Passing the text's own size as the limit means a deletion is never cut short.
bool EditBuffer::DeleteBackward() {
    if (!HasSelection()) {
        if (m_caret == 0) {
            return false;
        }
        m_anchor = CharacterBefore(m_caret);
    }
    ReplaceSelection(u"", m_text.size());
    return true;
}

// Works like DeleteBackward but selects the character after the caret. Returns false at the end of
// the text.
bool EditBuffer::DeleteForward() {
    if (!HasSelection()) {
        if (m_caret >= m_text.size()) {
            return false;
        }
        m_anchor = CharacterAfter(m_caret);
    }
    ReplaceSelection(u"", m_text.size());
    return true;
}

}  // namespace zeph::platform
