// The scrolling list (`listwnd`) and its rows (`listitem`). Rows stack from
// the top in document order, `externline` pixels apart, and scroll under a
// bar of the list's own (`listscrollbar`, class `scrollclass`) that shows
// while they are taller than the list; the wheel moves them `wheelmove`
// pixels a notch (default 40). The list takes the mouse itself and reports
// what happens to the elements inside its rows, and to its bar, as list
// events (code 14); the elements still get their hover and pushed states
// and their mouse messages. UI thread only.
#pragma once

#include <memory>

#include "ui/bk_dialog.h"
#include "ui/controls/control_notify.h"
#include "ui/controls/scroll_bar.h"

namespace zeph::ui {

// `listitem`: one row, a container. `height` is its height (default: its
// content's); with a 4-value `pos` it is placed inside its slot as in any
// container; `viewvisible="0"` leaves it out of the list.
class CBkListItem : public CBkDialog {
  public:
    CBkListItem() : CBkDialog("listitem") {}
    AttrResult SetAttribute(std::string_view name, std::string_view value, bool loading) override;
    Size CalcSize(std::optional<Size> box) override;
    bool InView() const { return m_viewVisible != 0; }

  private:
    int m_rowHeight = 0;
    int m_viewVisible = 1;
};

class CBkListWnd : public CBkDialog, public IScrollOwner {
  public:
    CBkListWnd();
    ~CBkListWnd() override;

    bool Load(const tinyxml2::XMLElement* xml) override;
    AttrResult SetAttribute(std::string_view name, std::string_view value, bool loading) override;
    void SetContainer(IContainer* container) override;
    void OnPlacement(Point origin, int boxWidth, int boxHeight) override;
    ElementHandle HitTest(Point point, bool onlyEnabled) override;
    void OnPaint(platform::DeviceContext& dc) override;
    platform::LResult ProcessMessage(std::uint32_t message, platform::WParam wParam,
                                     platform::LParam lParam) override;
    void SetCursorFromStyle() override;
    std::u16string GetTipText() const override;
    void OnScrollPos(CBkScrollBar& bar, int pos) override;

    // Rows are the list's children in document order.
    int RowCount() const { return static_cast<int>(Children().size()); }
    CBkWindow* Row(int index) const;
    // Adds a row made from markup ("<listitem height=\"30\">...</listitem>"
    // or any element); nullptr when it does not parse or its tag is unknown.
    CBkWindow* AppendRowMarkup(std::string_view utf8);
    bool RemoveRow(int index);
    // Lays the rows out again (after rows were added, removed or changed).
    void Relayout();

    CBkScrollBar& Bar() { return *m_bar; }
    int ScrollPos() const { return m_bar->Position(); }
    void SetScrollPos(int pos);
    // Scrolls as little as needed to show the whole row.
    void EnsureVisible(int index);
    int ContentHeight() const { return m_contentHeight; }
    // The element inside the list under the mouse, or null.
    CBkWindow* HotElement() const { return BkHandleMap::Find(m_hot); }

    // The width of the list's bar.
    static constexpr int kBarWidth = 8;

  private:
    struct Target {
        CBkWindow* element = nullptr;
        int row = -1;  // -1 for the bar
        bool bar = false;
        bool item = false;  // inside a `listitem` row
    };
    Target TargetAt(Point p);
    Target TargetOf(ElementHandle handle);
    void Report(const Target& t, ListEvent itemEvent, ListEvent rowEvent, ListEvent barEvent);
    void ChangeState(CBkWindow* e, std::uint32_t add, std::uint32_t remove);
    void LeaveHot();
    void LayOutRows();

    std::unique_ptr<CBkWindowScollBar> m_bar;
    int m_externLine = 0;
    std::string m_scrollClass;
    int m_contentHeight = 0;
    ElementHandle m_hot = 0;     // element inside the list under the mouse
    ElementHandle m_pushed = 0;  // element the left button went down on
    ElementHandle m_rightPushed = 0;
};

}  // namespace zeph::ui
