// Shapes: a rectangle with rounded corners (`rundrect`), its anti-aliased
// outline (`rundrectpath`), a linear gradient (`lineargradient`) and text
// with a drawn shadow (`shadowtext`). UI thread only.
#pragma once

#include "ui/bk_window.h"

namespace zeph::ui {

// `rundrect`: the background colour (the element's, else its class's; the
// class's hover background while hovered) filled with corners rounded to
// ellipses `rndwidht` x `rndheight`; with `border` a rounded black outline.
// A class skin is drawn as for any element instead.
class CBkRoundRect : public CBkWindow {
  public:
    CBkRoundRect() : CBkWindow("rundrect") {}
    AttrResult SetAttribute(std::string_view name, std::string_view value, bool loading) override;
    void DrawBackground(platform::DeviceContext& dc) override;

  protected:
    explicit CBkRoundRect(const char* tag) : CBkWindow(tag) {}
    void FillRounded(platform::DeviceContext& dc);
    double RadiusX() const { return m_rndWidth / 2.0; }
    double RadiusY() const { return m_rndHeight / 2.0; }

  private:
    int m_rndWidth = 0;
    int m_rndHeight = 0;
};

// `rundrectpath`: an anti-aliased rounded outline of `linesize` pixels
// (default 1) in `crline` with opacity `crlinealpha` (default 255), inside
// the element; with `bdrawbg` the rounded background is filled first.
class CBkRoundRectPath : public CBkRoundRect {
  public:
    CBkRoundRectPath() : CBkRoundRect("rundrectpath") {}
    AttrResult SetAttribute(std::string_view name, std::string_view value, bool loading) override;
    void DrawBackground(platform::DeviceContext& dc) override;

  private:
    int m_drawBg = 0;
    Colorref m_crLine = kNoColor;
    int m_lineAlpha = 255;
    int m_lineSize = 1;
};

// `lineargradient`: from `startcolor` to `stopcolor` along a line at
// `angle` degrees (0 left to right, 90 top to bottom) through the centre,
// spanning the element; `alpha` (default 255) is its opacity.
class LinearGradientCtrl : public CBkWindow {
  public:
    LinearGradientCtrl() : CBkWindow("lineargradient") {}
    AttrResult SetAttribute(std::string_view name, std::string_view value, bool loading) override;
    void OnPaint(platform::DeviceContext& dc) override;

  private:
    Colorref m_start = kNoColor;
    Colorref m_stop = kNoColor;
    int m_alphaOwn = 255;
    int m_angle = 0;
};

// `shadowtext`: the text drawn over a copy of itself in `crshaow` (default
// black) with opacity `crshadowalpha` (default 128), moved right and down
// by `normalshadow` pixels (default 1), or by `hovershadow` while hovered
// (default: as normal).
class CBKShadowText : public CBkWindow {
  public:
    CBKShadowText() : CBkWindow("shadowtext") {}
    AttrResult SetAttribute(std::string_view name, std::string_view value, bool loading) override;
    void OnPaint(platform::DeviceContext& dc) override;
    bool NeedsRedrawOnStateChange(std::uint32_t oldState) const override;
    int ShadowOffset() const;

  private:
    int m_normalShadow = 1;
    int m_hoverShadow = -1;
    int m_shadowAlpha = 128;
    Colorref m_crShadow = 0;
};

}  // namespace zeph::ui
