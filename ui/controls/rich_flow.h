// The pen of flowing rich text: lines of a fixed height inside an area,
// text split between characters where a line ends, boxes (links, pictures)
// that move to the next line whole, and horizontal offsets that wrap.
// Pure layout: measuring goes through the font, nothing is drawn.
#pragma once

#include <functional>
#include <string_view>

#include "platform/drawing/font.h"
#include "ui/bk_window.h"

namespace zeph::ui {

class RichFlow {
  public:
    // Lines run from left + xMargin to right - xMargin, starting at top.
    RichFlow(const Rect& area, int xMargin, int spacing, int lineSpacing);

    Point Pen() const { return m_pen; }
    int LineTop() const { return m_pen.y; }
    int LineHeight() const { return m_lineSpacing; }
    bool AtLineStart() const { return m_pen.x == m_left; }
    void NewLine();

    // Lays text out in pieces that fit, calling `piece` with each piece, its
    // left edge and the top of its line. A piece ends where the line is full;
    // a line start always takes at least one character. After the last piece
    // the pen moves past it and the spacing.
    using PieceSink = std::function<void(std::u16string_view text, int x, int lineTop, int width)>;
    void FlowText(std::u16string_view text, const platform::Font& font, const PieceSink& piece);

    // A box that is never split: when it does not fit on the rest of the
    // line (and the line is not empty) it starts a new line. Returns its
    // left edge; the pen moves past it and the spacing.
    int PlaceBox(int width);

    // Moves the pen right; past the right edge it continues on the
    // following lines by the remaining distance.
    void Offset(int distance);

    // Extent of everything laid out so far: the rightmost pen position and
    // the bottom of the last line that holds something.
    int UsedRight() const { return m_usedRight; }
    int UsedBottom() const;

  private:
    int Available() const { return m_right - m_pen.x; }
    void Touch(int right);

    int m_left;
    int m_right;
    int m_top;
    int m_spacing;
    int m_lineSpacing;
    Point m_pen;
    int m_usedRight;
    bool m_lineUsed = false;
};

// The length of the longest prefix of `text` (in UTF-16 units, never
// splitting a surrogate pair) that is at most `width` pixels wide in the
// font.
std::size_t FittingPrefix(std::u16string_view text, const platform::Font& font, int width);

}  // namespace zeph::ui
