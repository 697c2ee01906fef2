// The mouse on a host, step by step (over, down, away, back, up): element
// states and notifications for every clickable tag on both host kinds,
// disabled elements, links, the header drag and the other buttons.
#include "tests/ui/host_fixture.h"

namespace zeph::ui {
namespace {

using platform::Point;
using platform::Rect;
using platform::WindowHandle;
using test::HostTest;
using test::NoteLog;
using test::RecordingDialog;
using test::RecordingHost;

// Short names for the two state bits these tests compare. State() below masks every other bit
// away.
constexpr std::uint32_t kH = kStateHover;
constexpr std::uint32_t kP = kStatePushed;

// A host of either kind with its layout loaded, shown at once.
class Harness {
  public:
    // Builds one of two hosts. A top-level host owns its window, created at 100,100 with size 200
    // by 100. A dialog instead gets the layout in its embedded view, and Hwnd() is that view's
    // window. The dialog is moved to 100,100 without changing its size or z-order. Both branches
    // end with the top-level window shown and pending messages pumped, so injected input meets a
    // window that has handled its startup messages.
    Harness(HostKind kind, const std::string& layer) : m_kind(kind) {
        if (kind == HostKind::ViewEx) {
            EXPECT_TRUE(m_host.LoadLayoutText(layer));
            m_hwnd = m_host.Create(0, Rect{100, 100, 300, 200});
        } else {
            EXPECT_TRUE(m_dialog.View().LoadLayoutText(layer));
            m_dialog.Create(0);
            m_hwnd = m_dialog.View().Hwnd();
            platform::SetWindowPos(m_dialog.Hwnd(), 0, 100, 100, 0, 0,
                                   platform::SWP_NOSIZE | platform::SWP_NOZORDER);
        }
        platform::ShowWindow(platform::GetAncestorTopLevel(m_hwnd), platform::SW_SHOW);
        platform::PumpPendingMessages();
    }
    WindowHandle Hwnd() const { return m_hwnd; }
    WindowHandle TopLevel() const { return platform::GetAncestorTopLevel(m_hwnd); }
    // For a top-level host the recording host is itself the view. For a dialog the embedded view
    // is returned, so tests look up elements the same way for either kind.
    CBkViewImpl& View() {
        return m_kind == HostKind::ViewEx ? static_cast<CBkViewImpl&>(m_host) : m_dialog.View();
    }
    CBkHostWnd& Host() {
        return m_kind == HostKind::ViewEx ? static_cast<CBkHostWnd&>(m_host) : m_dialog.View();
    }
    // Each kind records notifications in its own log: the host's for a top-level host, the
    // dialog's for a view.
    NoteLog& Log() { return m_kind == HostKind::ViewEx ? m_host.log : m_dialog.log; }
    // Keeps only the hover and pushed bits, so checked or disabled bits never affect the
    // comparisons. The id must exist in the loaded layout, since the looked-up element is used
    // directly.
    std::uint32_t State(int id) { return View().FindElementById(id)->State() & (kH | kP); }

  private:
    HostKind m_kind;
    // Both hosts are constructed for every harness, but only the one matching m_kind gets a layout
    // and a window.
    RecordingHost m_host;
    RecordingDialog m_dialog{0};
    WindowHandle m_hwnd = 0;
};

// Wraps markup in the body of a 200 by 100 layer with no header, so every element sits in the
// body.
std::string BodyLayer(const std::string& body) {
    return "<layer width=\"200\" height=\"100\"><body>" + body + "</body></layer>";
}

class HostMouse : public HostTest {
  protected:
    // Registers the image named close before each test. The imgbtn and expendimg markup below
    // refers to it by that name.
    void SetUp() override {
        HostTest::SetUp();
        Skins("<png name=\"close\" src=\"101\" subwidth=\"32\"/>");
    }
};

// Runs one fixed sequence per tag and host kind. The mouse hovers, presses, moves off and back,
// and releases over the element. Then a second press is released away from it.
TEST_F(HostMouse, EveryClickableTagStepByStep) {
    struct Tag {
        const char* markup;
        const char* tag;
        // True where a click should leave the checked bit set: the grouped image button, check,
        // radio and customradio.
        bool checkedAfterClick;
    };
    const Tag tags[] = {
        {"<text id=\"7\" pos=\"20,20,80,50\">t</text>", "text", false},
        {"<img id=\"7\" pos=\"20,20,80,50\"/>", "img", false},
        {"<imgbtn id=\"7\" pos=\"20,20\" skin=\"close\"/>", "imgbtn", false},
        {"<imgbtn id=\"7\" pos=\"20,20\" skin=\"close\" group=\"g\"/>", "imgbtn", true},
        {"<link id=\"7\" pos=\"20,20,80,50\">l</link>", "link", false},
        {"<dlgbtn id=\"7\" pos=\"20,20,80,50\"><text id=\"8\" pos=\"0,0,-0,-0\">b</text></dlgbtn>",
         "dlgbtn", false},
        {"<dlgbtnEx2 id=\"7\" pos=\"20,20,80,50\"><text id=\"8\" "
         "pos=\"0,0,-0,-0\">b</text></dlgbtnEx2>",
         "dlgbtnEx2", false},
        {"<check id=\"7\" pos=\"20,20,80,50\">c</check>", "check", true},
        {"<radio id=\"7\" pos=\"20,20,80,50\">r</radio>", "radio", true},
        {"<customradio id=\"7\" pos=\"20,20,80,50\">r</customradio>", "customradio", true},
        {"<progress id=\"7\" pos=\"20,20,80,50\" value=\"40\"/>", "progress", false},
        {"<storageimage id=\"7\" pos=\"20,20,80,50\"/>", "storageimage", false},
        {"<expendimg id=\"7\" pos=\"20,20,80,50\" skin=\"close\"/>", "expendimg", false},
    };
    // over lies inside the 20,20 to 80,50 box that the sized tags use. away is outside that box
    // but still inside the 200 by 100 layer.
    const Point over{30, 30};
    const Point away{150, 80};
    for (HostKind kind : {HostKind::ViewEx, HostKind::View}) {
        // While the button is held, a top-level host keeps the pushed
        // element hot; a view lets the hover follow the mouse.
        const std::uint32_t awayState = kind == HostKind::ViewEx ? (kH | kP) : kP;
        for (const Tag& t : tags) {
            SCOPED_TRACE(std::string(t.markup) +
                         (kind == HostKind::ViewEx ? " top-level" : " view"));
            // A fresh harness per tag and kind, so no hover, push or checked state carries over
            // between entries.
            Harness h(kind, BodyLayer(t.markup));
            NoteLog& log = h.Log();
            const WindowHandle w = h.Hwnd();

            Move(w, over);
            EXPECT_EQ(h.State(7), kH);
            EXPECT_EQ(log.Items(kNotifyMouseMove).back(), 7u);
            // Cleared so the checks that follow see only what the press causes, which is why the
            // button-down list must be exactly {7}.
            log.Clear();

            Down(w, over);
            EXPECT_EQ(h.State(7), kH | kP);
            EXPECT_EQ(log.Items(kNotifyLButtonDown), std::vector<std::uint32_t>{7});
            // While the button is held, the host records the pressed element's handle. The release
            // away from it later must reset this to 0.
            EXPECT_EQ(h.Host().PushedElement(), h.View().FindElementById(7)->Handle());

            Move(w, away);
            EXPECT_EQ(h.State(7), awayState);
            Move(w, over);
            EXPECT_EQ(h.State(7), kH | kP);
            // Neither the press nor moving off and back counts as a click. The command comes only
            // on release.
            EXPECT_TRUE(log.Of(kNotifyCommand).empty());

            Up(w, over);
            EXPECT_EQ(h.State(7), kH);
            const auto commands = log.Of(kNotifyCommand);
            ASSERT_EQ(commands.size(), 1u);
            EXPECT_EQ(commands[0].item, 7u);
            EXPECT_EQ(commands[0].tag, t.tag);
            // The command's source id tells which kind of host sent it.
            EXPECT_EQ(commands[0].idFrom, kind == HostKind::ViewEx ? kViewExId : kViewControlId);
            EXPECT_EQ((h.View().FindElementById(7)->State() & kStateChecked) != 0,
                      t.checkedAfterClick);

            // Released away from it: no command.
            log.Clear();
            // The element is still hovered after the release above, so this press pushes it again.
            // Moving away and releasing there must clear both bits.
            Down(w, over);
            Move(w, away);
            Up(w, away);
            EXPECT_EQ(h.State(7), 0u);
            EXPECT_TRUE(log.Of(kNotifyCommand).empty());
            EXPECT_EQ(h.Host().PushedElement(), 0u);
        }
    }
}

TEST_F(HostMouse, HotElementChangesAreReportedWithTheOldElement) {
    RecordingHost host;
    const WindowHandle w =
        Open(host, BodyLayer("<text id=\"5\" pos=\"0,0,50,50\" notify=\"3\">a</text>"
                             "<text id=\"6\" pos=\"50,0,100,50\">b</text>"));
    // Moving from element 5's box into element 6's makes 6 hot. The leave report names 5, the
    // element that stopped being hot.
    Move(w, {10, 10});
    Move(w, {60, 10});
    EXPECT_EQ(host.log.Items(kNotifyMouseMove), (std::vector<std::uint32_t>{5, 6}));
    EXPECT_EQ(host.log.Items(kNotifyMouseLeave), std::vector<std::uint32_t>{5});
    EXPECT_EQ(host.FindElementById(5)->State() & kH, 0u);
    EXPECT_EQ(host.FindElementById(6)->State() & kH, kH);
    // Element 5 asked for its own hover and leave reports.
    const auto own = host.log.Of(kNotifyHoverLeave);
    // Element 6 has no notify attribute, so both entries come from element 5: its hover on the
    // first move and its leave on the second.
    ASSERT_EQ(own.size(), 2u);
    EXPECT_EQ(own[0].action, kNotifyActionHover);
    EXPECT_EQ(own[1].action, kNotifyActionLeave);

    // Leaving the window: the last hot element is named.
    host.log.Clear();
    // 500,500 lies outside the 200 by 100 window. A raw injection needs an explicit Pump before
    // the log is read.
    platform::InjectMouseMove(w, {500, 500});
    Pump();
    EXPECT_EQ(host.log.Items(kNotifyMouseLeave), std::vector<std::uint32_t>{6});
    EXPECT_EQ(host.FindElementById(6)->State() & kH, 0u);
    EXPECT_EQ(host.HotElement(), 0u);
}

TEST_F(HostMouse, DisabledElementsGetNoPushAndNoCommand) {
    RecordingHost host;
    const WindowHandle w =
        Open(host, BodyLayer("<imgbtn id=\"7\" pos=\"20,20\" skin=\"close\"/>"
                             "<dlg id=\"9\" pos=\"100,0,200,100\"><text id=\"8\" "
                             "pos=\"0,0,-0,-0\">x</text></dlg>"));
    host.FindElementById(7)->ModifyState(kStateDisabled, 0);
    host.FindElementById(9)->ModifyState(kStateDisabled, 0);  // and its text through it
    // 30,30 is on the image button. 150,50 is inside the dlg, whose text child fills it, so id 8
    // is the element hit there.
    for (auto [id, p] : {std::pair{7, Point{30, 30}}, std::pair{8, Point{150, 50}}}) {
        SCOPED_TRACE(id);
        host.log.Clear();
        Move(w, p);
        Down(w, p);
        // The pushed bit is checked on the hit element itself, and the host must also hold no
        // pushed element.
        EXPECT_EQ(host.FindElementById(id)->State() & kP, 0u);
        EXPECT_EQ(host.PushedElement(), 0u);
        Up(w, p);
        // Besides giving no command, a disabled element does not report the press itself.
        EXPECT_TRUE(host.log.Of(kNotifyLButtonDown).empty());
        EXPECT_TRUE(host.log.Of(kNotifyCommand).empty());
    }
}

TEST_F(HostMouse, AnHrefIsOpenedInsteadOfACommand) {
    RecordingHost host;
    const WindowHandle w =
        Open(host, BodyLayer("<text id=\"7\" pos=\"0,0,50,50\" "
                             "href=\"https://example.test/a\">a</text>"
                             "<text id=\"0\" pos=\"50,0,100,50\" href=\"\">b</text>"
                             "<text pos=\"100,0,150,50\">no id</text>"));
    // The three points hit, in order, the element with an href, the one with id 0 and an empty
    // href, and the one with no id. Each gets a full move, press and release.
    for (Point p : {Point{10, 10}, Point{60, 10}, Point{110, 10}}) {
        Move(w, p);
        Down(w, p);
        Up(w, p);
    }
    // opened records each href the host asked to open. Only the first element's appears, so an
    // empty href opens nothing.
    EXPECT_EQ(opened, std::vector<std::u16string>{u"https://example.test/a"});
    // Neither the link nor the elements without an id send the command.
    EXPECT_TRUE(host.log.Of(kNotifyCommand).empty());
}

TEST_F(HostMouse, ADialogButtonTakesTheClicksOfItsChildren) {
    RecordingHost host;
    const WindowHandle w = Open(
        host, BodyLayer("<dlgbtnEx2 id=\"7\" pos=\"0,0,100,50\"><text id=\"8\" pos=\"0,0,-0,-0\">"
                        "Install</text></dlgbtnEx2>"));
    // 20,20 lies on the text, which fills its dlgbtnEx2 parent.
    Move(w, {20, 20});
    Down(w, {20, 20});
    Up(w, {20, 20});
    // The command names the button, 7, not the text that was under the mouse.
    EXPECT_EQ(host.log.Items(kNotifyCommand), std::vector<std::uint32_t>{7});
    // The child's whole state stays 0, not just its hover and pushed bits, because the button took
    // the press.
    EXPECT_EQ(host.FindElementById(8)->State(), 0u);
}

TEST_F(HostMouse, HeaderDragsTheWindowExceptOnClickableElements) {
    // The header row is 30 high. Text 5 spans x 0 to 100 and text 6 spans 100 to 140, with the
    // attribute that lets it take the press. The dlgbtnEx2 spans 140 to 160, and the image button
    // is placed from the right edge.
    const std::string header =
        "<header height=\"30\"><text id=\"5\" pos=\"0,0,100,-0\">Title</text>"
        "<imgbtn id=\"1\" pos=\"-32,0\" skin=\"close\"/>"
        "<text id=\"6\" pos=\"100,0,140,-0\" headacceptlbtndownmsg=\"1\">x</text>"
        "<dlgbtnEx2 id=\"7\" pos=\"140,0,160,-0\"/></header>"
        "<body/>";
    struct Case {
        const char* what;
        HostKind kind;
        const char* layerAttributes;
        Point press;
        // Whether the top-level window should have moved after the press, the move and the
        // release.
        bool drags;
        // The id expected from a second, ordinary click on the same point, or 0 when that click is
        // not made.
        std::uint32_t command;
    };
    const HostKind ex = HostKind::ViewEx;
    const HostKind view = HostKind::View;
    const Case cases[] = {
        {"text in the header", ex, "", {20, 10}, true, 0},
        {"text in a view's header", view, "", {20, 10}, true, 0},
        {"empty header space", ex, "", {165, 10}, true, 0},
        {"image button", ex, "", {180, 10}, false, 1},
        {"image button in a view", view, "", {180, 10}, false, 1},
        {"element that accepts the press", ex, "", {120, 10}, false, 6},
        // A container button is clickable in a top-level host only.
        {"container button", ex, "", {150, 10}, false, 7},
        {"container button in a view", view, "", {150, 10}, true, 0},
        {"text with nomove", ex, "nomove=\"1\"", {20, 10}, false, 0},
        {"text with nomove in a view", view, "nomove=\"1\"", {20, 10}, false, 0},
        {"the body", ex, "", {20, 60}, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // layerAttributes goes into the layer tag, so nomove applies to the whole layer.
        Harness h(c.kind, std::string("<layer width=\"200\" height=\"100\" ") + c.layerAttributes +
                              ">" + header + "</layer>");
        const WindowHandle w = h.Hwnd();
        Move(w, c.press);
        Down(w, c.press);
        // Each press is dragged 40 right and 30 down before release. A dragging header moves the
        // window by the same amount, from 100,100,300,200 to 140,130,340,230.
        Move(w, {c.press.x + 40, c.press.y + 30});
        Up(w, {c.press.x + 40, c.press.y + 30});
        const Rect r = platform::GetWindowRect(h.TopLevel());
        // Both harness kinds place the top-level window at left 100, so any other left edge means
        // the window was dragged.
        EXPECT_EQ(r.left != 100, c.drags) << r.left;
        if (c.drags) {
            EXPECT_EQ(r, (Rect{140, 130, 340, 230}));
        }
        if (c.command != 0) {
            // Released back over it, it is an ordinary click.
            Move(w, c.press);
            Down(w, c.press);
            Up(w, c.press);
            // The log was never cleared, so this exact match also shows the dragged release sent
            // no command.
            EXPECT_EQ(h.Log().Items(kNotifyCommand), std::vector<std::uint32_t>{c.command});
        }
    }
}

TEST_F(HostMouse, RightButtonAndDoubleClick) {
    RecordingHost host;
    const WindowHandle w = Open(host, BodyLayer("<text id=\"7\" pos=\"0,0,50,50\">a</text>"));
    Move(w, {10, 10});
    // Both right presses land on element 7, so each gives a right-down report naming it.
    platform::InjectMouseButton(w, {10, 10}, platform::MouseButton::Right, true);
    platform::InjectMouseButton(w, {10, 10}, platform::MouseButton::Right, false);
    // Released elsewhere: no right-up report.
    platform::InjectMouseButton(w, {10, 10}, platform::MouseButton::Right, true);
    platform::InjectMouseButton(w, {100, 10}, platform::MouseButton::Right, false);
    Pump();
    EXPECT_EQ(host.log.Items(kNotifyRButtonDown), (std::vector<std::uint32_t>{7, 7}));
    EXPECT_EQ(host.log.Items(kNotifyRButtonUp), std::vector<std::uint32_t>{7});

    // A double click over element 7 is reported once, with the element's id and its tag name.
    platform::InjectDoubleClick(w, {10, 10});
    Pump();
    const auto doubles = host.log.Of(kNotifyDoubleClick);
    ASSERT_EQ(doubles.size(), 1u);
    EXPECT_EQ(doubles[0].item, 7u);
    EXPECT_EQ(doubles[0].tag, "text");
}

TEST_F(HostMouse, DoubleClickOnAResizableHeaderMaximisesAndRestores) {
    RecordingHost host;
    const WindowHandle w =
        Open(host,
             "<layer width=\"200\" height=\"100\" resize=\"1\"><header height=\"30\">"
             "<imgbtn id=\"1\" pos=\"-32,0\" skin=\"close\"/></header><body/></layer>");
    // 20,10 is in the 30-high header and clear of the close button placed at its right edge. The
    // layer has resize set, so the double click maximises the window to the work area, and a
    // second one restores 100,100,300,200.
    platform::InjectDoubleClick(w, {20, 10});
    Pump();
    EXPECT_TRUE(platform::IsZoomed(w));
    EXPECT_EQ(platform::GetWindowRect(w), platform::GetWorkArea());
    platform::InjectDoubleClick(w, {20, 10});
    Pump();
    EXPECT_FALSE(platform::IsZoomed(w));
    EXPECT_EQ(platform::GetWindowRect(w), (Rect{100, 100, 300, 200}));
    // On a clickable element it is a double click like any other.
    platform::InjectDoubleClick(w, {180, 10});
    Pump();
    EXPECT_FALSE(platform::IsZoomed(w));
    // Element 1 is the close button. Its double click is reported and the window stays restored.
    EXPECT_EQ(host.log.Items(kNotifyDoubleClick), std::vector<std::uint32_t>{1});
}

TEST_F(HostMouse, CursorComesFromTheElementUnderTheMouse) {
    // The hand class gives both texts a hand cursor. Only the element under the mouse and whether
    // it is enabled decide the cursor shown.
    Styles("<class name=\"hand\" cursor=\"hand\"/>");
    RecordingHost host;
    const WindowHandle w =
        Open(host, BodyLayer("<text id=\"5\" class=\"hand\" pos=\"0,0,50,50\">a</text>"
                             "<text id=\"6\" class=\"hand\" pos=\"50,0,100,50\">b</text>"));
    // Once disabled, element 6 shows the arrow despite its hand class.
    host.FindElementById(6)->ModifyState(kStateDisabled, 0);
    Move(w, {10, 10});
    EXPECT_EQ(platform::GetCurrentCursor(), platform::CursorId::Hand);
    Move(w, {60, 10});
    EXPECT_EQ(platform::GetCurrentCursor(), platform::CursorId::Arrow);
    // 10,70 is below both 50-high elements, over bare body.
    Move(w, {10, 70});
    EXPECT_EQ(platform::GetCurrentCursor(), platform::CursorId::Arrow);
}

}  // namespace
}  // namespace zeph::ui
