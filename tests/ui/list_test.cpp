// Lists: rows stacked and scrolled under the list's own bar, and the mouse
// routed inside the list with its events (code 14) step by step, for
// elements in listitem rows, plain rows and the bar.
#include "tests/ui/control_fixture.h"
#include "ui/controls/list_wnd.h"

namespace zeph::ui {
namespace {

using test::ControlTest;
using test::Notice;

// Rows 0-3: listitems 30 high with a text (id 100 + row) and, in row 0, a
// check box (id 200); row 4: a plain text row (id 50) 20 high.
std::string ListMarkup(const std::string& attributes = "") {
    // Only the first pass (i == 0) appends the check box, so element 200 exists in row 0 alone.
    std::string rows;
    for (int i = 0; i < 4; ++i) {
        rows += "<listitem height=\"30\"><text id=\"" + std::to_string(100 + i) +
                "\" pos=\"5,5,60,25\">row</text>" +
                (i == 0 ? "<check id=\"200\" pos=\"70,5,90,25\"/>" : "") + "</listitem>";
    }
    // This fifth row is not a listitem, so the list reports its mouse steps with the plain events
    // (MouseMove, Click…) rather than the Item ones.
    rows += "<text id=\"50\" pos=\"0,0,-0,20\">plain</text>";
    // externline="2" leaves a 2-pixel line between neighbouring rows, which is why tests find rows
    // 32 apart. The extra attributes are spliced into the listwnd tag so a test can add settings
    // such as wheelmove.
    return "<listwnd id=\"30\" externline=\"2\" pos=\"0,0,150,100\" " + attributes + ">" + rows +
           "</listwnd>";
}

class List : public ControlTest {
  protected:
    // Loads the markup into a 200x120 screen and returns list 30, or nullptr if it was not built;
    // tests check that before using it.
    CBkListWnd* Load(const std::string& attributes = "") {
        LoadBody(ListMarkup(attributes), 200, 120);
        return Element<CBkListWnd>(30);
    }
    // (event, row, element id) of the list events since the last call.
    using E = std::tuple<ListEvent, int, int>;
    // TakeNotices drains the collected notices of that kind, so each call sees only what happened
    // since the previous one and a test can check its events step by step.
    std::vector<E> Events() {
        std::vector<E> out;
        for (const Notice& n : TakeNotices({kNotifyListEvent})) {
            out.emplace_back(n.list.event, n.list.item, n.list.elementId);
        }
        return out;
    }
    // Integer centre of a rectangle: {0,0,150,100} gives {75,50}.
    static Point In(const Rect& r) { return {r.left + r.Width() / 2, r.top + r.Height() / 2}; }
};

TEST_F(List, RowsStackAndScrollUnderTheBar) {
    auto* list = Load();
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->RowCount(), 5);
    // Five rows and four 2-pixel lines between them: 120 + 20 + 8 = 148, more than the list's 100,
    // so a bar is needed.
    EXPECT_EQ(list->ContentHeight(), 4 * 30 + 20 + 4 * 2);
    for (int i = 0; i < 4; ++i) {
        // Each row top is i * (30 + 2); rows are 142 wide because the bar takes the last 8 pixels
        // of the 150.
        EXPECT_EQ(list->Row(i)->GetRect(), Rect::FromSize(0, i * 32, 142, 30)) << i;
    }
    // 4 * 32 = 128, and the plain row keeps its own 20-pixel height.
    EXPECT_EQ(list->Row(4)->GetRect(), Rect::FromSize(0, 128, 142, 20));
    EXPECT_TRUE(list->Bar().IsNeeded());
    EXPECT_EQ(list->Bar().GetRect(), (Rect{142, 0, 150, 100}));

    Wheel({50, 50}, -1);  // towards the user: down
    EXPECT_EQ(list->ScrollPos(), 40);
    EXPECT_EQ(list->Row(1)->GetRect().top, 32 - 40);
    // The text sits 5 below its row top: 32 - 40 + 5 = -3.
    EXPECT_EQ(Element(101)->GetRect().top, 32 - 40 + 5) << "the row's elements move with it";
    Wheel({50, 50}, -5);
    // The scroll position is kept at most content height minus list height: 148 - 100 = 48.
    EXPECT_EQ(list->ScrollPos(), 48) << "no further than the last row";
    list->EnsureVisible(0);
    EXPECT_EQ(list->ScrollPos(), 0);

    // Rows that fit take the whole width and show no bar.
    LoadBody(
        "<listwnd id=\"30\" pos=\"0,0,150,100\"><listitem height=\"30\"/>"
        "<listitem height=\"30\" viewvisible=\"0\"/><listitem height=\"30\"/></listwnd>");
    list = Element<CBkListWnd>(30);
    EXPECT_FALSE(list->Bar().IsNeeded());
    // A row with viewvisible="0" takes no space, so row 2 starts at 30 instead of 60, and 60
    // pixels of content fit in 100, so rows take the full 150.
    EXPECT_EQ(list->Row(2)->GetRect(), Rect::FromSize(0, 30, 150, 30)) << "row 1 is out of view";
}

TEST_F(List, WheelMoveSetsTheStep) {
    auto* list = Load("wheelmove=\"10\"");
    Wheel({50, 50}, -2);
    // Two notches at 10 each.
    EXPECT_EQ(list->ScrollPos(), 20);
}

TEST_F(List, ElementsInRowsReportEachMouseStep) {
    auto* list = Load();
    ASSERT_NE(list, nullptr);
    const Point text = In(Element(100)->GetRect());
    const Point check = In(Element(200)->GetRect());

    Move(text);  // over
    // Each event carries the row index and the id of the element under the mouse.
    EXPECT_EQ(Events(), (std::vector<E>{{ListEvent::ItemMouseMove, 0, 100}}));
    EXPECT_NE(Element(100)->State() & kStateHover, 0u) << "the element itself is hovered";
    Move(check);
    // The leave of the old element is reported before the move onto the new one.
    EXPECT_EQ(Events(), (std::vector<E>{{ListEvent::ItemMouseLeave, 0, 100},
                                        {ListEvent::ItemMouseMove, 0, 200}}));
    EXPECT_EQ(Element(100)->State() & kStateHover, 0u);
    Down(check);
    EXPECT_EQ(Events(), (std::vector<E>{{ListEvent::ItemLButtonDown, 0, 200}}));
    EXPECT_NE(Element(200)->State() & kStatePushed, 0u);
    Move(text);   // away, held: no reports
    Move(check);  // back
    // While the button is held the list reports no moves, even over another element.
    EXPECT_TRUE(Events().empty());
    Up(check);
    // The notices are taken directly so the click's extra fields can be checked.
    const auto clicks = TakeNotices({kNotifyListEvent});
    ASSERT_EQ(clicks.size(), 1u);
    EXPECT_EQ(clicks[0].list.event, ListEvent::ItemClick);
    EXPECT_EQ(clicks[0].list.checked, 1) << "the check box toggled before the report";
    EXPECT_STREQ(clicks[0].list.elementTag, "check");
    // The notice comes from the list (id 30), sent by the view host.
    EXPECT_EQ(clicks[0].itemId, 30u);
    EXPECT_EQ(clicks[0].idFrom, kViewExId);

    // Pressed on one element, released on another: no click.
    Down(text);
    Move(check);
    Up(check);
    // A click needs release over the pressed element; only the press is reported.
    EXPECT_EQ(Events(), (std::vector<E>{{ListEvent::ItemLButtonDown, 0, 100}}));

    // The mouse is still over the check box from the last step, so its leave comes first.
    RightClick(text);
    EXPECT_EQ(Events(), (std::vector<E>{{ListEvent::ItemMouseLeave, 0, 200},
                                        {ListEvent::ItemMouseMove, 0, 100},
                                        {ListEvent::ItemRButtonDown, 0, 100},
                                        {ListEvent::ItemRButtonUp, 0, 100}}));
    DoubleClick(text);
    const auto events = Events();
    ASSERT_FALSE(events.empty());
    // A double click also sends its presses; only the final report is checked.
    EXPECT_EQ(events.back(), (E{ListEvent::ItemDoubleClick, 0, 100}));
    Leave();
    EXPECT_EQ(Events(), (std::vector<E>{{ListEvent::ItemMouseLeave, 0, 100}}));
}

TEST_F(List, PlainRowsAndTheBarHaveTheirOwnEvents) {
    auto* list = Load();
    ASSERT_NE(list, nullptr);
    // At the largest position, 48, row 4 spans 80 to 100 and lies fully in view.
    list->SetScrollPos(48);
    const Point plain = In(Element(50)->GetRect());
    Click(plain);
    EXPECT_EQ(Events(), (std::vector<E>{{ListEvent::MouseMove, 4, 50},
                                        {ListEvent::LButtonDown, 4, 50},
                                        {ListEvent::Click, 4, 50}}));

    // The thumb: over, down, dragged to the top, up.
    const Rect thumb = list->Bar().ThumbRect();
    // Leaving the plain row for the thumb reports MouseLeave for row 4; bar events carry row -1
    // and element 0.
    Move(In(thumb));
    Down(In(thumb));
    // Dragging 100 pixels up goes past the top; the position stops at 0.
    Move({In(thumb).x, In(thumb).y - 100});
    EXPECT_EQ(list->ScrollPos(), 0);
    EXPECT_EQ(list->Row(0)->GetRect().top, 0);
    // The thumb has moved, so its rectangle is read again.
    Move(In(list->Bar().ThumbRect()));
    Up(In(list->Bar().ThumbRect()));
    Leave();
    // Only one BarMouseMove appears: moves while the thumb is held are not reported.
    EXPECT_EQ(Events(), (std::vector<E>{{ListEvent::MouseLeave, 4, 50},
                                        {ListEvent::BarMouseMove, -1, 0},
                                        {ListEvent::BarLButtonDown, -1, 0},
                                        {ListEvent::BarClick, -1, 0},
                                        {ListEvent::BarMouseLeave, -1, 0}}));
}

TEST_F(List, AnElementWithALinkOpensItInsteadOfAClick) {
    LoadBody(
        "<listwnd id=\"30\" pos=\"0,0,150,100\"><listitem height=\"30\">"
        "<text id=\"7\" href=\"https://example.invalid/\" pos=\"0,0,-0,-0\">go</text>"
        "</listitem></listwnd>");
    // {20,10} lies inside the only row and so on the linked text.
    Click({20, 10});
    EXPECT_EQ(opened, (std::vector<std::u16string>{u"https://example.invalid/"}));
    // Other events may still be reported; only a click must not be.
    for (const E& e : Events()) {
        EXPECT_NE(std::get<0>(e), ListEvent::ItemClick);
    }
}

TEST_F(List, RowsAddedAndRemovedAtRunTime) {
    auto* list = Load();
    ASSERT_NE(list, nullptr);
    CBkWindow* row = list->AppendRowMarkup(
        "<listitem height=\"40\"><text id=\"77\" "
        "pos=\"0,0,-0,-0\">new</text></listitem>");
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(list->RowCount(), 6);
    // After row 4 (128 + 20) and one 2-pixel line: 150.
    EXPECT_EQ(row->GetRect().top, 150);
    EXPECT_EQ(Element(77)->GetRect(), Rect::FromSize(0, 150, 142, 40));
    // Markup that is not a row, or that does not parse, adds nothing and returns nullptr.
    EXPECT_EQ(list->AppendRowMarkup("<nosuchtag/>"), nullptr);
    EXPECT_EQ(list->AppendRowMarkup("<listitem"), nullptr);
    list->EnsureVisible(5);
    // Content is now 148 + 2 + 40 = 190, so the last row ends at 190 and the position to show it
    // is 190 - 100 = 90.
    EXPECT_EQ(list->ScrollPos(), 90);
    // The row under the mouse goes away: nothing is left dangling.
    Move(In(Element(77)->GetRect()));
    // Removing the row shrinks the content back to 148, so the position is brought down to 48.
    ASSERT_TRUE(list->RemoveRow(5));
    EXPECT_EQ(list->ScrollPos(), 48);
    // Moving and leaving after the row under the mouse is gone must not reach the removed row.
    Move({20, 50});
    Leave();
    // An index past the last row is refused.
    EXPECT_FALSE(list->RemoveRow(9));
}

}  // namespace
}  // namespace zeph::ui
