// Painting one element: its opacity reaches its text, its transform reaches
// the repaint area, transforms compose with the one already set, and a
// paint hook surrounds or replaces the element's own painting.
#include "tests/ui/ui_fixture.h"

namespace zeph::ui {
namespace {

using platform::Bitmap;
using platform::Rect;
using platform::Transform;
using test::UiTest;

class PaintPath : public UiTest {
  protected:
    CBkWindow* Load(const std::string& body, int w = 200, int h = 60) {
        EXPECT_TRUE(view.LoadLayoutText(Layer("<body>" + body + "</body>")));
        view.LayoutPanels({0, 0, w, h});
        return view.FindElementById(1);
    }
    CBkViewImpl view{HostKind::ViewEx};
};

// Darkness of the darkest pixel and how many pixels are not white.
struct Ink {
    int darkest = 0;
    int count = 0;
};
Ink InkOf(const Bitmap& b) {
    Ink ink;
    for (int y = 0; y < b.Height(); ++y) {
        for (int x = 0; x < b.Width(); ++x) {
            const int dark = 255 - static_cast<int>(b.Pixel(x, y) & 0xFF);
            ink.darkest = std::max(ink.darkest, dark);
            ink.count += b.Pixel(x, y) != test::kWhite ? 1 : 0;
        }
    }
    return ink;
}

TEST_F(PaintPath, TextFollowsTheElementsOpacity) {
    CBkWindow* text = Load("<text id=\"1\" pos=\"0,0,-0,-0\" crtext=\"000000\">Opacity</text>");
    ASSERT_NE(text, nullptr);
    const Ink opaque = InkOf(Render(view, 200, 60));
    ASSERT_GT(opaque.count, 0);

    text->SetAlpha(128);
    const Ink half = InkOf(Render(view, 200, 60));
    EXPECT_GT(half.count, 0);
    EXPECT_LT(half.darkest, opaque.darkest * 3 / 4);

    // The second opacity byte counts as well.
    text->SetAlpha(255, 0);
    EXPECT_EQ(InkOf(Render(view, 200, 60)).count, 0);
    text->SetAlpha(0);
    EXPECT_EQ(InkOf(Render(view, 200, 60)).count, 0);
}

TEST_F(PaintPath, ATransformedElementAsksForItsTransformedRectangle) {
    CBkWindow* e = Load(
        "<dlg id=\"2\" pos=\"0,0,-0,-0\"><text id=\"1\" pos=\"10,10,30,20\" "
        "crbg=\"00FF00\"/></dlg>");
    ASSERT_NE(e, nullptr);
    Render(view, 200, 60);
    ASSERT_FALSE(view.IsDirty());

    Transform twice;
    twice.m11 = twice.m22 = 2;
    e->SetTransform(twice);
    e->NotifyInvalidate();
    EXPECT_EQ(view.InvalidRegion().Bounds(), (Rect{10, 10, 50, 30}));

    // A container's transform moves what its children ask for.
    Bitmap b(200, 60);
    b.Clear(test::kWhite);
    Repaint(view, b);
    Transform right;
    right.dx = 100;
    view.FindElementById(2)->SetTransform(right);
    e->NotifyInvalidate();
    EXPECT_EQ(view.InvalidRegion().Bounds(), (Rect{110, 10, 150, 30}));

    // Only the moved area is repainted, and the element is painted there
    // although its own rectangle lies outside it.
    b.Clear(test::kWhite);
    Repaint(view, b);
    EXPECT_EQ(b.Pixel(140, 25), test::kGreen);
    EXPECT_EQ(b.Pixel(15, 15), test::kWhite);
}

TEST_F(PaintPath, TransformsComposeWithTheCurrentOne) {
    CBkWindow* e = Load("<text id=\"1\" pos=\"10,10,20,20\" crbg=\"00FF00\"/>");
    ASSERT_NE(e, nullptr);
    Transform right;
    right.dx = 30;
    e->SetTransform(right);
    Bitmap b(200, 60);
    b.Clear(test::kWhite);
    platform::DeviceContext dc(b);
    Transform down;
    down.dy = 20;
    dc.SetWorldTransform(down);
    e->Paint(dc, nullptr);
    EXPECT_EQ(b.Pixel(45, 35), test::kGreen);  // moved right by the element, down by the caller
    EXPECT_EQ(b.Pixel(45, 15), test::kWhite);
    EXPECT_EQ(b.Pixel(15, 35), test::kWhite);
    EXPECT_EQ(dc.WorldTransform(), down);  // and the caller's transform is back
}

// Records its calls with the transform they saw, and may keep the element
// from painting itself.
class RecordingPaintHook : public IBkWindowPaintHook {
  public:
    explicit RecordingPaintHook(bool paintElement) : m_paintElement(paintElement) {}
    struct Call {
        PaintStage stage;
        Rect rect;
        Transform world;
    };
    std::vector<Call> calls;

    bool OnElementPaint(CBkWindow*, platform::DeviceContext& dc, const Rect& rect,
                        PaintStage stage) override {
        calls.push_back({stage, rect, dc.WorldTransform()});
        return m_paintElement;
    }

  private:
    bool m_paintElement;
};

TEST_F(PaintPath, APaintHookSurroundsOrReplacesTheElementsOwnPainting) {
    CBkWindow* e = Load(
        "<text id=\"1\" pos=\"10,10,110,50\" crbg=\"00FF00\" crtext=\"000000\">"
        "WWWW</text>");
    ASSERT_NE(e, nullptr);
    Transform right;
    right.dx = 40;
    e->SetTransform(right);
    const Rect moved{50, 10, 150, 50};
    auto inkInside = [&](const Bitmap& b) {
        int n = 0;
        for (int y = moved.top; y < moved.bottom; ++y) {
            for (int x = moved.left; x < moved.right; ++x) {
                n += b.Pixel(x, y) != test::kGreen && b.Pixel(x, y) != test::kWhite ? 1 : 0;
            }
        }
        return n;
    };
    for (bool paintElement : {true, false}) {
        SCOPED_TRACE(paintElement ? "the element paints itself" : "the hook paints instead");
        RecordingPaintHook hook(paintElement);
        e->SetPaintHook(&hook);
        const Bitmap b = Render(view, 200, 60);
        e->SetPaintHook(nullptr);

        // The hook sees the element's transform; the background is drawn
        // either way.
        ASSERT_EQ(hook.calls.size(), paintElement ? 2u : 1u);
        EXPECT_EQ(hook.calls[0].stage, PaintStage::Before);
        EXPECT_EQ(hook.calls[0].rect, (Rect{10, 10, 110, 50}));
        EXPECT_EQ(hook.calls[0].world.dx, 40);
        EXPECT_EQ(b.Pixel(moved.left + 2, moved.top + 2), test::kGreen);
        if (paintElement) {
            EXPECT_EQ(hook.calls[1].stage, PaintStage::After);
            EXPECT_GT(inkInside(b), 0);
        } else {
            EXPECT_EQ(inkInside(b), 0);
        }
    }
}

}  // namespace
}  // namespace zeph::ui
