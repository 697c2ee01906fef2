// Sliders under the mouse: values offered to the screen (code 12, which may
// adjust them) and reported when they changed (code 11), step by step; the
// parts' placement; the wheel; values set by screens.
#include "ui/controls/slider.h"

#include "tests/ui/control_fixture.h"

namespace zeph::ui {
namespace {

using test::ControlTest;
using test::Notice;

class Slider : public ControlTest {
  protected:
    // (code, old, new) of the slider notifications since the last call.
    std::vector<std::tuple<std::uint32_t, int, int>> Values() {
        std::vector<std::tuple<std::uint32_t, int, int>> out;
        for (const Notice& n : TakeNotices({kNotifySliderChanging, kNotifySliderChanged})) {
            out.emplace_back(n.code, n.slider.oldValue, n.slider.newValue);
        }
        return out;
    }
    static constexpr std::uint32_t kOffer = kNotifySliderChanging;
    static constexpr std::uint32_t kDone = kNotifySliderChanged;
    using V = std::vector<std::tuple<std::uint32_t, int, int>>;
};

TEST_F(Slider, TheValueFollowsTheHeldButtonStepByStep) {
    // A 100-pixel track 10 pixels in from each side.
    LoadBody("<slider id=\"4\" bgleftmargin=\"10\" bgrightmargin=\"10\" pos=\"0,0,120,20\"/>", 200,
             100);
    auto* slider = Element<BkSlider>(4);
    ASSERT_NE(slider, nullptr);
    EXPECT_EQ(slider->Track(), (Rect{10, 0, 110, 20}));

    Move({40, 10});  // over: nothing
    EXPECT_EQ(Values(), V{});
    Down({40, 10});  // down: jumps to the point
    EXPECT_EQ(Values(), (V{{kOffer, 0, 30}, {kDone, 0, 30}}));
    Move({190, 10});  // away, held: the end of the track
    EXPECT_EQ(Values(), (V{{kOffer, 30, 100}, {kDone, 30, 100}}));
    Move({60, 10});  // back
    EXPECT_EQ(Values(), (V{{kOffer, 100, 50}, {kDone, 100, 50}}));
    Move({60, 12});  // the same value: nothing to offer
    Up({60, 12});
    EXPECT_EQ(Values(), V{});
    Move({20, 10});  // released: moves do not drag
    EXPECT_EQ(Values(), V{});
    EXPECT_EQ(slider->Value(), 50);
}

TEST_F(Slider, TheScreenMayAdjustOrRefuseTheOfferedValue) {
    LoadBody("<slider id=\"4\" pos=\"0,0,100,20\"/>");
    onNotify = [](ElementNotify& n) {
        if (n.code == kNotifySliderChanging) {
            auto& s = static_cast<SliderNotify&>(n);
            s.newValue = s.newValue > 60 ? s.oldValue : (s.newValue / 25) * 25;
        }
    };
    Click({40, 10});
    EXPECT_EQ(Values(), (V{{kOffer, 0, 25}, {kDone, 0, 25}})) << "the offer shows the answer";
    Click({90, 10});
    EXPECT_EQ(Values(), (V{{kOffer, 25, 25}})) << "refused: no change reported";
    EXPECT_EQ(Element<BkSlider>(4)->Value(), 25);
}

TEST_F(Slider, ThumbAndFillSitAtTheValue) {
    Skins("<png name=\"thumb\" src=\"101\" subwidth=\"32\"/>");
    LoadBody(
        "<slider id=\"4\" skin=\"thumb\" sliderpos=\"50\" pos=\"0,0,200,40\"/>"
        "<slider id=\"5\" sliderpos=\"25\" pos=\"0,50,200,70\"/>",
        200, 100);
    auto* slider = Element<BkSlider>(4);
    EXPECT_EQ(slider->ThumbRect(), (Rect{84, 4, 116, 36}));
    platform::Bitmap b = Shown();
    EXPECT_EQ(b.Pixel(100, 20), test::kRed);
    Move({100, 20});
    EXPECT_EQ(Shown().Pixel(100, 20), test::kGreen) << "the thumb shows the state";
    // A screen moves it without being asked about it.
    ASSERT_TRUE(view().SetElementAttribute(4, "sliderpos", "0"));
    EXPECT_EQ(slider->ThumbRect().left, -16);
    EXPECT_TRUE(Values().empty());
    // Without pictures: blue up to the thumb, grey after it.
    b = Shown();
    EXPECT_EQ(b.Pixel(20, 60), 0xFF1E88E5u);
    EXPECT_EQ(b.Pixel(150, 60), 0xFFC0C0C0u);
}

class SliderView : public Slider {
  protected:
    CBkSliderViewEx* Load(const std::string& attributes) {
        LoadBody("<sliderviewex id=\"6\" pos=\"0,0,200,20\" " + attributes +
                     "><dlg crbg=\"C0C0C0\" pos=\"0,8,200,12\"/><dlg crbg=\"0000FF\" "
                     "pos=\"0,8,0,12\"/><dlg crbg=\"FF0000\" pos=\"0,0,10,20\"><text id=\"61\" "
                     "pos=\"2,2,8,8\"/></dlg></sliderviewex>",
                 200, 100);
        return Element<CBkSliderViewEx>(6);
    }
};

TEST_F(SliderView, ItsChildrenShowTheValue) {
    auto* slider = Load("max_value=\"200\" current_value=\"50\"");
    ASSERT_NE(slider, nullptr);
    const auto& parts = slider->Children();
    EXPECT_EQ(parts[1]->GetRect(), (Rect{0, 8, 50, 12})) << "the fill ends at the value";
    EXPECT_EQ(parts[2]->GetRect(), (Rect{45, 0, 55, 20})) << "the thumb is centred on it";
    EXPECT_EQ(Element(61)->GetRect(), (Rect{47, 2, 53, 8})) << "the thumb's content moves too";
    const platform::Bitmap b = Shown();
    EXPECT_EQ(b.Pixel(30, 10), test::kBlue);
    EXPECT_EQ(b.Pixel(50, 2), test::kRed);
    EXPECT_EQ(b.Pixel(100, 10), 0xFFC0C0C0u);
    EXPECT_EQ(view().HitTestPanels({50, 5}), slider->Handle()) << "the parts are not hit";
}

TEST_F(SliderView, ClicksSnapToStepsAndTheWheelMovesByOne) {
    auto* slider = Load("max_value=\"100\" step_value=\"10\" enable_mousewhell=\"1\"");
    ASSERT_NE(slider, nullptr);
    Click({73, 10});
    EXPECT_EQ(Values(), (V{{kOffer, 0, 40}, {kDone, 0, 40}})) << "73 of 200 is 36.5, step 40";
    Wheel({73, 10}, 2);
    EXPECT_EQ(Values(), (V{{kOffer, 40, 60}, {kDone, 40, 60}}));
    Wheel({73, 10}, -10);
    EXPECT_EQ(Values(), (V{{kOffer, 60, 0}, {kDone, 60, 0}}));
    EXPECT_EQ(slider->Children()[2]->GetRect().left, -5);

    slider = Load("max_value=\"100\"");
    Wheel({73, 10}, 2);
    EXPECT_TRUE(Values().empty()) << "the wheel is off by default";
}

TEST_F(SliderView, TheValueFollowsTheHeldButtonStepByStep) {
    auto* slider = Load("max_value=\"100\" step_value=\"10\"");
    ASSERT_NE(slider, nullptr);
    Move({73, 10});  // over: nothing
    EXPECT_TRUE(Values().empty());
    Down({73, 10});
    EXPECT_EQ(Values(), (V{{kOffer, 0, 40}, {kDone, 0, 40}}));
    Move({190, 80});  // away, held: 95 snaps to the end
    EXPECT_EQ(Values(), (V{{kOffer, 40, 100}, {kDone, 40, 100}}));
    EXPECT_EQ(slider->Children()[2]->GetRect().left, 195);
    Move({-30, 10});  // past the start
    EXPECT_EQ(Values(), (V{{kOffer, 100, 0}, {kDone, 100, 0}}));
    Move({118, 10});  // back: 59 snaps to 60
    Up({118, 10});
    EXPECT_EQ(Values(), (V{{kOffer, 0, 60}, {kDone, 0, 60}}));
    Move({20, 10});  // released: moves do not drag
    EXPECT_TRUE(Values().empty());
    EXPECT_EQ(slider->Children()[1]->GetRect().right, 120) << "the fill ends at 60";
}

}  // namespace
}  // namespace zeph::ui
