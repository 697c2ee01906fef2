// The top-level host's window: repaints limited to what was asked for, the
// resize band and its cursors, the border line, layered output, the private
// messages, the tooltip and the drop shadow.
#include "platform/windows/timer.h"
#include "tests/ui/host_fixture.h"
#include "ui/controls/real_wnd.h"

namespace zeph::ui {
namespace {

using platform::Bitmap;
using platform::Point;
using platform::Rect;
using platform::WindowHandle;
using test::HostTest;
using test::RecordingHost;

// Counts pixels equal to pixel across the whole bitmap. When both outside and strays are given,
// each match lying outside that rectangle also increments *strays, which the caller must have
// initialised.
int CountPixels(const Bitmap& b, std::uint32_t pixel, const Rect* outside = nullptr,
                int* strays = nullptr) {
    int n = 0;
    for (int y = 0; y < b.Height(); ++y) {
        for (int x = 0; x < b.Width(); ++x) {
            if (b.Pixel(x, y) == pixel) {
                ++n;
                if (outside != nullptr && strays != nullptr && !outside->Contains({x, y})) {
                    ++*strays;
                }
            }
        }
    }
    return n;
}

class HostWindow : public HostTest {};

TEST_F(HostWindow, TwoRepaintRequestsRepaintOnlyTheirUnion) {
    Styles("<class name=\"page\" crbg=\"00FF00\"/>");
    RecordingHost host;
    const WindowHandle w =
        Open(host,
             "<layer width=\"200\" height=\"100\"><body class=\"page\">"
             "<text id=\"1\" pos=\"10,10,60,40\"/><text id=\"2\" pos=\"40,20,100,70\"/>"
             "</body></layer>");
    // The page class paints the whole 200 by 100 body green, so every pixel starts green.
    ASSERT_EQ(CountPixels(platform::CaptureWindow(w), test::kGreen), 200 * 100);

    // The class changes colour without asking for a repaint; only what the
    // two elements ask for shows it.
    BkStylePool::Instance().Reset();
    Styles("<class name=\"page\" crbg=\"0000FF\"/>");
    // Each call asks only for its own element's rectangle.
    host.FindElementById(1)->NotifyInvalidate();
    host.FindElementById(2)->NotifyInvalidate();
    // The requests are only recorded here. The host stays dirty until the Pump lets it paint.
    EXPECT_TRUE(host.IsDirty());
    Pump();
    const Bitmap shot = platform::CaptureWindow(w);
    // 50 x 30 + 60 x 50 - the 20 x 20 they share.
    EXPECT_EQ(CountPixels(shot, test::kBlue), 1500 + 3000 - 400);
    // 200 by 100 is 20000 pixels; repainting 4100 blue leaves 15900 green.
    EXPECT_EQ(CountPixels(shot, test::kGreen), 200 * 100 - 4100);
    EXPECT_EQ(shot.Pixel(80, 15), test::kGreen);  // inside the bounds, outside both
    // Painting empties the pending region.
    EXPECT_FALSE(host.IsDirty());

    // Nothing asked for: nothing painted.
    BkStylePool::Instance().Reset();
    // The style pool is reset again, yet the blue count after pumping is unchanged at 4100.
    Pump();
    EXPECT_EQ(CountPixels(platform::CaptureWindow(w), test::kBlue), 4100);
}

TEST_F(HostWindow, TheBorderBandResizesWithItsCursors) {
    RecordingHost host;
    // resize turns on the border band. min_width and min_height bound the corner drag below.
    const WindowHandle w =
        Open(host,
             "<layer width=\"200\" height=\"100\" resize=\"1\" min_width=\"150\" "
             "min_height=\"80\"><body><text id=\"1\" pos=\"0,0,-0,-0\"/></body>"
             "</layer>");
    struct Case {
        Point client;
        platform::LResult code;
    };
    // On the 200 by 100 client the cases put the band 4 pixels deep. For example, x 3 and 196 and
    // y 96 fall in it, while 4,4 and 195,95 are client area.
    const Case cases[] = {
        {{1, 1}, platform::HTTOPLEFT},     {{198, 2}, platform::HTTOPRIGHT},
        {{0, 97}, platform::HTBOTTOMLEFT}, {{199, 99}, platform::HTBOTTOMRIGHT},
        {{100, 3}, platform::HTTOP},       {{3, 50}, platform::HTLEFT},
        {{100, 96}, platform::HTBOTTOM},   {{196, 50}, platform::HTRIGHT},
        {{4, 4}, platform::HTCLIENT},      {{195, 95}, platform::HTCLIENT},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.client.x << "," << c.client.y);
        // WM_NCHITTEST takes screen coordinates packed into lParam, so each client point is
        // converted first.
        const Point s = platform::ClientToScreen(w, c.client);
        EXPECT_EQ(
            platform::SendMessage(w, platform::WM_NCHITTEST, 0, platform::MakeLParam(s.x, s.y)),
            c.code);
    }

    // Over an element, then into the corner: the element is left and the
    // diagonal cursor shows.
    Move(w, {150, 50});
    // Element 1 fills the body, so 150,50 hovers it.
    EXPECT_EQ(host.FindElementById(1)->State() & kStateHover, kStateHover);
    // 198,98 is in the corner band, so the element loses hover even though its box covers the
    // point.
    Move(w, {198, 98});
    EXPECT_EQ(host.FindElementById(1)->State() & kStateHover, 0u);
    EXPECT_EQ(platform::GetCurrentCursor(), platform::CursorId::SizeNwse);
    Move(w, {100, 97});
    EXPECT_EQ(platform::GetCurrentCursor(), platform::CursorId::SizeNs);

    // Dragging the corner resizes, down to the layer's minimum.
    Move(w, {198, 98});
    Down(w, {198, 98});
    // These drag events carry screen positions. With the window at 100,100 the pressed corner is
    // at 298,198, so 328,218 adds 30 by 20 and the window becomes 230 by 120.
    platform::InjectInput({platform::InputEvent::Kind::MouseMove, w, {328, 218}});
    Pump();
    EXPECT_EQ(platform::GetWindowRect(w), (Rect{100, 100, 330, 220}));
    // 150,150 would shrink the window to 52 by 52. It is held at the layer minimum of 150 by 80
    // instead, giving right 250 and bottom 180.
    platform::InjectInput({platform::InputEvent::Kind::MouseMove, w, {150, 150}});
    Pump();
    EXPECT_EQ(platform::GetWindowRect(w), (Rect{100, 100, 250, 180}));
    // Element 1's pos reaches the body's edges, so after the release it spans the new 150 by 80
    // client.
    platform::InjectInput({platform::InputEvent::Kind::ButtonUp, w, {150, 150}});
    Pump();
    // The panels follow the new size.
    EXPECT_EQ(host.FindElementById(1)->GetRect(), (Rect{0, 0, 150, 80}));

    // Without `resize` the band is client area.
    RecordingHost fixed;
    const WindowHandle f = Open(fixed, "<layer width=\"200\" height=\"100\"><body/></layer>");
    // The bottom-right client pixel, which is a corner of the band when resize is set.
    const Point corner = platform::ClientToScreen(f, {199, 99});
    EXPECT_EQ(platform::SendMessage(f, platform::WM_NCHITTEST, 0,
                                    platform::MakeLParam(corner.x, corner.y)),
              platform::HTCLIENT);
}

TEST_F(HostWindow, TheCutCornerBorderLineIsDrawnOverThePanels) {
    Styles("<class name=\"page\" crbg=\"FFFFFF\"/>");
    RecordingHost host;
    // Set before Open, so the capture taken right after Open is expected to include the line.
    host.SetBorderLine(BorderLine::CutCorners);
    const WindowHandle w =
        Open(host, "<layer width=\"200\" height=\"100\"><body class=\"page\"/></layer>");
    const Bitmap shot = platform::CaptureWindow(w);
    // Black at alpha 0x6E over white.
    const std::uint32_t line = 0xFF919191;
    // One point on each edge of the 200 by 100 client: top, right, bottom and left.
    for (Point p : {Point{10, 0}, Point{199, 50}, Point{100, 99}, Point{0, 50}}) {
        EXPECT_EQ(shot.Pixel(p.x, p.y), line) << p.x << "," << p.y;
    }
    // The corners are cut.
    for (Point p : {Point{0, 0}, Point{199, 0}, Point{0, 99}, Point{199, 99}, Point{50, 50}}) {
        EXPECT_EQ(shot.Pixel(p.x, p.y), test::kWhite) << p.x << "," << p.y;
    }
}

// Counts how often the host hands its back buffer to the hook. It writes one known pixel into the
// buffer, so the capture shows what the hook left reached the window.
class LayeredHost : public RecordingHost {
  public:
    int hooked = 0;

  protected:
    // Writes the first pixel of row 0 directly, then calls MarkDirty. The layered test expects
    // this value at 0,0 in the capture.
    void OnBackBuffer(Bitmap& buffer) override {
        ++hooked;
        // The hook sees the finished picture and may change it.
        buffer.Row(0)[0] = 0x80800000;
        buffer.MarkDirty();
    }
};

TEST_F(HostWindow, ALayeredHostHandsItsBackBufferOverWithAlpha) {
    LayeredHost host;
    const WindowHandle w =
        Open(host,
             "<layer width=\"200\" height=\"100\" layered=\"1\"><body>"
             "<text id=\"1\" pos=\"10,10,50,50\" crbg=\"00FF00\"/></body></layer>");
    // layered in the layer tag gives the window the layered extended style. The host then answers
    // 1 to kMsgIsLayeredHost, while a plain host answers 0 in the next test.
    EXPECT_EQ(platform::GetWindowLong(w, platform::GWL_EXSTYLE) & platform::WS_EX_LAYERED,
              platform::WS_EX_LAYERED);
    EXPECT_EQ(platform::SendMessage(w, kMsgIsLayeredHost), 1);
    ASSERT_GE(host.hooked, 1);
    Bitmap shot = platform::CaptureWindow(w);
    EXPECT_EQ(shot.Pixel(20, 20), test::kGreen);
    // The body draws nothing outside the text, and the captured pixel there is 0, alpha included.
    EXPECT_EQ(shot.Pixel(100, 80), 0u);  // nothing drawn there: transparent
    EXPECT_EQ(shot.Pixel(0, 0), 0x80800000u);

    // A change reaches the picture without any WM_PAINT.
    const int before = host.hooked;
    host.SetElementAttribute(1, "crbg", "0000FF");
    Pump();
    // One attribute change makes exactly one more pass through the hook, and the capture shows the
    // new colour.
    EXPECT_EQ(host.hooked, before + 1);
    EXPECT_EQ(platform::CaptureWindow(w).Pixel(20, 20), test::kBlue);
}

TEST_F(HostWindow, PrivateMessages) {
    RecordingHost host;
    const WindowHandle w = Open(host, "<layer width=\"200\" height=\"100\"><body/></layer>");
    std::u16string tip = u"提示";
    // The text is passed in wParam as a pointer to its UTF-16 characters.
    platform::SendMessage(w, kMsgSetTooltipText, reinterpret_cast<platform::WParam>(tip.c_str()));
    EXPECT_EQ(host.Tooltip().Text(), tip);

    // kMsgGetHostWindow writes the host's handle through the pointer in lParam and returns 1.
    WindowHandle told = 0;
    EXPECT_EQ(
        platform::SendMessage(w, kMsgGetHostWindow, 0, reinterpret_cast<platform::LParam>(&told)),
        1);
    EXPECT_EQ(told, w);
    EXPECT_EQ(platform::SendMessage(w, kMsgIsLayeredHost), 0);

    // The rectangle travels packed, with left and top in wParam and right and bottom in lParam,
    // giving 10,20,30,45.
    platform::SendMessage(w, kMsgInvalidatePacked, platform::MakeLParam(10, 20),
                          platform::MakeLParam(30, 45));
    EXPECT_EQ(host.InvalidRegion().Bounds(), (Rect{10, 20, 30, 45}));
}

TEST_F(HostWindow, TheTooltipShowsAfterTheMouseRests) {
    // The manual clock lets the test step through the tooltip delay exactly.
    platform::ManualTimerClock clock;
    RecordingHost host;
    const WindowHandle w = Open(host,
                                "<layer width=\"200\" height=\"100\"><body>"
                                "<text id=\"1\" pos=\"0,0,50,50\" tip=\"Install folder\">a</text>"
                                "<text id=\"2\" pos=\"50,0,100,50\">b</text></body></layer>");
    CBkTooltip& tooltip = host.Tooltip();
    Move(w, {10, 10});
    // The text is taken as soon as the mouse is over element 1, before anything is shown.
    EXPECT_EQ(tooltip.Text(), u"Install folder");
    // One millisecond short of the initial delay nothing shows. The last millisecond shows the
    // tip.
    clock.Advance(CBkTooltip::kInitialDelayMs - 1);
    Pump();
    EXPECT_FALSE(tooltip.IsShown());
    clock.Advance(1);
    Pump();
    ASSERT_TRUE(tooltip.IsShown());
    const Point cursor = platform::ClientToScreen(w, {10, 10});
    const Rect tipRect = platform::GetWindowRect(tooltip.Hwnd());
    // The tip's top-left sits at the cursor's screen position, moved down by kCursorGap.
    EXPECT_EQ(tipRect.TopLeft(), (Point{cursor.x, cursor.y + CBkTooltip::kCursorGap}));
    const Bitmap picture = platform::CaptureWindow(tooltip.Hwnd());
    EXPECT_EQ(picture.Pixel(2, 2), 0xFFFFFFE1u);

    // A press hides it; an element without a tip shows none.
    Down(w, {10, 10});
    Up(w, {10, 10});
    EXPECT_FALSE(tooltip.IsShown());
    // Element 2 has no tip attribute, so the text becomes empty and even twice the delay shows
    // nothing.
    Move(w, {60, 10});
    EXPECT_EQ(tooltip.Text(), u"");
    clock.Advance(2 * CBkTooltip::kInitialDelayMs);
    Pump();
    EXPECT_FALSE(tooltip.IsShown());
}

// Draws a 2 by 2 blue square at the shadow rectangle's top-left and returns answer. The test uses
// false for the hook's picture alone and true for the default skin drawn after it.
class OwnShadow : public IShadowPaintHook {
  public:
    bool answer = false;
    bool OnShadowPaint(platform::DeviceContext& dc, const Rect& rect) override {
        dc.FillRect(Rect::FromSize(rect.left, rect.top, 2, 2), platform::MakeColorref(0, 0, 255));
        return answer;
    }
};

TEST_F(HostWindow, TheShadowFollowsItsOwner) {
    // 104.png: 48 x 48 magenta, so corners of 23 x 23.
    Skins("<png name=\"dlg_shadow\" src=\"104\"/>");
    RecordingHost host;
    // 8 is how far the shadow extends past the window on each side: 100,100,300,200 becomes
    // 92,92,308,208, which is 216 by 116.
    host.EnableShadow(8);
    const WindowHandle w = Open(host, "<layer width=\"200\" height=\"100\"><body/></layer>");
    CShadowWnd* shadow = host.Shadow();
    ASSERT_NE(shadow, nullptr);
    const WindowHandle s = shadow->Hwnd();
    EXPECT_TRUE(platform::IsWindowVisible(s));
    EXPECT_EQ(platform::GetWindowRect(s), (Rect{92, 92, 308, 208}));
    const Bitmap picture = platform::CaptureWindow(s);
    EXPECT_EQ(picture.Pixel(0, 0), 0xFFFF00FFu);
    // 215,115 is the bottom-right pixel of the 216 by 116 shadow.
    EXPECT_EQ(picture.Pixel(215, 115), 0xFFFF00FFu);

    // Moving the owner to 300,200 moves the shadow by the same offset, still 8 outside each edge.
    platform::SetWindowPos(w, 0, 300, 200, 0, 0, platform::SWP_NOSIZE | platform::SWP_NOZORDER);
    EXPECT_EQ(platform::GetWindowRect(s), (Rect{292, 192, 508, 308}));
    // The shadow hides with its owner, shows again with SW_SHOWNA, and hides when the owner is
    // minimised.
    platform::ShowWindow(w, platform::SW_HIDE);
    EXPECT_FALSE(platform::IsWindowVisible(s));
    platform::ShowWindow(w, platform::SW_SHOWNA);
    EXPECT_TRUE(platform::IsWindowVisible(s));
    platform::ShowWindow(w, platform::SW_MINIMIZE);
    EXPECT_FALSE(platform::IsWindowVisible(s));
}

TEST_F(HostWindow, AShadowHookDrawsInsteadOfTheSkin) {
    Skins("<png name=\"dlg_shadow\" src=\"104\"/>");
    for (bool keepDefault : {false, true}) {
        SCOPED_TRACE(keepDefault);
        OwnShadow hook;
        hook.answer = keepDefault;
        RecordingHost host;
        host.EnableShadow(8, &hook);
        Open(host, "<layer width=\"200\" height=\"100\"><body/></layer>");
        const Bitmap picture = platform::CaptureWindow(host.Shadow()->Hwnd());
        // With answer false the skin is not drawn at all, so 20,20 stays 0.
        EXPECT_EQ(picture.Pixel(20, 20), keepDefault ? 0xFFFF00FFu : 0u);
        // The hook drew first; the default picture goes over it.
        EXPECT_EQ(picture.Pixel(0, 0), keepDefault ? 0xFFFF00FFu : test::kBlue);
    }
    // Without the skin there is nothing to see.
    BkSkinPool::Instance().Clear();
    RecordingHost bare;
    bare.EnableShadow(8);
    Open(bare, "<layer width=\"200\" height=\"100\"><body/></layer>");
    // Once the skin pool is cleared, every one of the 216 by 116 shadow pixels is 0.
    EXPECT_EQ(CountPixels(platform::CaptureWindow(bare.Shadow()->Hwnd()), 0u), 216 * 116);
}

TEST_F(HostWindow, RealWindowsOfALayeredHostAreTopLevelWindowsOverTheirElement) {
    RecordingHost host;
    const WindowHandle w = Open(host,
                                "<layer width=\"200\" height=\"100\" layered=\"1\"><body>"
                                "<realwndex id=\"9\" pos=\"10,20,110,40\"/></body></layer>");
    // A 1 by 1 pop-up at 0,0 owned by the host, using the default window procedure. Its placement
    // and visibility are left to the element.
    platform::WindowParams p;
    p.style = platform::WS_POPUP;
    p.parent = w;
    p.rect = {0, 0, 1, 1};
    p.proc = &platform::DefWindowProc;
    const WindowHandle real = platform::CreateWindow(p);
    // The cast relies on id 9 being the realwndex element from the layout.
    auto* element = static_cast<CBkRealWndEx*>(host.FindElementById(9));
    // The element reports that it sits on a layered host before the window is attached to it.
    ASSERT_TRUE(element->OnLayeredHost());
    element->SetRealWindow(real);
    EXPECT_TRUE(platform::IsWindowVisible(real));
    // The element's 10,20,110,40 box plus the host's origin at 100,100.
    EXPECT_EQ(platform::GetWindowRect(real), (Rect{110, 120, 210, 140}));

    // It follows the host and the element.
    platform::SetWindowPos(w, 0, 300, 300, 0, 0, platform::SWP_NOSIZE | platform::SWP_NOZORDER);
    // With the host at 300,300 the box lands at 310,320,410,340. The new pos then gives
    // 300,300,350,330.
    EXPECT_EQ(platform::GetWindowRect(real), (Rect{310, 320, 410, 340}));
    host.SetElementAttribute(9, "pos", "0,0,50,30");
    EXPECT_EQ(platform::GetWindowRect(real), (Rect{300, 300, 350, 330}));
    const auto reports = host.log.Of(kNotifyRealWndRect);
    ASSERT_FALSE(reports.empty());
    // The report comes from the top-level host and carries the element's rectangle in client
    // coordinates, not the window's screen one.
    EXPECT_EQ(reports.back().idFrom, kViewExId);
    EXPECT_EQ(reports.back().rect, (Rect{0, 0, 50, 30}));
    host.SetElementVisible(9, false);
    EXPECT_FALSE(platform::IsWindowVisible(real));
    host.SetElementVisible(9, true);
    EXPECT_TRUE(platform::IsWindowVisible(real));

    // The element takes its window with it.
    host.Body().DestroyChildren();
    EXPECT_FALSE(platform::IsWindow(real));
}

TEST_F(HostWindow, ARealWindowPaintsAgainWhenTheHostPaintsItsElement) {
    RecordingHost host;
    const WindowHandle w = Open(host,
                                "<layer width=\"200\" height=\"100\"><body>"
                                "<realwnd2 id=\"9\" pos=\"10,20,110,40\"/></body></layer>");
    // Counts the child's WM_PAINT calls, so the test can see that repainting the host repaints it
    // too.
    int paints = 0;
    platform::WindowParams p;
    p.style = platform::WS_CHILD | platform::WS_VISIBLE;
    p.parent = w;
    // The control id 9 matches the realwnd2 element's id, and the child's rectangle equals the
    // element's box.
    p.controlId = 9;
    p.rect = {10, 20, 110, 40};
    p.proc = [&](WindowHandle h, std::uint32_t m, platform::WParam wp, platform::LParam lp) {
        if (m == platform::WM_PAINT) {
            ++paints;
            platform::PaintScope scope(h);
            // The child is 100 by 20, so this fills its whole client area.
            scope.Dc()->FillRect({0, 0, 100, 20}, platform::MakeColorref(0, 0, 255));
            return platform::LResult{0};
        }
        return platform::DefWindowProc(h, m, wp, lp);
    };
    platform::CreateWindow(p);
    Pump();
    const int before = paints;
    host.Invalidate({0, 0, 200, 100});
    Pump();
    EXPECT_GT(paints, before);
    // Its picture is on top of the host's.
    EXPECT_EQ(platform::CaptureWindow(w).Pixel(50, 30), test::kBlue);
}

TEST_F(HostWindow, AnAnimatedLayerGetsATimelineForTheWindowsLife) {
    for (bool anim : {false, true}) {
        SCOPED_TRACE(anim);
        RecordingHost host;
        const WindowHandle w =
            Open(host, std::string("<layer width=\"200\" height=\"100\" anim=\"") +
                           (anim ? "1" : "0") + "\"><body/></layer>");
        // The timeline exists only when anim is 1, and in that case it has already started once
        // Open returns.
        ASSERT_EQ(host.AnimationTimeline() != nullptr, anim);
        if (anim) {
            EXPECT_TRUE(host.AnimationTimeline()->IsStarted());
        }
        // Destroying the window clears the timeline in both cases.
        platform::DestroyWindow(w);
        EXPECT_EQ(host.AnimationTimeline(), nullptr);
    }
}

}  // namespace
}  // namespace zeph::ui
