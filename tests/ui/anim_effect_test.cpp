// Window effects played over a headless screen: the frames the effect
// window shows, the messages the screen hears and the worker's pace, with a
// pacer that never sleeps.
#include <gtest/gtest.h>

#include "platform/drawing/image.h"
#include "platform/windows/window.h"
#include "tests/ui/effect_pacer.h"
#include "tests/ui/effect_screen.h"
#include "tests/ui/ui_fixture.h"
#include "ui/anim/wnd_animate.h"

namespace zeph::test {
namespace {

using platform::Rect;
using ui::effect::PlayType;

struct RecordedFrame {
    PlayType type;
    int step;
    platform::Bitmap image;
    platform::Point position;
    int opacity;
};

constexpr std::uint32_t kWake = platform::WM_APP + 1;

// A 100 x 60 screen at (200, 100) with its view as a child filling it; the
// screen shows itself on 1026 and logs what it hears.
class WindowEffectTest : public UiTest {
  protected:
    void SetUp() override {
        UiTest::SetUp();
        const EffectScreen made = CreateEffectScreen({200, 100}, picture, [this](std::uint32_t m) {
            log.push_back(m == ui::effect::kMsgEffectOpened ? "opened" : "closed");
        });
        screen = made.screen;
        view = made.view;
        ASSERT_NE(view, 0u);
        PaintHalves(picture);
    }
    void TearDown() override { platform::DestroyWindow(screen); }

    void Prepare(ui::CWndAnimateBase& effect, std::shared_ptr<TestPacer> p = nullptr) {
        pacer = p ? p : std::make_shared<TestPacer>();
        effect.SetPacer(pacer);
        effect.SetPictureSource(&picture);
        effect.SetFrameObserver([this](const ui::EffectFrame& f) {
            frames.push_back({f.type, f.step, f.image->Clone(), f.position, f.opacity});
            log.push_back("frame " + std::to_string(f.step));
            // Frames arrive as sent messages, which do not end a wait for a
            // message: wake the test's loop so that it looks again.
            platform::PostMessage(0, kWake);
        });
    }
    void Finish(ui::CWndAnimateBase& effect) {
        platform::RunModalLoop([&] { return !effect.IsWorkerBusy(); });
        platform::PumpPendingMessages();
    }
    std::vector<std::string> FramesThen(const std::string& last, int count) {
        std::vector<std::string> v;
        for (int i = 0; i < count; ++i) {
            v.push_back("frame " + std::to_string(i));
        }
        v.push_back(last);
        return v;
    }

    platform::WindowHandle screen = 0;
    platform::WindowHandle view = 0;
    platform::Bitmap picture{100, 60};
    std::shared_ptr<TestPacer> pacer;
    std::vector<RecordedFrame> frames;
    std::vector<std::string> log;
};

// The effect window is 135 x 85; a w x h picture is centred in it.
Rect CentredIn135x85(int w, int h) {
    return Rect::FromSize((135 - w) / 2, (85 - h) / 2, w, h);
}

TEST_F(WindowEffectTest, OpeningGrowsTheScreenAndShowsItAfterTheLastFrame) {
    ui::CLiteWndAnimate effect;
    Prepare(effect);
    ASSERT_TRUE(effect.SetEffectKinds(0, 0));
    EXPECT_NE(effect.PlayEffect(view, 5), 0u);
    EXPECT_TRUE(effect.IsRunning());
    const platform::WindowHandle window = effect.EffectWindow();
    ASSERT_NE(window, 0u);
    EXPECT_TRUE(platform::IsWindowVisible(window));
    EXPECT_EQ(platform::GetWindowRect(window), Rect::FromSize(183, 88, 135, 85));
    EXPECT_NE(platform::GetWindowLong(window, platform::GWL_EXSTYLE) & platform::WS_EX_TOPMOST, 0);
    Finish(effect);

    EXPECT_EQ(log, FramesThen("opened", 13));
    EXPECT_EQ(pacer->Waits(), std::vector<unsigned>(13, 15));
    ASSERT_EQ(frames.size(), 13u);
    for (const RecordedFrame& f : frames) {
        EXPECT_EQ(f.opacity, (f.step * 100 / 12) * 240 / 100) << f.step;
        EXPECT_EQ(f.position, (platform::Point{183, 88}));
    }
    // The grown picture (108 x 68) at step 6 is 54 x 34 about the centre.
    const Rect half = CentredIn135x85(54, 34);
    const platform::Bitmap& mid = frames[6].image;
    EXPECT_NE(mid.Pixel(half.left + 10, half.top + 17), 0u);
    EXPECT_EQ(mid.Pixel(half.left - 1, half.top + 17), 0u);
    EXPECT_EQ(mid.Pixel(half.left + 10, half.top - 1), 0u);
    EXPECT_EQ(frames[12].opacity, 240);
    EXPECT_FALSE(effect.IsRunning());
    EXPECT_FALSE(platform::IsWindow(window));  // 1025 took it away
    EXPECT_TRUE(platform::IsWindowVisible(screen));
}

TEST_F(WindowEffectTest, ClosingShrinksTheScreenThenEndsIt) {
    ui::CLiteWndAnimate effect;
    Prepare(effect);
    ASSERT_TRUE(effect.SetEffectKinds(0, 0));
    // Closing shapes run over the opening frame count, which the opening
    // sets: open first, as a message box does.
    ASSERT_NE(effect.PlayEffect(view, 5), 0u);
    Finish(effect);
    ASSERT_TRUE(platform::IsWindowVisible(screen));
    frames.clear();
    log.clear();
    EXPECT_NE(effect.PlayEffect(view, 0), 0u);
    EXPECT_FALSE(platform::IsWindowVisible(screen));  // the effect stands in for it
    Finish(effect);

    EXPECT_EQ(log, FramesThen("closed", 13));
    EXPECT_EQ(pacer->Waits(), std::vector<unsigned>(13 + 13, 15));
    ASSERT_EQ(frames.size(), 13u);
    EXPECT_EQ(frames[0].opacity, 255);
    EXPECT_EQ(frames[6].opacity, 135);
    EXPECT_EQ(frames[12].opacity, 15);
    const Rect half = CentredIn135x85(54, 34);
    const platform::Bitmap& mid = frames[6].image;
    // The picture's 4-pixel margin is 2 pixels at half size.
    EXPECT_NE(mid.Pixel(half.left + 2, half.top + 17), 0u);
    EXPECT_NE(mid.Pixel(half.right - 3, half.top + 17), 0u);
    EXPECT_EQ(mid.Pixel(half.left + 1, half.top + 17), 0u);
    EXPECT_EQ(mid.Pixel(half.left - 1, half.top + 17), 0u);
    EXPECT_EQ(mid.Pixel(half.right, half.top + 17), 0u);
    EXPECT_EQ(mid.Pixel(half.left + 27, half.bottom), 0u);
    EXPECT_EQ(effect.EffectWindow(), 0u);
}

TEST_F(WindowEffectTest, OnlyClosingOpeningAndMinimisingPlay) {
    ui::CLiteWndAnimate effect;
    Prepare(effect);
    for (int type : {3, 1, -1, 7}) {
        EXPECT_EQ(effect.PlayEffect(view, type), 0u) << type;
        EXPECT_EQ(effect.EffectWindow(), 0u) << type;
        EXPECT_FALSE(effect.IsRunning()) << type;
    }
    EXPECT_EQ(effect.PlayEffect(0, 5), 0u);  // no target and none before
    EXPECT_EQ(effect.PlayEffect(0x7FFF0000, 5), 0u);
    EXPECT_TRUE(pacer->Waits().empty());
}

TEST_F(WindowEffectTest, KindsCannotChangeWhileAnEffectRuns) {
    ui::CLiteWndAnimate effect;
    Prepare(effect, std::make_shared<TestPacer>(true));
    ASSERT_TRUE(effect.SetEffectKinds(0, 0));
    ASSERT_NE(effect.PlayEffect(view, 5), 0u);
    EXPECT_FALSE(effect.SetEffectKinds(2, 3));
    EXPECT_EQ(effect.OpeningKind(), 0);
    EXPECT_EQ(effect.ClosingKind(), 0);
    pacer->Open(100);
    Finish(effect);
    EXPECT_TRUE(effect.SetEffectKinds(2, 3));
    EXPECT_EQ(effect.OpeningKind(), 2);
    EXPECT_EQ(effect.ClosingKind(), 3);
}

TEST_F(WindowEffectTest, WithoutAPictureFramesAreEmptyButTheScreenHearsTheEnd) {
    ui::CLiteWndAnimate effect;
    Prepare(effect);
    effect.SetPictureSource(nullptr);
    ASSERT_NE(effect.PlayEffect(view, 5), 0u);
    Finish(effect);
    EXPECT_EQ(log.back(), "opened");
    for (const RecordedFrame& f : frames) {
        EXPECT_EQ(f.image.Pixel(67, 42), 0u) << f.step;
    }
}

TEST_F(WindowEffectTest, GoingAwayMidPlayStopsTheWorkerQuietly) {
    auto gate = std::make_shared<TestPacer>(true);
    {
        ui::CLiteWndAnimate effect;
        Prepare(effect, gate);
        ASSERT_NE(effect.PlayEffect(view, 5), 0u);
        gate->Open(2);
        platform::RunModalLoop([&] { return frames.size() == 3; });
    }
    gate->Open(100);
    // The worker wakes its thread when it ends; nothing it did on the way
    // may reach the screen.
    bool ended = false;
    platform::RunModalLoop([&] { return ended; },
                           [&](const platform::Message& m) {
                               ended = ended || (m.hwnd == 0 && m.message == platform::WM_NULL);
                               return false;
                           });
    EXPECT_EQ(log, (std::vector<std::string>{"frame 0", "frame 1", "frame 2"}));
}

TEST_F(WindowEffectTest, ANewPlayReplacesTheRunningOne) {
    auto gate = std::make_shared<TestPacer>(true);
    platform::ShowWindow(screen, platform::SW_SHOWNA);
    ui::CLiteWndAnimate effect;
    Prepare(effect, gate);
    ASSERT_NE(effect.PlayEffect(view, 5), 0u);
    const platform::WindowHandle first = effect.EffectWindow();
    gate->Open(1);
    platform::RunModalLoop([&] { return frames.size() == 2; });
    ASSERT_NE(effect.PlayEffect(view, 0), 0u);
    EXPECT_FALSE(platform::IsWindow(first));
    gate->Open(100);
    Finish(effect);
    EXPECT_EQ(log.back(), "closed");
    EXPECT_EQ(std::count(log.begin(), log.end(), "opened"), 0);
    EXPECT_FALSE(effect.IsRunning());
}

TEST_F(WindowEffectTest, MinimisingShrinksFadesAndMinimisesTheScreen) {
    platform::ShowWindow(screen, platform::SW_SHOWNA);
    platform::UpdateWindow(screen);
    ui::CLiteWndAnimate effect;
    Prepare(effect);
    ASSERT_NE(effect.PlayEffect(view, 6), 0u);
    Finish(effect);
    EXPECT_EQ(pacer->Waits(), std::vector<unsigned>(19, 30));
    ASSERT_EQ(frames.size(), 19u);
    platform::Size size{135, 85};
    for (const RecordedFrame& f : frames) {
        if (f.step > 0) {
            size = ui::effect::MinimiseStepSize(size);
        }
        EXPECT_EQ(f.image.Width(), size.cx) << f.step;
        EXPECT_EQ(f.image.Height(), size.cy) << f.step;
        EXPECT_EQ(f.opacity, ui::effect::MinimiseOpacity(f.step)) << f.step;
    }
    // The first frame is the screen where it stands: red at its left edge.
    EXPECT_EQ(frames[0].image.Pixel(13 + 4 + 2, 8 + 4 + 30), kRed);
    EXPECT_TRUE(platform::IsIconic(screen));
    EXPECT_EQ(effect.EffectWindow(), 0u);
    EXPECT_FALSE(effect.IsRunning());
}

TEST_F(WindowEffectTest, RoundedEffectCutsTheWindowCornersAndShadowsTheMargin) {
    Skins(R"(<png name="dlg_shadow" src="104"/>)");
    ui::CWndAnimate effect;
    Prepare(effect);
    ASSERT_TRUE(effect.SetEffectKinds(3, 0));
    ASSERT_NE(effect.PlayEffect(view, 5), 0u);
    Finish(effect);
    ASSERT_FALSE(frames.empty());
    // Step 0 of opening kind 3 fills the whole effect window.
    const platform::Bitmap& full = frames[0].image;
    EXPECT_EQ(full.Pixel(0, 0), 0u);
    EXPECT_EQ(full.Pixel(2, 0), 0u);
    EXPECT_EQ(full.Pixel(0, 2), 0u);
    EXPECT_EQ(full.Pixel(1, 1), 0u);
    EXPECT_NE(full.Pixel(3, 0), 0u);  // shadow skin in the margin
    EXPECT_NE(full.Pixel(134, 42), 0u);
    EXPECT_EQ(full.Pixel(134, 84), 0u);
    // The last frame: the 108 x 68 picture with the staircase at the
    // screen's own corners (picture offset 4 inside it).
    const platform::Bitmap& last = frames[10].image;
    const Rect grown = CentredIn135x85(108, 68);
    EXPECT_EQ(last.Pixel(grown.left + 4, grown.top + 4), 0u);
    EXPECT_EQ(last.Pixel(grown.left + 6, grown.top + 4), 0u);
    EXPECT_NE(last.Pixel(grown.left + 7, grown.top + 4), 0u);
    EXPECT_NE(last.Pixel(grown.left + 5, grown.top + 6), 0u);
    EXPECT_NE(last.Pixel(grown.left + 1, grown.top + 30), 0u);  // margin shadow
}

TEST_F(WindowEffectTest, KindFiveOpensFromALineOfLight) {
    for (const bool withSkin : {true, false}) {
        ui::BkSkinPool::Instance().Clear();
        if (withSkin) {
            Skins(R"(<png name="white_light" src="104"/>)");
        }
        frames.clear();
        ui::CLiteWndAnimate effect;
        Prepare(effect);
        ASSERT_TRUE(effect.SetEffectKinds(5, 5));
        ASSERT_NE(effect.PlayEffect(view, 5), 0u);
        Finish(effect);
        ASSERT_EQ(frames.size(), 17u);
        // Step 6: a line 6 * 135 / 13 = 62 wide and 7 high across the middle.
        const Rect line = CentredIn135x85(62, 7);
        const platform::Bitmap& light = frames[6].image;
        EXPECT_EQ(light.Pixel(line.left + 1, line.top + 3) != 0, withSkin);
        EXPECT_EQ(light.Pixel(line.left - 2, line.top + 3), 0u);
        EXPECT_EQ(light.Pixel(67, line.top - 2), 0u);
        EXPECT_EQ(frames[6].opacity, 255);
        // Step 16: the whole picture.
        EXPECT_EQ(frames[16].image.Pixel(67 - 20, 42), kRed);
    }
}

TEST_F(WindowEffectTest, OpeningFramesRecordedAsPictures) {
    // A small message box: a blue header, a white page, a red button.
    Styles(R"(<class name="head" crbg="2F91D7"/><class name="page" crbg="FFFFFF"/>)"
           R"(<class name="btn" crbg="E53935"/><class name="title" crtext="FFFFFF"/>)");
    ui::CBkViewImpl box(ui::HostKind::ViewEx);
    ASSERT_TRUE(box.LoadLayoutText(Layer(
        R"(<header height="16" class="head"><text pos="5,1" class="title">Zeph</text></header>)"
        R"(<body class="page"><text pos="8,6">Close?</text>)"
        R"(<dlg pos="-42,-16,-6,-5" class="btn"/></body>)",
        R"(width="100" height="60")")));
    picture = Render(box, 100, 60);

    ui::CWndAnimate effect;
    Prepare(effect);
    ASSERT_TRUE(effect.SetEffectKinds(0, 0));
    ASSERT_NE(effect.PlayEffect(view, 5), 0u);
    Finish(effect);
    ASSERT_EQ(frames.size(), 13u);

    TempDir dir;
    for (const RecordedFrame& f : frames) {
        ASSERT_TRUE(f.image.WritePng(dir.Path() / ("frame-" + std::to_string(f.step) + ".png")));
    }
    auto read = [&](int step) {
        auto image =
            platform::DecodeImageFile(dir.Path() / ("frame-" + std::to_string(step) + ".png"));
        EXPECT_TRUE(image.has_value());
        return image ? std::move(*image) : platform::Bitmap(0, 0);
    };
    const platform::Bitmap first = read(0);
    const platform::Bitmap middle = read(6);
    const platform::Bitmap last = read(12);
    ASSERT_EQ(first.Width(), 135);
    ASSERT_EQ(middle.Width(), 135);
    ASSERT_EQ(last.Width(), 135);
    for (int y = 0; y < 85; y += 4) {
        for (int x = 0; x < 135; x += 4) {
            EXPECT_EQ(first.Pixel(x, y), 0u) << x << "," << y;
        }
    }
    constexpr std::uint32_t kHeader = 0xFF2F91D7;
    constexpr std::uint32_t kButton = 0xFFE53935;
    // Middle: the box at half size (54 x 34 with its margin) about the
    // centre: header above, button at the lower right.
    const Rect half = CentredIn135x85(54, 34);
    EXPECT_EQ(middle.Pixel(half.left + 20, half.top + 5), kHeader);
    EXPECT_EQ(middle.Pixel(half.left + 10, half.top + 22), kWhite);
    EXPECT_EQ(middle.Pixel(half.right - 9, half.bottom - 6), kButton);
    EXPECT_EQ(middle.Pixel(half.left - 2, half.top + 17), 0u);
    // Last: the whole box at its own size inside the 4-pixel margin, its
    // corners cut.
    const Rect box4 = CentredIn135x85(108, 68);
    EXPECT_EQ(last.Pixel(box4.left + 50, box4.top + 4 + 2), kHeader);
    EXPECT_EQ(last.Pixel(box4.left + 4 + 3, box4.top + 4 + 40), kWhite);
    EXPECT_EQ(last.Pixel(box4.right - 4 - 20, box4.bottom - 4 - 8), kButton);
    EXPECT_EQ(last.Pixel(box4.left + 4, box4.top + 4), 0u);
    EXPECT_EQ(last.Pixel(box4.left + 2, box4.top + 30), 0u);

    // A strip of every other frame, over a desktop colour, for the
    // documentation.
    const int shown = 7;
    platform::Bitmap strip(135 * shown, 85);
    strip.Clear(0xFFE8ECF2);
    {
        platform::DeviceContext dc(strip);
        for (int i = 0; i < shown; ++i) {
            const RecordedFrame& f = frames[static_cast<std::size_t>(i * 2)];
            dc.AlphaBlend(f.image, {0, 0, 135, 85}, Rect::FromSize(135 * i, 0, 135, 85),
                          static_cast<std::uint8_t>(f.opacity));
        }
    }
    if (const char* build = std::getenv("ZEPH_BUILD_DIR")) {
        strip.WritePng(std::filesystem::path(build) / "anim-opening-strip.png");
    }
}

}  // namespace
}  // namespace zeph::test
