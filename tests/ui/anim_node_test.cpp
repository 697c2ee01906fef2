// The animation timeline and the `animate` node, driven by a clock the test
// moves by hand.
#include <gtest/gtest.h>

#include "platform/windows/timer.h"
#include "platform/windows/window.h"
#include "tests/ui/host_fixture.h"
#include "tests/ui/ui_fixture.h"
#include "ui/anim/animate_node.h"
#include "ui/anim/animation_timeline.h"

namespace zeph::test {
namespace {

using ui::BkAnimationHandler;
using ui::CBKAnimateNode;
using ui::CBkAnimationTimelineManager;

// ---------------------------------------------------------------- timeline

struct CountingHandler : BkAnimationHandler {
    // Counts each tick and keeps the time it was given, then runs the optional hook, so a test can
    // register or unregister handlers from inside a tick.
    void OnAnimationTick(std::uint64_t nowMs) override {
        ++ticks;
        lastNow = nowMs;
        if (onTick) {
            onTick();
        }
    }
    int ticks = 0;
    std::uint64_t lastNow = 0;
    // Empty unless a test sets it; when set it runs at the end of every tick this handler
    // receives.
    std::function<void()> onTick;
};

// A second Register of the same handler returns false and leaves the count at one; once
// unregistered, the handler can be registered again.
TEST(AnimationTimeline, RegistersEachHandlerOnce) {
    CBkAnimationTimelineManager timeline([] { return 0; });
    CountingHandler a;
    EXPECT_TRUE(timeline.Register(&a));
    EXPECT_FALSE(timeline.Register(&a));
    EXPECT_EQ(timeline.HandlerCount(), 1u);
    timeline.Unregister(&a);
    EXPECT_FALSE(timeline.IsRegistered(&a));
    EXPECT_TRUE(timeline.Register(&a));
}

// Built with no clock function, the timeline reads the ManualTimerClock, and its timer runs only
// while at least one handler is registered.
TEST(AnimationTimeline, TimerTicksHandlersOnTheTimerClock) {
    platform::ManualTimerClock clock;
    CBkAnimationTimelineManager timeline;
    // Start must succeed first: it creates the window that owns the timer, and the test later
    // sends a message to that window.
    ASSERT_TRUE(timeline.Start());
    CountingHandler a;
    EXPECT_FALSE(timeline.IsTimerRunning());  // nothing to animate yet
    timeline.Register(&a);
    EXPECT_TRUE(timeline.IsTimerRunning());
    // The clock has not moved yet, so pumping delivers no tick.
    platform::PumpPendingMessages();
    EXPECT_EQ(a.ticks, 0);
    // After 16 ms the timer fires once, and the handler receives the clock's own reading, not a
    // count of frames.
    clock.Advance(16);
    platform::PumpPendingMessages();
    EXPECT_EQ(a.ticks, 1);
    EXPECT_EQ(a.lastNow, clock.NowMs());
    clock.Advance(1);  // the timer's period
    platform::PumpPendingMessages();
    EXPECT_EQ(a.ticks, 2);
    // Another timer of the same window is not the timeline's.
    platform::SendMessage(timeline.TimerWindow(), platform::WM_TIMER, 7);
    EXPECT_EQ(a.ticks, 2);
    // With the last handler gone the timer stops, even though the window still exists.
    timeline.Unregister(&a);
    EXPECT_FALSE(timeline.IsTimerRunning());
    // Stop destroys the timer window, so its handle no longer names a window.
    timeline.Stop();
    EXPECT_FALSE(platform::IsWindow(timeline.TimerWindow()));
}

// The first handler, registered earlier, runs first and removes the second; the second is not
// called in that same tick.
TEST(AnimationTimeline, HandlerUnregisteredDuringATickIsNotCalled) {
    CBkAnimationTimelineManager timeline([] { return 0; });
    CountingHandler first;
    CountingHandler second;
    first.onTick = [&] { timeline.Unregister(&second); };
    timeline.Register(&first);
    timeline.Register(&second);
    timeline.Tick();
    EXPECT_EQ(first.ticks, 1);
    EXPECT_EQ(second.ticks, 0);
}

// A handler added during a tick is not called in that tick, only from the next one.
TEST(AnimationTimeline, HandlerRegisteredDuringATickWaitsForTheNext) {
    CBkAnimationTimelineManager timeline([] { return 0; });
    CountingHandler first;
    CountingHandler late;
    first.onTick = [&] { timeline.Register(&late); };
    timeline.Register(&first);
    timeline.Tick();
    EXPECT_EQ(late.ticks, 0);
    timeline.Tick();
    EXPECT_EQ(late.ticks, 1);
}

// -------------------------------------------------------------------- node

class AnimateNodeTest : public UiTest {
  protected:
    void SetUp() override {
        UiTest::SetUp();
        // The page is white and the boxes are red, so a pixel shows whether the box covers it.
        Styles(R"(<class name="page" crbg="FFFFFF"/><class name="red" crbg="FF0000"/>)");
    }

    // A 40 x 20 red box in a white 200 x 100 page, inside an animate node
    // with the given attributes.
    void Load(std::string_view attributes, bool withTimeline = true) {
        const std::string layout = Layer(
            "<body class=\"page\"><animate id=\"5\" pos=\"0,0,40,20\" " + std::string(attributes) +
            "><dlg pos=\"0,0,-0,-0\" class=\"red\"/></animate></body>");
        ASSERT_TRUE(view.LoadLayoutText(layout));
        // Without a timeline the view has none at all, which lets tests install a host-timer
        // timeline themselves or check the no-timeline path; with one, the timeline's clock reads
        // `now`, so only Advance moves time.
        if (withTimeline) {
            view.SetAnimationTimeline(
                std::make_unique<CBkAnimationTimelineManager>([this] { return now; }));
        }
        // dynamic_cast gives null if element 5 is not an animate node, and the ASSERT then ends
        // the test.
        node = dynamic_cast<CBKAnimateNode*>(view.FindElementById(5));
        ASSERT_NE(node, nullptr);
    }
    // Each call is one frame: the fixture time moves first, and then a single Tick sees the new
    // time.
    void Advance(std::uint64_t ms) {
        now += ms;
        view.AnimationTimeline()->Tick();
    }

    std::uint64_t now = 1000;
    ui::CBkViewImpl view{ui::HostKind::ViewEx};
    CBKAnimateNode* node = nullptr;
};

TEST_F(AnimateNodeTest, SlidesAlongItsTransformAndStops) {
    // Judged by the rects checked below, this moves the box from offset (0,0) to (40,10) over 100
    // ms.
    Load(R"(transform="0,100|[0,40]:[0,10]")");
    platform::Bitmap b = Render(view, 200, 100);
    EXPECT_TRUE(node->IsPlaying());
    EXPECT_EQ(b.Pixel(5, 5), kRed);
    EXPECT_EQ(b.Pixel(45, 5), kWhite);

    // At 50 of 100 ms the offset is (20,5), so the 40 x 20 box covers (20,5)-(60,25), and its old
    // place at (5,10) is white again.
    Advance(50);
    Repaint(view, b);
    EXPECT_EQ(node->DrawnRect(), (platform::Rect{20, 5, 60, 25}));
    EXPECT_EQ(b.Pixel(5, 10), kWhite);  // the old place is drawn again
    EXPECT_EQ(b.Pixel(25, 10), kRed);
    EXPECT_EQ(b.Pixel(25, 2), kWhite);

    // At 100 ms the offset is (40,10), so the box covers (40,10)-(80,30); the play ends and the
    // node leaves the timeline.
    Advance(50);
    Repaint(view, b);
    EXPECT_EQ(b.Pixel(45, 15), kRed);
    EXPECT_EQ(b.Pixel(35, 15), kWhite);
    EXPECT_FALSE(node->IsPlaying());
    EXPECT_EQ(view.AnimationTimeline()->HandlerCount(), 0u);
}

TEST_F(AnimateNodeTest, PlaysOnTheHostTimerWithTheTimerClock) {
    platform::ManualTimerClock clock;
    Load(R"(transform="0,100|[0,40]:[0,10]")", false);
    // With no clock function this timeline uses the timer clock, and it is started before the view
    // takes ownership of it.
    auto timeline = std::make_unique<CBkAnimationTimelineManager>();
    ASSERT_TRUE(timeline->Start());
    view.SetAnimationTimeline(std::move(timeline));
    platform::Bitmap b = Render(view, 200, 100);
    // Three frames of 17 ms make 51 ms, just past half; offsets of 20.4 and 5.1 still land on the
    // half-way rect.
    for (int frame = 0; frame < 3; ++frame) {
        clock.Advance(17);
        platform::PumpPendingMessages();
    }
    Repaint(view, b);
    EXPECT_EQ(node->DrawnRect(), (platform::Rect{20, 5, 60, 25}));
    EXPECT_EQ(b.Pixel(25, 10), kRed);
    EXPECT_EQ(b.Pixel(5, 10), kWhite);
    // The clock now reads 111 ms, past the 100 ms end, so the play stops and, with no handler
    // left, so does the timer.
    clock.Advance(60);
    platform::PumpPendingMessages();
    EXPECT_FALSE(node->IsPlaying());
    EXPECT_FALSE(view.AnimationTimeline()->IsTimerRunning());
}

TEST_F(AnimateNodeTest, RepaintsOnlyWhenAValueMoved) {
    // 40 pixels in 100 ms: one 60 Hz frame is 6.7 pixels.
    Load(R"(transform="0,100|[0,40]")");
    Render(view, 200, 100);
    // 1 ms moves the box 0.4 pixels, which changes no drawn position, so nothing is invalidated.
    Advance(1);
    EXPECT_FALSE(view.IsDirty());
    // After 21 ms the box has moved 8.4 pixels.
    Advance(20);
    EXPECT_TRUE(view.IsDirty());
    // The invalid area joins the old place, 0 to 40, and the new one, 8 to 48.
    EXPECT_EQ(view.InvalidRegion().Bounds(), (platform::Rect{0, 0, 48, 20}));
}

TEST_F(AnimateNodeTest, AlphaBlendsTheChildren) {
    // Alpha rises from 0 to 255 over 100 ms, so at the start the red box is fully transparent over
    // white.
    Load(R"(alpha="0,100|[0,255]")");
    platform::Bitmap b = Render(view, 200, 100);
    EXPECT_EQ(b.Pixel(5, 5), kWhite);
    Advance(50);
    Repaint(view, b);
    // Bits 16 to 23 are red here; red stays 255 because both colours have full red, while green
    // and blue fall from 255 to about 127 at half opacity.
    const std::uint32_t p = b.Pixel(5, 5);
    EXPECT_EQ(p >> 16 & 0xFF, 0xFFu);
    EXPECT_NEAR(static_cast<int>(p >> 8 & 0xFF), 127, 2);
    EXPECT_NEAR(static_cast<int>(p & 0xFF), 127, 2);
    Advance(50);
    Repaint(view, b);
    EXPECT_EQ(b.Pixel(5, 5), kRed);
}

TEST_F(AnimateNodeTest, ScalesAboutItsCentre) {
    // At 50 ms the scale is 0.5, so the 40 x 20 box becomes 20 x 10 around its centre (20,10),
    // giving (10,5)-(30,15); at scale 0 nothing covers the centre.
    Load(R"(scale="0,100|[0,1]")");
    platform::Bitmap b = Render(view, 200, 100);
    EXPECT_EQ(b.Pixel(20, 10), kWhite);
    Advance(50);
    Repaint(view, b);
    EXPECT_EQ(node->DrawnRect(), (platform::Rect{10, 5, 30, 15}));
    EXPECT_EQ(b.Pixel(20, 10), kRed);
    EXPECT_EQ(b.Pixel(5, 10), kWhite);
    EXPECT_EQ(b.Pixel(20, 2), kWhite);
}

TEST_F(AnimateNodeTest, HideAfterPlayHidesAtTheEndAndShowingPlaysAgain) {
    // At the end of the play the node hides itself, so neither the start place nor the end place
    // is drawn.
    Load(R"(hide_after_play="1" transform="0,100|[0,40]")");
    platform::Bitmap b = Render(view, 200, 100);
    Advance(100);
    Repaint(view, b);
    EXPECT_FALSE(node->IsVisible());
    EXPECT_EQ(b.Pixel(45, 5), kWhite);
    EXPECT_EQ(b.Pixel(5, 5), kWhite);

    // Showing the node again restarts the play from its first value, which puts the box back at
    // the origin.
    view.SetElementVisible(5, true);
    Repaint(view, b);
    EXPECT_TRUE(node->IsPlaying());
    EXPECT_EQ(b.Pixel(5, 5), kRed);
}

TEST_F(AnimateNodeTest, HidingStopsThePlay) {
    // Hiding the node mid-play stops it and removes it from the timeline.
    Load(R"(transform="0,100|[0,40]")");
    Render(view, 200, 100);
    view.SetElementVisible(5, false);
    EXPECT_FALSE(node->IsPlaying());
    EXPECT_EQ(view.AnimationTimeline()->HandlerCount(), 0u);
}

TEST_F(AnimateNodeTest, WithoutATimelineTheEndShowsAtOnce) {
    // With no timeline the first render already draws the end state, the box at (40,0)-(80,20).
    Load(R"(transform="0,100|[0,40]")", false);
    platform::Bitmap b = Render(view, 200, 100);
    EXPECT_FALSE(node->IsPlaying());
    EXPECT_EQ(b.Pixel(5, 5), kWhite);
    EXPECT_EQ(b.Pixel(45, 5), kRed);
}

TEST_F(AnimateNodeTest, UnparsedAnimationDrawsInPlace) {
    // A transform with only its timing part does not play, and the children are drawn at the
    // node's own place; the group name is still read.
    Load(R"(transform="0,100" group="g")");
    platform::Bitmap b = Render(view, 200, 100);
    EXPECT_FALSE(node->IsPlaying());
    EXPECT_EQ(node->Group(), "g");
    EXPECT_EQ(b.Pixel(5, 5), kRed);
}

TEST_F(AnimateNodeTest, GroupPlaysOnlyItsNodes) {
    ASSERT_TRUE(view.LoadLayoutText(Layer(R"(<body>
        <animate id="1" pos="0,0,10,10" group="a" transform="0,100|[0,40]"/>
        <dlg pos="0,20,-0,-0"><animate id="2" pos="0,0,10,10" group="a" alpha="0,100|[0,255]"/></dlg>
        <animate id="3" pos="0,50,10,60" group="b" transform="0,100|[0,40]"/>
      </body>)")));
    view.SetAnimationTimeline(
        std::make_unique<CBkAnimationTimelineManager>([this] { return now; }));
    // The search reaches node 2 inside the dlg, so both nodes of group "a" start, while node 3 in
    // group "b" is not registered.
    EXPECT_EQ(ui::PlayAnimationGroup(view.Body(), "a"), 2);
    EXPECT_EQ(view.AnimationTimeline()->HandlerCount(), 2u);
}

TEST_F(AnimateNodeTest, TimelineReplacedWhilePlayingEndsThePlay) {
    // Dropping the timeline while the node plays ends the play rather than leaving the node
    // waiting for ticks.
    Load(R"(transform="0,100|[0,40]")");
    Render(view, 200, 100);
    view.SetAnimationTimeline(nullptr);
    EXPECT_FALSE(node->IsPlaying());
}

}  // namespace
}  // namespace zeph::test

namespace zeph::test {
namespace {

class AnimatedHostTest : public HostTest {};

// A layer with anim="1" gives the host a running timeline; six frames of 17 ms make 102 ms, past
// the 100 ms end, so the box sits at (40,0), the origin is white, and the timer has stopped.
TEST_F(AnimatedHostTest, HostWithAnimHasATimelineThatMovesItsNodes) {
    platform::ManualTimerClock clock;
    Styles(R"(<class name="page" crbg="FFFFFF"/><class name="red" crbg="FF0000"/>)");
    RecordingHost host;
    const platform::WindowHandle hwnd =
        Open(host, Layer(R"(<body class="page"><animate id="5" pos="0,0,40,20"
            transform="0,100|[0,40]:[0,0]"><dlg pos="0,0,-0,-0" class="red"/></animate></body>)",
                         R"(width="200" height="100" anim="1")"));
    ASSERT_NE(host.AnimationTimeline(), nullptr);
    EXPECT_TRUE(host.AnimationTimeline()->IsTimerRunning());
    EXPECT_EQ(host.BackBuffer().Pixel(5, 5), kRed);
    for (int frame = 0; frame < 6; ++frame) {
        clock.Advance(17);
        Pump();
    }
    EXPECT_EQ(host.BackBuffer().Pixel(5, 5), kWhite);
    EXPECT_EQ(host.BackBuffer().Pixel(45, 5), kRed);
    EXPECT_FALSE(host.AnimationTimeline()->IsTimerRunning());
    // Destroying the window also drops the host's timeline.
    platform::DestroyWindow(hwnd);
    EXPECT_EQ(host.AnimationTimeline(), nullptr);
}

TEST_F(AnimatedHostTest, HostWithoutAnimHasNoTimeline) {
    RecordingHost host;
    const platform::WindowHandle hwnd = Open(host, Layer(R"(<body/>)"));
    // Without the anim attribute the host gets no timeline.
    EXPECT_EQ(host.AnimationTimeline(), nullptr);
    platform::DestroyWindow(hwnd);
}

}  // namespace
}  // namespace zeph::test
