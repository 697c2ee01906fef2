// The catalogue's clickable controls in a header: a press on them is theirs,
// not the start of a window drag.
#include "tests/ui/control_fixture.h"

namespace zeph::ui {
namespace {

using test::ControlTest;

class HeaderControls : public ControlTest {};

// Each control sits at 0,0 to 60,30 inside a 40-high header, so the press at (10,10) and the drag
// to (40,25) both stay on it. A clickable control must send kNotifyLButtonDown and leave the
// window where it was. The imgex case must send no press notice; its window position is not
// checked, since that press may start a drag.
TEST_F(HeaderControls, APressOnAClickableControlIsNotADrag) {
    Skins("<png name=\"strip\" src=\"101\" subwidth=\"32\"/>");
    struct Case {
        const char* markup;
        bool clickable;
    };
    const Case cases[] = {
        {"<button id=\"5\" pos=\"0,0,60,30\">b</button>", true},
        {"<skinbtn id=\"5\" skin=\"strip\" pos=\"0,0,60,30\"/>", true},
        {"<imgbtnsized id=\"5\" skin=\"strip\" pos=\"0,0,60,30\"/>", true},
        {"<slider id=\"5\" pos=\"0,0,60,30\"/>", true},
        {"<tabctrl id=\"5\" pos=\"0,0,60,30\"><tab title=\"a\"/></tabctrl>", true},
        {"<listwnd id=\"5\" pos=\"0,0,60,30\"><listitem height=\"10\"/></listwnd>", true},
        {"<imgex id=\"5\" skin=\"strip\" pos=\"0,0,60,30\"/>", false},
    };
    for (const Case& c : cases) {
        LoadPanels(std::string("<header height=\"40\">") + c.markup +
                   "</header><body crbg=\"FFFFFF\"/>");
        const Rect before = platform::GetWindowRect(hwnd);
        Move({10, 10});
        Down({10, 10});
        Move({40, 25});
        // Sampled while the button is still held, after the drag move, so the notice comes from
        // the press itself and not from the release.
        const bool pressed = !NoticesOf(kNotifyLButtonDown).empty();
        Up({40, 25});
        EXPECT_EQ(pressed, c.clickable) << c.markup;
        if (c.clickable) {
            EXPECT_EQ(platform::GetWindowRect(hwnd), before) << c.markup;
        }
    }
}

}  // namespace
}  // namespace zeph::ui
