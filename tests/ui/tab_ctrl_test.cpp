// The tab control: strip and frame geometry, page visibility, selection by
// the mouse with the screen's veto (code 5), the tab under the mouse (code
// 10), tab pictures by state, and hit testing of strip and pages.
#include "ui/controls/tab_ctrl.h"

#include "tests/ui/control_fixture.h"

namespace zeph::ui {
namespace {

using test::ControlTest;
using test::kBlue;
using test::kGreen;
using test::kRed;

class TabCtrl : public ControlTest {
  protected:
    void SetUp() override {
        ControlTest::SetUp();
        Skins("<png name=\"tabs\" src=\"101\" subwidth=\"32\"/>");
    }
    // Three pages, the middle one with a text of id 21 filling it.
    CBkTabCtrl* Load(const std::string& attributes = "") {
        LoadBody(
            "<tabctrl id=\"9\" pos=\"0,0,-0,-0\" tabwidth=\"60\" tabheight=\"24\" "
            "tabpos=\"5\" tabspacing=\"2\" framepos=\"1\" tabskin=\"tabs\" " +
                attributes +
                "><tab id=\"10\" title=\"One\"/><tab id=\"11\" title=\"Two\">"
                "<text id=\"21\" pos=\"0,0,-0,-0\">page two</text></tab>"
                "<tab id=\"12\" title=\"Three\"/></tabctrl>",
            200, 100);
        return Element<CBkTabCtrl>(9);
    }
    // Only the tab control's own notifications.
    std::vector<test::Notice> TabNotices() {
        return TakeNotices({kNotifyTabSelChanging, kNotifyTabHoverChanged});
    }
    static Point In(const Rect& r) { return {r.left + r.Width() / 2, r.top + r.Height() / 2}; }
    std::vector<bool> PagesShown(CBkTabCtrl* tabs) {
        std::vector<bool> out;
        for (int i = 0; i < tabs->TabCount(); ++i) {
            out.push_back(tabs->Page(i)->IsVisible());
        }
        return out;
    }
};

TEST_F(TabCtrl, TabsSitInAStripAndPagesFillTheFrame) {
    struct Case {
        const char* attributes;
        Rect tab1;
        Rect frame;
    };
    const Case cases[] = {
        {"", {67, 0, 127, 24}, {0, 25, 200, 100}},
        {"tabalign=\"left\"", {0, 31, 60, 55}, {61, 0, 200, 100}},
    };
    for (const Case& c : cases) {
        auto* tabs = Load(c.attributes);
        ASSERT_NE(tabs, nullptr);
        ASSERT_EQ(tabs->TabCount(), 3);
        EXPECT_EQ(tabs->TabRect(1), c.tab1) << c.attributes;
        EXPECT_EQ(tabs->FrameRect(), c.frame) << c.attributes;
        EXPECT_EQ(tabs->Page(1)->GetRect(), c.frame) << c.attributes;
        EXPECT_EQ(Element(21)->GetRect(), c.frame) << c.attributes;
    }
    // A hidden tab takes no place in the strip.
    LoadBody(
        "<tabctrl id=\"9\" pos=\"0,0,-0,-0\" tabwidth=\"50\"><tab title=\"a\" hide=\"1\"/>"
        "<tab title=\"b\"/></tabctrl>");
    auto* tabs = Element<CBkTabCtrl>(9);
    EXPECT_TRUE(tabs->TabRect(0).IsEmpty());
    EXPECT_EQ(tabs->TabRect(1), (Rect{0, 0, 50, 24}));
}

TEST_F(TabCtrl, OnlyTheSelectedPageIsShown) {
    auto* tabs = Load("cursel=\"2\"");
    ASSERT_NE(tabs, nullptr);
    EXPECT_EQ(tabs->GetCurSel(), 2);
    EXPECT_EQ(PagesShown(tabs), (std::vector<bool>{false, false, true}));
    // A screen changes the selection without being asked about it.
    ASSERT_TRUE(view().SetElementAttribute(9, "cursel", "1"));
    EXPECT_EQ(PagesShown(tabs), (std::vector<bool>{false, true, false}));
    EXPECT_TRUE(NoticesOf(kNotifyTabSelChanging).empty());
    // Out of range: nothing changes.
    EXPECT_FALSE(tabs->SetCurSel(7, CBkTabCtrl::Notify::Yes));
    EXPECT_EQ(tabs->GetCurSel(), 1);
    tabs = Load("cursel=\"5\"");
    EXPECT_EQ(tabs->GetCurSel(), 0);
}

TEST_F(TabCtrl, RealWindowsOnHiddenPagesAreHidden) {
    LoadBody(
        "<tabctrl id=\"9\" pos=\"0,0,-0,-0\" tabwidth=\"60\" tabheight=\"24\">"
        "<tab title=\"One\"><realwnd id=\"106\" pos=\"10,10,90,30\"/></tab>"
        "<tab title=\"Two\"><realwnd id=\"107\" pos=\"10,10,90,30\"/></tab></tabctrl>",
        200, 100);
    auto* tabs = Element<CBkTabCtrl>(9);
    ASSERT_NE(tabs, nullptr);
    // The screen makes its real windows, then has them match their elements.
    auto child = [&](int id) {
        platform::WindowParams p;
        p.style = platform::WS_CHILD | platform::WS_VISIBLE;
        p.parent = hwnd;
        p.controlId = id;
        p.rect = {0, 0, 5, 5};
        return platform::CreateWindow(p);
    };
    const platform::WindowHandle first = child(106);
    const platform::WindowHandle second = child(107);
    ASSERT_NE(first, 0u);
    ASSERT_NE(second, 0u);
    tabs->SyncRealWindow();
    EXPECT_TRUE(platform::IsWindowVisible(first));
    EXPECT_FALSE(platform::IsWindowVisible(second));

    Click(In(tabs->TabRect(1)));
    EXPECT_FALSE(platform::IsWindowVisible(first));
    EXPECT_TRUE(platform::IsWindowVisible(second));
    ASSERT_TRUE(view().SetElementAttribute(9, "cursel", "0"));
    EXPECT_TRUE(platform::IsWindowVisible(first));
    EXPECT_FALSE(platform::IsWindowVisible(second));
    // Hiding the whole control hides the selected page's window too.
    ASSERT_TRUE(view().SetElementVisible(9, false));
    EXPECT_FALSE(platform::IsWindowVisible(first));
    platform::DestroyWindow(first);
    platform::DestroyWindow(second);
}

TEST_F(TabCtrl, ClickingATabAsksTheScreenThenSwitchesPagesStepByStep) {
    auto* tabs = Load();
    ASSERT_NE(tabs, nullptr);
    const Point tab1 = In(tabs->TabRect(1));

    Move(tab1);  // over
    auto got = TabNotices();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].code, kNotifyTabHoverChanged);
    EXPECT_EQ(got[0].itemId, 9u);
    EXPECT_EQ(got[0].tabHover.oldHover, -1);
    EXPECT_EQ(got[0].tabHover.newHover, 1);

    Down(tab1);  // down: asked, switched, and the selected tab no longer hovers
    got = TabNotices();
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].code, kNotifyTabSelChanging);
    EXPECT_EQ(got[0].tab.oldSel, 0);
    EXPECT_EQ(got[0].tab.newSel, 1);
    EXPECT_EQ(got[1].code, kNotifyTabHoverChanged);
    EXPECT_EQ(got[1].tabHover.oldHover, 1);
    EXPECT_EQ(got[1].tabHover.newHover, -1);
    EXPECT_EQ(tabs->GetCurSel(), 1);
    EXPECT_EQ(PagesShown(tabs), (std::vector<bool>{false, true, false}));

    Move({195, 10});  // away along the strip, held
    Up({195, 10});
    EXPECT_TRUE(TabNotices().empty());
    // Clicking the selected tab again asks nothing.
    Click(tab1);
    EXPECT_TRUE(NoticesOf(kNotifyTabSelChanging).empty());
}

TEST_F(TabCtrl, AVetoKeepsTheSelection) {
    auto* tabs = Load();
    ASSERT_NE(tabs, nullptr);
    onNotify = [](ElementNotify& n) {
        if (n.code == kNotifyTabSelChanging) {
            static_cast<TabSelChangeNotify&>(n).veto = 1;
        }
    };
    Click(In(tabs->TabRect(2)));
    EXPECT_EQ(NoticesOf(kNotifyTabSelChanging).size(), 1u);
    EXPECT_EQ(tabs->GetCurSel(), 0);
    EXPECT_EQ(PagesShown(tabs), (std::vector<bool>{true, false, false}));
}

TEST_F(TabCtrl, SelectedAndDisabledTabsNeverCountAsUnderTheMouse) {
    auto* tabs = Load();
    ASSERT_NE(tabs, nullptr);
    tabs->Page(2)->ModifyState(kStateDisabled, 0);
    Move(In(tabs->TabRect(0)));  // selected
    Move(In(tabs->TabRect(2)));  // disabled
    EXPECT_TRUE(TabNotices().empty());
    EXPECT_EQ(tabs->HoverTab(), -1);
    Click(In(tabs->TabRect(2)));
    EXPECT_EQ(tabs->GetCurSel(), 0) << "a disabled tab cannot be selected";
    Move(In(tabs->TabRect(1)));
    Leave();
    const auto got = NoticesOf(kNotifyTabHoverChanged);
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[1].tabHover.oldHover, 1);
    EXPECT_EQ(got[1].tabHover.newHover, -1) << "leaving the control";
}

TEST_F(TabCtrl, TabPicturesShowEachTabsState) {
    auto* tabs = Load();
    ASSERT_NE(tabs, nullptr);
    tabs->Page(2)->ModifyState(kStateDisabled, 0);
    auto pixel = [&](int tab) {
        const Rect r = tabs->TabRect(tab);
        return Shown().Pixel(r.left + 2, r.top + 2);
    };
    EXPECT_EQ(pixel(0), kBlue) << "selected: picture 2";
    EXPECT_EQ(pixel(1), kRed);
    EXPECT_EQ(pixel(2), kRed) << "disabled: picture 3 of 3";
    Move(In(tabs->TabRect(1)));
    EXPECT_TRUE(Repainted(tabs->TabRect(1)));
    EXPECT_EQ(pixel(1), kGreen);
    // Titles are drawn in their tabs.
    Styles("<class name=\"tt\" crtext=\"000000\"/>");
    ASSERT_TRUE(view().SetElementAttribute(9, "tabskin", ""));
    ASSERT_TRUE(view().SetElementAttribute(9, "tabtext", "tt"));
    const platform::Bitmap b = Paint();
    EXPECT_TRUE(test::HasColor(b, tabs->TabRect(1), 0xFF000000));
    EXPECT_FALSE(test::HasColor(b, tabs->TabRect(2), 0xFF000000)) << "disabled: its grey";
    EXPECT_TRUE(test::HasColor(b, tabs->TabRect(2), 0xFFCCCCCC, 10));
}

TEST_F(TabCtrl, VerticalTitlesStackTheirCharacters) {
    LoadBody(
        "<tabctrl id=\"9\" pos=\"0,0,-0,-0\" tabalign=\"left\" tabheight=\"80\" vertfont=\"1\">"
        "<tab title=\"ABCD\"/></tabctrl>",
        200, 100);
    auto* tabs = Element<CBkTabCtrl>(9);
    const Rect tab = tabs->TabRect(0);
    const platform::Bitmap b = Paint();
    int top = -1;
    int bottom = -1;
    for (int y = tab.top; y < tab.bottom; ++y) {
        if (test::CountInk(b, {tab.left, y, tab.right, y + 1}) > 0) {
            top = top < 0 ? y : top;
            bottom = y;
        }
    }
    const int line = BkFontPool::Instance().GetFont(0, false)->GetMetrics().height;
    EXPECT_GT(bottom - top, 3 * line - line / 2) << "four lines of one character";
    EXPECT_LT(tab.Width(), 40) << "as wide as the widest character";
}

TEST_F(TabCtrl, TheStripBelongsToTheControlAndThePageToItsElements) {
    auto* tabs = Load("cursel=\"1\"");
    ASSERT_NE(tabs, nullptr);
    EXPECT_EQ(view().HitTestPanels(In(tabs->TabRect(0))), tabs->Handle());
    EXPECT_EQ(view().HitTestPanels({100, 60}), Element(21)->Handle());
    tabs->SetCurSel(0, CBkTabCtrl::Notify::No);
    EXPECT_EQ(view().HitTestPanels({100, 60}), tabs->Page(0)->Handle())
        << "hidden pages are skipped";
}

}  // namespace
}  // namespace zeph::ui
