// The owner-event container: every mouse message of the elements inside
// reaches the screen's listener, whether the elements are hit themselves or
// the container takes the mouse (onlydrawchild).
#include "tests/ui/control_fixture.h"
#include "ui/controls/owner_event_dlg.h"

namespace zeph::ui {
namespace {

using test::ControlTest;

class OwnerEvents : public ControlTest, public IBkOwnerEventListener {
  protected:
    void OnOwnerEvent(CBkOwnerEventDlg&, CBkWindow& element, std::uint32_t message,
                      Point) override {
        events.emplace_back(element.Id(), message);
    }
    void Load(const std::string& attributes) {
        LoadBody("<ownereventdlg id=\"8\" pos=\"0,0,-0,-0\" " + attributes +
                 "><text id=\"81\" pos=\"0,0,50,20\">a</text><dlg id=\"82\" pos=\"60,0,120,20\">"
                 "<text id=\"83\" pos=\"0,0,-0,-0\">b</text></dlg></ownereventdlg>");
        Element<CBkOwnerEventDlg>(8)->SetEventListener(this);
    }
    std::vector<std::pair<int, std::uint32_t>> Take() { return std::exchange(events, {}); }
    std::vector<std::pair<int, std::uint32_t>> events;
    using Ev = std::vector<std::pair<int, std::uint32_t>>;
};

TEST_F(OwnerEvents, ElementsInsideReportTheirMessages) {
    Load("");
    Move({10, 10});
    Down({10, 10});
    Up({10, 10});
    EXPECT_EQ(Take(), (Ev{{81, platform::WM_MOUSEMOVE},
                          {81, platform::WM_LBUTTONDOWN},
                          {81, platform::WM_LBUTTONUP}}));
    Move({70, 10});  // into a nested element: the host moves first, then leaves
    EXPECT_EQ(Take(), (Ev{{83, platform::WM_MOUSEMOVE}, {81, platform::WM_MOUSELEAVE}}));
    Move({150, 60});  // the container itself is not reported
    EXPECT_EQ(Take(), (Ev{{83, platform::WM_MOUSELEAVE}}));
}

TEST_F(OwnerEvents, AContainerThatTakesTheMouseReportsTheChildUnderIt) {
    Load("onlydrawchild=\"1\"");
    EXPECT_EQ(view().HitTestPanels({10, 10}), Element(8)->Handle());
    Move({10, 10});
    Move({70, 10});
    Down({70, 10});
    Up({70, 10});
    Move({150, 60});
    Leave();
    EXPECT_EQ(Take(), (Ev{{81, platform::WM_MOUSEMOVE},
                          {81, platform::WM_MOUSELEAVE},
                          {83, platform::WM_MOUSEMOVE},
                          {83, platform::WM_LBUTTONDOWN},
                          {83, platform::WM_LBUTTONUP},
                          {83, platform::WM_MOUSELEAVE}}));
}

}  // namespace
}  // namespace zeph::ui
