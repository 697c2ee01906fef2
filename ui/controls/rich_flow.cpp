// Line breaking of rich text.
#include "ui/controls/rich_flow.h"

#include <algorithm>
#include <cstdint>

#include "ui/notation.h"

namespace zeph::ui {

namespace {

// The pen never goes below this, however many lines the markup asks for.
constexpr std::int64_t kMaxPenY = std::int64_t{1} << 24;

int ClampY(std::int64_t y) {
    return static_cast<int>(std::min(y, kMaxPenY));
}

bool IsLowSurrogate(char16_t c) {
    return c >= 0xDC00 && c <= 0xDFFF;
}

// Moves a cut back so that it does not fall inside a surrogate pair.
std::size_t CharacterBoundary(std::u16string_view text, std::size_t n) {
    if (n > 0 && n < text.size() && IsLowSurrogate(text[n])) {
        --n;
    }
    return n;
}

}  // namespace

std::size_t FittingPrefix(std::u16string_view text, const platform::Font& font, int width) {
    if (text.empty() || width <= 0) {
        return 0;
    }
    auto fits = [&](std::size_t n) { return font.MeasureLine(text.substr(0, n)).cx <= width; };
    // Growing steps first, so a short line in a long text measures only
    // short prefixes; then halving between the last fit and the first miss.
    std::size_t good = 0;
    std::size_t bad = text.size() + 1;
    for (std::size_t step = 8;; step *= 2) {
        const std::size_t n = std::min(good + step, text.size());
        if (fits(n)) {
            good = n;
            if (n == text.size()) {
                return n;
            }
        } else {
            bad = n;
            break;
        }
    }
    while (bad - good > 1) {
        const std::size_t mid = good + (bad - good) / 2;
        if (fits(mid)) {
            good = mid;
        } else {
            bad = mid;
        }
    }
    return CharacterBoundary(text, good);
}

RichFlow::RichFlow(const Rect& area, int xMargin, int spacing, int lineSpacing)
    : m_left(area.left + xMargin),
      m_right(area.right - xMargin),
      m_top(area.top),
      m_spacing(std::clamp(spacing, 0, kMaxCoordinate)),
      m_lineSpacing(std::clamp(lineSpacing, 0, kMaxCoordinate)),
      m_pen{area.left + xMargin, area.top},
      m_usedRight(area.left + xMargin) {}

void RichFlow::NewLine() {
    m_pen = {m_left, ClampY(std::int64_t{m_pen.y} + m_lineSpacing)};
    m_lineUsed = false;
}

void RichFlow::Touch(int right) {
    m_usedRight = std::max(m_usedRight, right);
    m_lineUsed = true;
}

int RichFlow::UsedBottom() const {
    return m_lineUsed ? m_pen.y + m_lineSpacing : (m_pen.y > m_top ? m_pen.y : m_top);
}

void RichFlow::FlowText(std::u16string_view text, const platform::Font& font,
                        const PieceSink& piece) {
    while (!text.empty()) {
        std::size_t n = FittingPrefix(text, font, Available());
        if (n == 0) {
            if (!AtLineStart()) {
                NewLine();
                continue;
            }
            // Not even one character fits an empty line: it goes there
            // anyway, cut by the edge, so that the text always advances.
            n = CharacterBoundary(text, 1) == 0 ? std::min<std::size_t>(2, text.size()) : 1;
        }
        const std::u16string_view part = text.substr(0, n);
        const int width = font.MeasureLine(part).cx;
        piece(part, m_pen.x, m_pen.y, width);
        Touch(m_pen.x + width);
        text.remove_prefix(n);
        if (!text.empty()) {
            NewLine();
        } else {
            m_pen.x += width + m_spacing;
        }
    }
}

int RichFlow::PlaceBox(int width) {
    if (width > Available() && !AtLineStart()) {
        NewLine();
    }
    const int x = m_pen.x;
    Touch(x + width);
    m_pen.x += width + m_spacing;
    return x;
}

void RichFlow::Offset(int distance) {
    if (distance <= 0) {
        return;
    }
    const std::int64_t x = std::int64_t{m_pen.x} + std::min(distance, kMaxCoordinate);
    if (x <= m_right) {
        m_pen.x = static_cast<int>(x);
        return;
    }
    const std::int64_t lineWidth = m_right - m_left;
    if (lineWidth <= 0) {
        NewLine();
        return;
    }
    // Whole lines at once, so a huge offset costs no more than a small one.
    const std::int64_t remaining = x - m_right;
    const std::int64_t lines = 1 + remaining / lineWidth;
    m_pen = {m_left + static_cast<int>(remaining % lineWidth),
             ClampY(m_pen.y + lines * m_lineSpacing)};
    m_lineUsed = false;
}

}  // namespace zeph::ui
