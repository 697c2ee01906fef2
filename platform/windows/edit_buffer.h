// The text of a single-line edit control with its caret and selection, apart
// from any window: editing by UTF-16 units that never splits a surrogate
// pair, a character limit for what the user enters, and caret moves by
// character, word and line end. One thread at a time.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>

namespace zeph::platform {

class EditBuffer {
  public:
    enum class Move { Left, Right, WordLeft, WordRight, Home, End };
    enum class Extend { No, Yes };  // move the caret only, or stretch the selection

    const std::u16string& Text() const { return m_text; }
    // Replaces everything; the caret goes to the start, nothing selected.
    void SetText(std::u16string_view text);

    // The selection runs from the anchor to the caret (either way round).
    std::size_t Caret() const { return m_caret; }
    std::size_t Anchor() const { return m_anchor; }
    std::pair<std::size_t, std::size_t> Selection() const;  // ordered
    bool HasSelection() const { return m_caret != m_anchor; }
    std::u16string SelectedText() const;
    // Positions past the end go to the end; one inside a pair to its start.
    void Select(std::size_t anchor, std::size_t caret);
    void SelectAll() { Select(0, m_text.size()); }
    // The run of non-blank characters at the position (a double click).
    void SelectWordAt(std::size_t index);
    void MoveCaret(Move move, Extend extend);

    struct Replaced {
        std::size_t inserted = 0;  // UTF-16 units
        bool truncated = false;    // the limit cut the text
    };
    // Replaces the selection with as much of `text` as the limit leaves room
    // for (text already longer than the limit stays; nothing is removed to
    // make room), cut before a line break: the control holds one line.
    Replaced ReplaceSelection(std::u16string_view text, std::size_t limit);
    // Backspace and Delete: the selection, else the character before or
    // after the caret. False when nothing changed.
    bool DeleteBackward();
    bool DeleteForward();

  private:
    std::size_t SnapToCharacter(std::size_t index) const;
    std::size_t CharacterBefore(std::size_t index) const;
    std::size_t CharacterAfter(std::size_t index) const;

    std::u16string m_text;
    std::size_t m_caret = 0;
    std::size_t m_anchor = 0;
};

}  // namespace zeph::platform
