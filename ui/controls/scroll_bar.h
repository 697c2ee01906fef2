// Vertical scroll bars drawn from colours (`scrollbar`, and `listscrollbar`
// for lists): a thumb whose length and place show the visible part of a
// taller content. Dragging the thumb, pressing the track and the wheel
// move the position and tell the bar's owner. When the skins named
// "bk_scroll_bg" and "bk_scroll_bar" exist they draw the track and the
// thumb instead. UI thread only.
#pragma once

#include <algorithm>

#include "ui/bk_window.h"

namespace zeph::ui {

class CBkScrollBar;

// What a scroll bar scrolls.
class IScrollOwner {
  public:
    virtual ~IScrollOwner() = default;
    // The user moved the bar to `pos`.
    virtual void OnScrollPos(CBkScrollBar& bar, int pos) = 0;
};

// Attributes: `color_bar` (default the class's text colour, else A0A0A0),
// `color_bar_hv` (under the mouse or dragged; default the class's hover
// colour, else 808080), `color_bar_border` (none by default), `rectanglebar`
// (non-zero: square thumb, else rounded), `barwidth` (the thumb's width,
// default the element's, centred), `permanent_hide` (never shown). The bar
// shows only while the content is taller than the page.
class CBkScrollBar : public CBkWindow {
  public:
    explicit CBkScrollBar(const char* tag = "scrollbar") : CBkWindow(tag) {}
    AttrResult SetAttribute(std::string_view name, std::string_view value, bool loading) override;
    void OnPaint(platform::DeviceContext& dc) override;
    void DrawBackground(platform::DeviceContext& dc) override;
    platform::LResult ProcessMessage(std::uint32_t message, platform::WParam wParam,
                                     platform::LParam lParam) override;
    ElementHandle HitTest(Point point, bool onlyEnabled) override;

    void SetOwner(IScrollOwner* owner) { m_owner = owner; }
    // The content's height, the visible height and the first visible row of
    // pixels (kept within 0 .. range - page).
    void SetScrollInfo(int range, int page, int pos);
    int Range() const { return m_range; }
    int Page() const { return m_page; }
    int Position() const { return m_pos; }
    int MaxPos() const { return std::max(0, m_range - m_page); }
    // Whether there is something to scroll and the bar may show.
    bool IsNeeded() const { return m_permanentHide == 0 && m_range > m_page && m_page > 0; }
    Rect ThumbRect() const;
    bool ThumbHot() const { return m_thumbHot; }
    bool Dragging() const { return m_dragging; }
    // Moves by `delta` pixels as the user did (the owner is told).
    void ScrollBy(int delta);
    // Pixels a wheel notch moves (default 40).
    void SetWheelStep(int pixels) { m_wheelStep = std::max(1, pixels); }
    int WheelStep() const { return m_wheelStep; }

    static constexpr int kMinThumb = 10;

  private:
    void MoveTo(int pos);
    void SetThumbHot(bool hot);

    IScrollOwner* m_owner = nullptr;  // not owned: the element that holds the bar
    int m_range = 0;
    int m_page = 0;
    int m_pos = 0;
    Colorref m_colorBar = kNoColor;
    Colorref m_colorBarHover = kNoColor;
    Colorref m_colorBorder = kNoColor;
    int m_rectangleBar = 0;
    int m_barWidth = 0;
    int m_permanentHide = 0;
    bool m_thumbHot = false;
    bool m_dragging = false;
    int m_grab = 0;  // where in the thumb the drag started
    int m_wheelStep = 40;
};

// The list's own bar; the same control under the list's tag.
class CBkWindowScollBar : public CBkScrollBar {
  public:
    CBkWindowScollBar() : CBkScrollBar("listscrollbar") {}
};

}  // namespace zeph::ui
