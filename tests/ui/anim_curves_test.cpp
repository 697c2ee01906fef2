// Easing curves, the animation text and stepping animations with exact
// elapsed times.
#include <gtest/gtest.h>

#include <cmath>

#include "ui/anim/animation_text.h"
#include "ui/anim/bk_animate.h"
#include "ui/anim/ease_tween.h"
#include "ui/notation.h"

namespace zeph::ui {
namespace {

// One row of the curve table: the easing number, a time on a run whose duration is 1, and the
// value expected for a run that starts at 0 and changes by 100, so each expected value reads
// directly as a percentage of the change.
struct CurveCase {
    int type;
    float t;  // over duration 1, from 0 to 100
    float expected;
};

// Values worked out by hand from the curves' formulas, one or two per family
// and kind, so that a curve filed under the wrong number shows.
constexpr CurveCase kCurveCases[] = {
    {1, 0.5f, 25.0f},       {2, 0.5f, 75.0f},       {3, 0.25f, 12.5f},      {4, 0.25f, 37.5f},
    {4, 0.75f, 62.5f},      {5, 0.5f, 12.5f},       {6, 0.5f, 87.5f},       {7, 0.25f, 6.25f},
    {9, 0.5f, 6.25f},       {10, 0.5f, 93.75f},     {11, 0.25f, 3.125f},    {13, 0.5f, 3.125f},
    {14, 0.5f, 96.875f},    {15, 0.25f, 1.5625f},   {17, 0.5f, 29.28932f},  {18, 0.5f, 70.71068f},
    {19, 0.25f, 14.64466f}, {20, 0.75f, 64.64466f}, {21, 0.5f, 3.025f},     {22, 0.5f, 96.971875f},
    {23, 0.25f, 1.5125f},   {23, 0.75f, 98.48672f}, {25, 0.5f, 13.39746f},  {26, 0.5f, 86.60254f},
    {27, 0.25f, 6.69873f},  {29, 0.5f, -1.5625f},   {30, 0.5f, 101.5625f},  {31, 0.25f, 1.19694f},
    {33, 0.5f, -8.76975f},  {34, 0.5f, 108.76975f}, {35, 0.25f, -9.96818f}, {37, 0.5f, 23.4375f},
    {38, 0.5f, 76.5625f},   {39, 0.25f, 11.71875f}, {40, 0.25f, 38.28125f}, {40, 0.75f, 61.71875f},
};

// The argument order is (time, start, change, duration), so a row such as {2, 0.5f, 75.0f} asks
// easing 2 for its value halfway along a 0 to 100 run. The absolute tolerance of 1e-3 leaves room
// for rounding only, not for a neighbouring curve's value.
TEST(EaseTween, CurvesByNumberGiveTheirValues) {
    for (const CurveCase& c : kCurveCases) {
        const ease_tween::Curve curve = ease_tween::CurveOf(c.type);
        EXPECT_NEAR(curve(c.t, 0, 100, 1), c.expected, 1e-3) << "easing " << c.type;
    }
}

// The loop runs to kCurveCount inclusive, so it covers number 0 and the last curve number. A start
// of 20 and a change of 100 must give 20 at time 0 and 120 at the end. The 0.15 tolerance allows
// ends that are close but not exact.
TEST(EaseTween, EveryCurveRunsFromStartToEnd) {
    for (int type = 0; type <= ease_tween::kCurveCount; ++type) {
        const ease_tween::Curve curve = ease_tween::CurveOf(type);
        // Time 0 over duration 1 must give the start value, 20.
        EXPECT_NEAR(curve(0, 20, 100, 1), 20, 0.15f) << "easing " << type;
        EXPECT_NEAR(curve(1, 20, 100, 1), 120, 0.15f) << "easing " << type;
        // Also over a duration other than 1 (milliseconds).
        EXPECT_NEAR(curve(300, 20, 100, 300), 120, 0.15f) << "easing " << type;
    }
}

// CurveOf hands back a function pointer, so equality with &Linear shows the fallback itself. The
// inputs are 0, one past the last table number (41), a large number and a negative one.
TEST(EaseTween, NumbersOutsideTheTableAreLinear) {
    for (int type : {0, 41, 1000, -1}) {
        EXPECT_EQ(ease_tween::CurveOf(type), &ease_tween::Linear) << type;
    }
}

// These ends are compared exactly, not within a tolerance.
TEST(EaseTween, ExpoCurvesMeetTheirEndsExactly) {
    EXPECT_EQ(ease_tween::IExpo(0, 20, 100, 1), 20.0f);
    EXPECT_EQ(ease_tween::OExpo(1, 20, 100, 1), 120.0f);
    EXPECT_EQ(ease_tween::IOExpo(0, 20, 100, 1), 20.0f);
    EXPECT_EQ(ease_tween::IOExpo(1, 20, 100, 1), 120.0f);
    // The shift keeps them continuous next to the exact ends.
    EXPECT_NEAR(ease_tween::IExpo(0.001f, 20, 100, 1), 20, 0.01f);
    EXPECT_NEAR(ease_tween::OExpo(0.999f, 20, 100, 1), 120, 0.01f);
}

TEST(EaseTween, ElasticWithoutChangeStaysPut) {
    // No change means no amplitude: the phase must not become 0/0.
    for (int type = 29; type <= 32; ++type) {
        // Start 7, change 0, time 0.3: easings 29 to 32 must hand back exactly 7, not NaN.
        const float v = ease_tween::CurveOf(type)(0.3f, 7, 0, 1);
        EXPECT_EQ(v, 7.0f) << "easing " << type;
    }
}

// ------------------------------------------------------------ text grammar

struct TextCase {
    // The text under test, in the form "delay,duration[,easing]|value[:value...]".
    const char* text;
    // Colon-separated keys. They are paired with the values in order, so "x:y" with one value
    // yields only an "x" track.
    const char* keys;
    bool parses;
    // These fields default so that the rows that fail to parse need only text, keys and false.
    float delay = 0;
    float duration = 0;
    int easing = 0;
    std::vector<AnimationTrackText> tracks = {};
};

// Each value is either bracketed "[from,to]" or bare "from,to", as in the scale row, and spaces
// around the numbers are allowed. Easing 41 parses even though the curves treat it as linear, so
// the parser does not check the easing range.
TEST(AnimationText, Grammar) {
    const TextCase cases[] = {
        {"0,300,2|[0,100]:[0,0]", "x:y", true, 0, 300, 2, {{"x", 0, 100}, {"y", 0, 0}}},
        {" 100 , 500 | [ 0 , 50 ] : [0,0]", "x:y", true, 100, 500, 0, {{"x", 0, 50}, {"y", 0, 0}}},
        {"0,200|0.5,1", "scale", true, 0, 200, 0, {{"scale", 0.5f, 1}}},
        {"0,200,33|[255,0]", "alpha", true, 0, 200, 33, {{"alpha", 255, 0}}},
        {"0,200|[-40,0]", "x:y", true, 0, 200, 0, {{"x", -40, 0}}},
        {"0,200,41|[0,1]", "alpha", true, 0, 200, 41, {{"alpha", 0, 1}}},
        {"0,300,2", "x:y", false},              // no "|"
        {"300|[0,1]", "alpha", false},          // timing without ","
        {"0,300|[0 1]", "alpha", false},        // value without ","
        {"0,300|[0,1,2]", "alpha", false},      // three numbers in a value
        {"0,300|[0,1]:[0,1]", "alpha", false},  // more values than keys
        {"0,300,2,9|[0,1]", "alpha", false},    // four timing numbers
        {"a,300|[0,1]", "alpha", false},        // not a number
        {"0,300x|[0,1]", "alpha", false},       // trailing garbage
        {"0,300,1.5|[0,1]", "alpha", false},    // easing is a whole number
        {"-5,300|[0,1]", "alpha", false},       // negative delay
        {"0,-300|[0,1]", "alpha", false},       // negative duration
        {"0,300|[0,1e60]", "alpha", false},     // beyond single precision
        {"0,300|[nan,1]", "alpha", false},
        {"0,300|[0,1]:", "x:y", false},  // an empty value
        {"|", "x:y", false},
        {"", "x:y", false},
    };
    for (const TextCase& c : cases) {
        const auto parsed = ParseAnimationText(c.text, c.keys);
        // ASSERT stops the whole test at the first row whose parse outcome is wrong, so the fields
        // of a wrong parse are never compared.
        ASSERT_EQ(parsed.has_value(), c.parses) << c.text;
        if (!parsed) {
            continue;
        }
        // Exact float equality holds because every expected number here is exactly representable.
        EXPECT_EQ(parsed->delay, c.delay) << c.text;
        EXPECT_EQ(parsed->duration, c.duration) << c.text;
        EXPECT_EQ(parsed->easing, c.easing) << c.text;
        ASSERT_EQ(parsed->tracks.size(), c.tracks.size()) << c.text;
        for (std::size_t i = 0; i < c.tracks.size(); ++i) {
            EXPECT_EQ(parsed->tracks[i].key, c.tracks[i].key) << c.text;
            EXPECT_EQ(parsed->tracks[i].from, c.tracks[i].from) << c.text;
            EXPECT_EQ(parsed->tracks[i].to, c.tracks[i].to) << c.text;
        }
    }
}

// -------------------------------------------------------------- animations

TEST(Animation, OutQuadIsAtThreeQuartersHalfWay) {
    // Easing 2 at 500 of 1000 ms is 75 of a 0 to 100 run, the same value as row {2, 0.5f, 75.0f}
    // of the curve table. The y track stays 0, so the offset is (75, 0).
    CBKTransformAnimate a;
    ASSERT_TRUE(a.Parse("0,1000,2|[0,100]:[0,0]"));
    a.Step(500);
    // The second argument of Value does not come back here, because "x" exists.
    EXPECT_EQ(a.Value("x", -1), 75.0f);
    EXPECT_EQ(a.Offset(), (platform::Point{75, 0}));
}

TEST(Animation, InBackDipsBelowItsStart) {
    CBKTransformAnimate a;
    ASSERT_TRUE(a.Parse("0,1000,33|[0,100]"));
    // Stepping in 10 ms slices for a full 1000 ms finds a dip deeper than the table's -8.77 at the
    // halfway point, yet the run still ends exactly on 100.
    float lowest = 0;
    for (int ms = 0; ms < 1000; ms += 10) {
        a.Step(10);
        lowest = std::min(lowest, a.Value("x", 0));
    }
    EXPECT_LT(lowest, -9.0f);
    EXPECT_EQ(a.Value("x", 0), 100.0f);
}

TEST(Animation, DelayedTransformWaitsThenMoves) {
    CBKTransformAnimate a;
    ASSERT_TRUE(a.Parse("100,500,0|[0,50]:[0,0]"));
    const platform::Rect rect{10, 10, 30, 20};
    // Each tick is the step in ms, followed by the x offset, IsRunning and IsFinished expected
    // after that step.
    struct Tick {
        float ms;
        int x;
        bool running;
        bool finished;
    };
    // Elapsed: 50, 100, 350, 600, 700.
    const Tick ticks[] = {
        {50, 0, false, false}, {50, 0, true, false},  {250, 25, true, false},
        {250, 50, true, true}, {100, 50, true, true},
    };
    // At elapsed 50 the delay is still running, so nothing moves. At 100 the animation counts as
    // running but has not moved. At 350, 250 of 500 linear ms gives 25. At 600 and 700 it holds 50
    // and reports running and finished together.
    for (const Tick& t : ticks) {
        a.Step(t.ms);
        EXPECT_EQ(a.Apply(rect), rect.Offset(t.x, 0)) << "elapsed " << a.Elapsed();
        EXPECT_EQ(a.IsRunning(), t.running) << "elapsed " << a.Elapsed();
        EXPECT_EQ(a.IsFinished(), t.finished) << "elapsed " << a.Elapsed();
    }
}

TEST(Animation, EasingBeyondTheTableIsLinear) {
    CBKTransformAnimate linear;
    CBKTransformAnimate beyond;
    ASSERT_TRUE(linear.Parse("0,1000,0|[0,300]"));
    ASSERT_TRUE(beyond.Parse("0,1000,41|[0,300]"));
    // Easing 41 must match easing 0 at each of the ten 100 ms steps. The differing second
    // arguments of Value (-1 and -2) show that neither default leaks into the result.
    for (int i = 0; i < 10; ++i) {
        linear.Step(100);
        beyond.Step(100);
        EXPECT_EQ(beyond.Value("x", -1), linear.Value("x", -2));
    }
    EXPECT_EQ(beyond.Value("x", -1), 300.0f);
}

TEST(Animation, ChangesSmallerThanOneFrameAreSkipped) {
    // One frame at 60 Hz moves a 0-100 linear run over 1 s by 1.67.
    CBKTransformAnimate a;
    ASSERT_TRUE(a.Parse("0,1000|[0,100]"));
    // 10 ms of a 1000 ms run moves 0 to 100 by 1.0, below the 1.67 frame threshold, so the value
    // stays 0 and no change is reported.
    a.Step(10);  // would be 1.0
    EXPECT_EQ(a.Value("x", -1), 0.0f);
    EXPECT_FALSE(a.HasChanged());
    // At 20 ms the pending 2.0 exceeds 1.67 and is taken whole.
    a.Step(10);  // 2.0
    EXPECT_EQ(a.Value("x", -1), 2.0f);
    EXPECT_TRUE(a.HasChanged());
    // A step of zero moves nothing, so HasChanged describes only the latest Step, not the whole
    // run.
    a.Step(0);
    EXPECT_FALSE(a.HasChanged());
}

TEST(Animation, LastStepLandsOnTheEnd) {
    CBKTransformAnimate a;
    ASSERT_TRUE(a.Parse("0,1000|[0,100]"));
    a.Step(990);
    EXPECT_EQ(a.Value("x", -1), 99.0f);
    // Reaching the end overrides the small-change skip, so the run lands on exactly 100.
    a.Step(10);  // only 1.0 further, less than a frame's change
    EXPECT_EQ(a.Value("x", -1), 100.0f);
}

TEST(Animation, ResetStartsOver) {
    CBKAlphaAnimate a;
    ASSERT_TRUE(a.Parse("0,100|[0,255]"));
    a.Step(100);
    EXPECT_EQ(a.Opacity(), 255);
    // Reset returns to the start value, 0, and leaves the animation not both running and finished.
    a.Reset();
    EXPECT_EQ(a.Opacity(), 0);
    EXPECT_FALSE(a.IsRunning() && a.IsFinished());
    a.Step(50);
    // Half of 0 to 255 is 127.5. Opacity shows 128, so it rounds rather than truncates.
    EXPECT_EQ(a.Value("alpha", -1), 127.5f);
    EXPECT_EQ(a.Opacity(), 128);
}

TEST(Animation, UnparsedTextNeverRuns) {
    CBKTransformAnimate a;
    // The text has no "|", so parsing fails. Stepping then changes nothing and Apply hands back
    // the rectangle unchanged.
    EXPECT_FALSE(a.Parse("0,100"));
    a.Step(1000);
    EXPECT_FALSE(a.IsParsed());
    EXPECT_FALSE(a.IsRunning());
    EXPECT_FALSE(a.IsFinished());
    EXPECT_EQ(a.Apply({0, 0, 10, 10}), (platform::Rect{0, 0, 10, 10}));
}

TEST(Animation, ZeroDurationJumpsAfterTheDelay) {
    CBKTransformAnimate a;
    ASSERT_TRUE(a.Parse("100,0|[0,30]"));
    // Elapsed 100 only ends the delay: x is still 0 and, with zero duration, the animation is not
    // yet running. One more millisecond jumps straight to 30 and finishes.
    a.Step(100);
    EXPECT_EQ(a.Offset().x, 0);
    EXPECT_FALSE(a.IsRunning());
    a.Step(1);
    EXPECT_EQ(a.Offset().x, 30);
    EXPECT_TRUE(a.IsFinished());
}

TEST(Animation, ScaleKeepsTheCentre) {
    CBKScaleAnimate a;
    ASSERT_TRUE(a.Parse("0,100|[0.5,1]"));
    const platform::Rect rect{10, 10, 110, 60};
    // The 100 x 50 rect is centred at (60, 35). Half size is 50 x 25 about that centre: left 60 -
    // 25 = 35, top 35 - 12.5 truncated to 22, giving right 85 and bottom 47.
    EXPECT_EQ(a.Apply(rect), (platform::Rect{35, 22, 85, 47}));
    a.Step(100);
    EXPECT_EQ(a.Apply(rect), rect);
}

TEST(Animation, AlphaIsClampedToAByte) {
    CBKAlphaAnimate a;
    // Values from -50 to 400 are clamped to 0 at the start and 255 at the end.
    ASSERT_TRUE(a.Parse("0,100|[-50,400]"));
    EXPECT_EQ(a.Opacity(), 0);
    a.Step(100);
    EXPECT_EQ(a.Opacity(), 255);
}

TEST(Animation, HugeValuesStayInsideCoordinates) {
    CBKTransformAnimate a;
    // After one step of a 1 ms run the offsets are 3e38 and -3e38, which are clamped to plus and
    // minus kMaxCoordinate.
    ASSERT_TRUE(a.Parse("0,1|[0,3e38]:[0,-3e38]"));
    a.Step(1);
    const platform::Rect r = a.Apply({0, 0, 10, 10});
    EXPECT_EQ(r.left, kMaxCoordinate);
    EXPECT_EQ(r.top, -kMaxCoordinate);
    // A change beyond single precision (3e38 - -3e38) makes the exponential
    // curve's end no number at all; the element then stays put.
    CBKTransformAnimate overflow;
    ASSERT_TRUE(overflow.Parse("0,100,21|[-3e38,3e38]"));
    overflow.Step(100);
    ASSERT_TRUE(std::isnan(overflow.Value("x", 0)));
    EXPECT_EQ(overflow.Apply({0, 0, 10, 10}), (platform::Rect{0, 0, 10, 10}));
    CBKAlphaAnimate alpha;
    ASSERT_TRUE(alpha.Parse("0,100,21|[-3e38,3e38]"));
    alpha.Step(100);
    // A NaN value gives full opacity rather than zero.
    EXPECT_EQ(alpha.Opacity(), 255);
    CBKScaleAnimate scale;
    ASSERT_TRUE(scale.Parse("0,100,21|[-3e38,3e38]"));
    scale.Step(100);
    // The scale animation also leaves the rect unchanged when its value is not a number.
    EXPECT_EQ(scale.Apply({0, 0, 10, 10}), (platform::Rect{0, 0, 10, 10}));
}

}  // namespace
}  // namespace zeph::ui
