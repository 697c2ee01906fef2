// The tab control (`tabctrl`) and its pages (`tab`). The tabs sit in a
// strip along the top or the left; the selected tab's page fills the frame
// beside the strip and the other pages are hidden. Selecting a tab with the
// mouse asks the screen first (code 5, which it may veto); the tab under
// the mouse is reported as it changes (code 10). UI thread only.
//
// Tab states for the skins: 0 normal, 1 under the mouse, 2 selected,
// 3 disabled.
#pragma once

#include "ui/bk_dialog.h"

namespace zeph::ui {

// `tab`: one page, a container. `title` is the text on its tab; with `hide`
// the tab is left out of the strip. A page without a 4-value position
// fills the frame.
class CBkTab : public CBkDialog {
  public:
    CBkTab() : CBkDialog("tab") {}
    AttrResult SetAttribute(std::string_view name, std::string_view value, bool loading) override;
    Size CalcSize(std::optional<Size> box) override;

    const std::u16string& Title() const { return m_title; }
    bool HiddenTab() const { return m_hide != 0; }

  private:
    std::u16string m_title;
    int m_hide = 0;
};

class CBkTabCtrl : public CBkDialog {
  public:
    CBkTabCtrl() : CBkDialog("tabctrl") {}

    bool Load(const tinyxml2::XMLElement* xml) override;
    AttrResult SetAttribute(std::string_view name, std::string_view value, bool loading) override;
    void OnPlacement(Point origin, int boxWidth, int boxHeight) override;
    ElementHandle HitTest(Point point, bool onlyEnabled) override;
    void OnPaint(platform::DeviceContext& dc) override;
    platform::LResult ProcessMessage(std::uint32_t message, platform::WParam wParam,
                                     platform::LParam lParam) override;

    int TabCount() const { return static_cast<int>(m_pages.size()); }
    CBkTab* Page(int index) const;
    int GetCurSel() const { return m_curSel; }
    // Shows the page of tab `index` and hides the selected one's. With
    // Notify::Yes the screen is asked first (code 5) and may refuse; false
    // when it did or the index is out of range.
    enum class Notify { No, Yes };
    bool SetCurSel(int index, Notify notify);
    // The tab under the mouse as reported (-1: none).
    int HoverTab() const { return m_hover; }
    // Where a tab is drawn; empty for a hidden tab.
    Rect TabRect(int index) const;
    const Rect& FrameRect() const { return m_frame; }
    // The tab whose strip rectangle holds the point, -1 for none.
    int TabAt(Point p) const;
    // 0 normal, 1 under the mouse, 2 selected, 3 disabled.
    int TabState(int index) const;

  private:
    void CollectPages();
    void LayOutTabs();
    void ShowSelectedPage();
    void SetHover(int index);
    int TitleWidth(int index) const;
    void DrawTitle(platform::DeviceContext& dc, int index, const Rect& tab) const;

    std::vector<CBkTab*> m_pages;  // not owned: children of this control
    std::vector<Rect> m_tabRects;
    Rect m_strip;
    Rect m_frame;
    int m_curSel = 0;
    int m_hover = -1;

    int m_tabWidth = 0;
    int m_tabHeight = 24;
    int m_tabPos = 0;
    int m_tabSpacing = 0;
    int m_vertFont = 0;
    std::string m_tabSkin;
    std::string m_frameSkin;
    std::string m_iconSkin;
    std::string m_splitterSkin;
    int m_framePos = 0;
    int m_iconX = 0;
    int m_iconY = 0;
    int m_textX = 0;
    int m_textY = 0;
    std::string m_tabText;  // style class of the titles
    std::uint16_t m_selFont = 0;
    bool m_leftAligned = false;
};

}  // namespace zeph::ui
