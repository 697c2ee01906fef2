// How the objects of `richtext2` draw their text: a small interface with a
// plain back end (DrawText with the current text colour) and an
// anti-aliased one that carries opacity. Both draw single lines at a
// rectangle's top-left, unclipped by the rectangle. UI thread only.
#pragma once

#include <memory>
#include <string_view>

#include "platform/drawing/draw.h"
#include "platform/drawing/font.h"
#include "ui/notation.h"

namespace zeph::ui {

class IRichTextGraphics {
  public:
    virtual ~IRichTextGraphics() = default;
    virtual void SetFont(std::shared_ptr<const platform::Font> font) = 0;
    virtual void SetTextColor(Colorref color) = 0;
    virtual void DrawText(std::u16string_view text, const platform::Rect& rect) = 0;
};

class CRichTextGdiGraphics : public IRichTextGraphics {
  public:
    // Keeps a reference to the device context; the caller saves and
    // restores its state around the drawing.
    explicit CRichTextGdiGraphics(platform::DeviceContext& dc) : m_dc(dc) {}
    void SetFont(std::shared_ptr<const platform::Font> font) override;
    void SetTextColor(Colorref color) override;
    void DrawText(std::u16string_view text, const platform::Rect& rect) override;

  private:
    platform::DeviceContext& m_dc;
};

class CRichTextGdiPlusGraphics : public IRichTextGraphics {
  public:
    // `opacity` applies to every text (0-255).
    CRichTextGdiPlusGraphics(platform::DeviceContext& dc, std::uint8_t opacity)
        : m_dc(dc), m_opacity(opacity) {}
    void SetFont(std::shared_ptr<const platform::Font> font) override { m_font = std::move(font); }
    void SetTextColor(Colorref color) override { m_color = color; }
    void DrawText(std::u16string_view text, const platform::Rect& rect) override;

  private:
    platform::DeviceContext& m_dc;
    std::uint8_t m_opacity;
    std::shared_ptr<const platform::Font> m_font;
    Colorref m_color = 0;
};

}  // namespace zeph::ui
