// A container that scrolls (`scrolldlg`): its children are laid out in a
// content area `height` pixels high (default: as high as they reach) and
// moved up by the scroll position; a scroll bar of its own sits at
// "-4,0,-0,-0" and shows while the content is taller than the container.
// The wheel scrolls it over the bar or over its empty parts. UI thread
// only.
#pragma once

#include <memory>

#include "ui/bk_dialog.h"
#include "ui/controls/scroll_bar.h"

namespace zeph::ui {

class CBKScrollDlg : public CBkDialog, public IScrollOwner {
  public:
    CBKScrollDlg();
    ~CBKScrollDlg() override;

    AttrResult SetAttribute(std::string_view name, std::string_view value, bool loading) override;
    void SetContainer(IContainer* container) override;
    void OnPlacement(Point origin, int boxWidth, int boxHeight) override;
    ElementHandle HitTest(Point point, bool onlyEnabled) override;
    void OnPaint(platform::DeviceContext& dc) override;
    platform::LResult ProcessMessage(std::uint32_t message, platform::WParam wParam,
                                     platform::LParam lParam) override;
    void OnScrollPos(CBkScrollBar& bar, int pos) override;

    CBkScrollBar& Bar() { return *m_bar; }
    int ScrollPos() const { return m_bar->Position(); }
    void SetScrollPos(int pos);
    int ContentHeight() const { return m_contentHeight; }

  private:
    // Places the children for the current position and updates the bar.
    void LayOutContent();

    std::unique_ptr<CBkScrollBar> m_bar;
    int m_height = 0;  // `height`: the content's; 0 = as high as the children reach
    int m_contentHeight = 0;
};

}  // namespace zeph::ui
