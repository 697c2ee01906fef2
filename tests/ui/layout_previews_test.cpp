// Previews of the installer's screens: each layout with the program's
// definition set in a state users see, on a white desktop, with the drop
// shadow and the cut-corner border line the hosts add. Every window must be
// covered by its pictures and panels, so a picture that fails to draw shows
// as a hole. With ZEPH_LAYOUT_PREVIEWS set the previews are written there as
// PNG files (scripts/regenerate-art --previews puts them in docs/images/).
#include <cstdlib>
#include <functional>

#include "platform/drawing/image.h"
#include "tests/ui/ui_fixture.h"

namespace zeph::ui {
namespace {

using platform::Bitmap;
using platform::Point;
using platform::Rect;

// The message boxes' header: the gradient the screen paints over element 115.
class HeaderGradient : public IBkWindowPaintHook {
  public:
    // Fills the element's rect with the header gradient in the Before stage only, so the element's
    // own drawing lands on top of it.
    bool OnElementPaint(CBkWindow*, platform::DeviceContext& dc, const Rect& rect,
                        PaintStage stage) override {
        if (stage == PaintStage::Before) {
            // The gradient runs horizontally from x 0 to x 665, wider than the 354-pixel message
            // box, so only its left part shows.
            dc.FillLinearGradient(rect, {0, 0}, 0xFF2F91D7, {665, 0}, 0xFF226AC0);
        }
        return true;
    }
};

// One preview: the PNG base name, the layout and host kind it loads, the client size it is drawn
// at, and the changes that put it into a given state.
struct Scene {
    const char* file;
    int layout;
    HostKind kind;
    // For example main-partner draws layout 11001, declared 458 x 314, at 602 x 402, which is the
    // window grown by 602 - 458 = 144 by 402 - 314 = 88.
    int width;  // the client size; grown windows differ from their layer
    int height;
    // Left empty where the layout is previewed exactly as loaded.
    std::function<void(CBkViewImpl&)> setUp;
};

// Gives every listed id the same visibility; the result of SetElementVisible is ignored, so an
// unknown id is skipped without failing.
void Show(CBkViewImpl& v, std::initializer_list<int> ids, bool visible = true) {
    for (int id : ids) {
        v.SetElementVisible(id, visible);
    }
}

// The download page as the main window shows it after initialisation.
void DownloadPage(CBkViewImpl& v) {
    // Hides 100 and shows 200, then sets the progress text and passes the progress value as the
    // attribute string "45".
    Show(v, {100}, false);
    Show(v, {200});
    v.SetElementText(201, u"正在下载，已完成 45%");
    v.SetElementAttribute(206, "value", "45");
}

// The new-look frame of the grown window (partner flow and source 2).
void NewLook(CBkViewImpl& v) {
    // Negative pos values count from the right or bottom edge, and "-0" is the edge itself, so
    // "0,0,-0,-0" stretches the banner over the whole client. In a 602-wide window "-45,15,-32,27"
    // puts the minimise button at x 557..570, the same rect kPlaced gives 11006's button 102.
    v.SetElementAttribute(3, "pos", "0,0,-0,-0");
    v.SetElementAttribute(2, "skin", "minimize_new");
    v.SetElementAttribute(2, "pos", "-45,15,-32,27");
    v.SetElementAttribute(1, "skin", "close_new");
    v.SetElementAttribute(1, "pos", "-24,15,-12,27");
    // Hides 601, 602 and 603, the title-bar panel and the icon and title text inside it.
    Show(v, {601, 602, 603}, false);
    v.SetElementAttribute(507, "class", "error_page_text_foot_new");
    v.SetElementAttribute(507, "pos", "0,203,-0 ,235");
    v.SetElementAttribute(501, "pos", "-371,-110,-231,-74");
    // Anchors the download panel to the bottom: in a 402-high client, "0,-105,-0,-15" gives y
    // 297..387.
    v.SetElementAttribute(200, "pos", "0,-105,-0,-15");
}

// Hides the pages 100 and 200 and shows the error page 500 with its text 507; the banner skin and
// both texts come from the caller.
void ErrorPage(CBkViewImpl& v, const char* skin, std::u16string_view message,
               std::u16string_view button) {
    Show(v, {100, 200}, false);
    Show(v, {500, 507});
    v.SetElementAttribute(3, "skin", skin);
    v.SetElementText(507, message);
    v.SetElementText(508, button);
}

// Each entry is drawn and checked in order; its file name becomes the PNG written when the preview
// directory is set.
const Scene kScenes[] = {
    {"main-download", 11001, HostKind::ViewEx, 458, 314, DownloadPage},
    {"main-custom-area", 11001, HostKind::ViewEx, 458, 364,
     [](CBkViewImpl& v) { v.SetElementAttribute(107, "skin", "expand_arrow_up"); }},
    {"main-finish", 11001, HostKind::ViewEx, 458, 314,
     [](CBkViewImpl& v) {
         // Hides 100 and shows 400, the page this scene previews.
         Show(v, {100}, false);
         Show(v, {400});
     }},
    {"main-error", 11001, HostKind::ViewEx, 458, 314,
     [](CBkViewImpl& v) {
         // The error banner is the 458 x 224 picture kRuntimeSkins requires.
         ErrorPage(v, "mainbg_error", u"当前网络断开，请稍后重试", u"退出安装");
     }},
    {"main-partner", 11001, HostKind::ViewEx, 602, 402,
     [](CBkViewImpl& v) {
         // The banner skin is set before NewLook stretches element 3 over the grown window.
         v.SetElementAttribute(3, "skin", "mainbg_new");
         NewLook(v);
         DownloadPage(v);
         // Shows 605 and 606, which are hidden after load according to kPlaced.
         Show(v, {605, 606});
         v.SetElementText(606, u"示例软件纯净安全下载");
     }},
    {"main-source2", 11001, HostKind::ViewEx, 602, 402,
     [](CBkViewImpl& v) {
         // Sets 201 and 206 to positions from the left and right edges before NewLook and
         // DownloadPage, which do not change those two positions.
         v.SetElementAttribute(3, "skin", "downloader_progressbar");
         Show(v, {509});
         v.SetElementText(509, u"软件正在下载安装....");
         v.SetElementAttribute(201, "pos", "20,51,-20,63");
         v.SetElementAttribute(206, "pos", "20,73,-20,76");
         NewLook(v);
         DownloadPage(v);
     }},
    {"main-partner-error", 11001, HostKind::ViewEx, 602, 402,
     [](CBkViewImpl& v) {
         NewLook(v);
         // NewLook runs first, so ErrorPage's banner skin replaces the one the scene would
         // otherwise keep.
         ErrorPage(v, "mainbg_error_new", u"安装过程出现异常，请联系客服处理", u"联系客服");
     }},
    {"install-path-strip", 11002, HostKind::ViewEx, 458, 50, nullptr},
    {"msgbox-reboot", 11003, HostKind::View, 354, 180,
     [](CBkViewImpl& v) {
         // Both message-box scenes set the icon, the two text lines and which buttons show, since
         // layout 11003 loads with 1004 and 1010 hidden.
         v.SetElementAttribute(1002, "skin", "circle_blue_i");
         v.SetElementText(1003, u"您安装塔威泽斐后尚未重新启动系统，重启后即可");
         v.SetElementText(1004, u"享受塔威泽斐的全面保护！");
         Show(v, {1004, 1010});
         // In the 354 x 180 box "-110,-35,-31,-9" gives x 244..323 and y 145..171.
         v.SetElementAttribute(1010, "pos", "-110,-35,-31,-9");
         v.SetElementText(1011, u"我知道了");
     }},
    {"msgbox-normal-install", 11003, HostKind::View, 354, 180,
     [](CBkViewImpl& v) {
         v.SetElementAttribute(1002, "skin", "circle_red_exclamation");
         v.SetElementText(1003, u"您正在使用普通安装方式安装软件");
         v.SetElementText(1004, u"(建议选择软件安全安装，纯净安全无插件)");
         // "-21" as the right edge gives x 92..333 in the 354-wide box, the same span 1003 has.
         v.SetElementAttribute(1004, "pos", "92,58,-21,73");
         v.SetElementAttribute(1004, "class", "lite_msg_boxtext_explain");
         Show(v, {1004, 1008, 1010});
         v.SetElementText(1009, u"确认");
         v.SetElementText(1011, u"软件安全安装");
     }},
    {"exit-confirm", 11004, HostKind::View, 354, 180,
     [](CBkViewImpl& v) {
         // Shows 104, hidden after load, and moves 103 up to y 25..50 so the two lines fit.
         Show(v, {104});
         v.SetElementAttribute(103, "pos", "100,25,-20,50");
     }},
    {"recommend", 11005, HostKind::View, 387, 512, nullptr},
    {"partner-start", 11006, HostKind::ViewEx, 602, 402,
     [](CBkViewImpl& v) {
         // Hides 100 and shows 1001, the default icon that kPlaced says is hidden after load, at
         // the same rect.
         Show(v, {100}, false);
         Show(v, {1001});
         v.SetElementText(101, u"示例软件纯净安全安装");
     }},
    {"partner-start-source3", 11006, HostKind::ViewEx, 602, 402,
     [](CBkViewImpl& v) {
         Show(v, {100}, false);
         // Shows 200 and hides 104; both panels cover the same rect, y 194..402.
         Show(v, {1001, 200});
         Show(v, {104}, false);
         v.SetElementText(101, u"示例软件纯净安全安装");
     }},
    {"partner-start-failed", 11006, HostKind::ViewEx, 602, 402,
     [](CBkViewImpl& v) {
         // Swaps the background to aladdin_error_ui and shows panel 109 instead of 108.
         v.SetElementAttribute(107, "skin", "aladdin_error_ui");
         Show(v, {108}, false);
         Show(v, {109});
     }},
    {"toast", 11008, HostKind::ViewEx, 380, 120,
     [](CBkViewImpl& v) { v.SetElementText(1006, u"45%"); }},
    {"toast-failed", 11008, HostKind::ViewEx, 380, 120,
     [](CBkViewImpl& v) {
         // Hides 1005 and 1006 and shows 1007 and 1008, which kPlaced lists as hidden after load.
         Show(v, {1005, 1006}, false);
         Show(v, {1007, 1008});
         v.SetElementText(1004, u"安全组件初始化失败");
     }},
};

// Around the window: the hosts' shadow (dlg_shadow cut into 4-pixel pieces;
// the message boxes and the pop-up draw cnm_showdow 12 pixels wide).
constexpr int kMargin = 16;

// Loads the program set only, so the previews show the program's own definitions.
class LayoutPreviews : public test::UiTest {
  protected:
    void SetUp() override {
        UiTest::SetUp();
        BkFontPool::Instance().Reset(u"Microsoft YaHei");
        test::LoadInstallerSet(test::InstallerSet::Program);
    }

    // The window alone, over nothing: uncovered pixels stay transparent.
    static Bitmap Window(const Scene& scene) {
        CBkViewImpl view(scene.kind);
        // EXPECT rather than ASSERT, so a scene that fails to load still draws and then shows up
        // through its holes.
        EXPECT_TRUE(view.LoadLayout(scene.layout));
        HeaderGradient gradient;
        // Only the message box gets the gradient hook, on element 115; other layouts paint that id
        // as the markup says.
        if (scene.layout == 11003) {
            view.FindElementById(115)->SetPaintHook(&gradient);
        }
        // The first layout gives elements their rects before setUp changes positions and
        // visibility.
        view.LayoutPanels({0, 0, scene.width, scene.height});
        if (scene.setUp) {
            scene.setUp(view);
        }
        Bitmap window(scene.width, scene.height);
        // Clearing to 0 leaves pixels fully transparent, so anything no picture or panel paints
        // over is counted as a hole in the test.
        window.Clear(0);
        platform::DeviceContext dc(window);
        // The pop-up's picture is blended first, stretched to the scene size, so the view's own
        // painting lands on top of it.
        if (scene.layout == 11005) {
            // The pop-up's picture comes from the server; the sample's.
            auto picture = platform::DecodeImageFile(test::ResourcesDir() / "sample-channel" /
                                                     "aldconfig" / "resource.png");
            EXPECT_TRUE(picture);
            if (picture) {
                dc.AlphaBlend(*picture, {0, 0, picture->Width(), picture->Height()},
                              {0, 0, scene.width, scene.height}, 255);
            }
        }
        // Laid out again so positions the setUp changed take effect before painting.
        view.LayoutPanels({0, 0, scene.width, scene.height});
        // Invalidating everything makes Paint draw the whole window.
        view.InvalidateAll();
        view.Paint(dc);
        return window;
    }

    // Places the window on a white desktop with kMargin on each side, draws the shadow behind it
    // and a one-pixel border line on top.
    static Bitmap OnDesktop(const Scene& scene, const Bitmap& window) {
        const int w = scene.width;
        const int h = scene.height;
        Bitmap desktop(w + 2 * kMargin, h + 2 * kMargin);
        desktop.Clear(test::kWhite);
        platform::DeviceContext dc(desktop);
        const bool ownShadow = scene.kind == HostKind::View;
        // View hosts draw cnm_showdow 12 pixels wide and ViewEx hosts draw dlg_shadow 4 wide. For
        // the 354 x 180 message box the shadow rect is 4,4,382,208 inside the 386 x 212 desktop.
        const int s = ownShadow ? 12 : 4;
        DrawStretched(GetSkin(ownShadow ? "cnm_showdow" : "dlg_shadow"), dc,
                      {kMargin - s, kMargin - s, kMargin + w + s, kMargin + h + s}, 0, false, 255);
        dc.AlphaBlend(window, {0, 0, w, h}, {kMargin, kMargin, kMargin + w, kMargin + h}, 255);
        // Nine points trace the border with each corner cut off 3 pixels along both edges, for
        // example from (w - 4, 0) to (w - 1, 3); the last point repeats the first to close the
        // line.
        const Point border[] = {{3, 0},     {w - 4, 0}, {w - 1, 3}, {w - 1, h - 4}, {w - 4, h - 1},
                                {3, h - 1}, {0, h - 4}, {0, 3},     {3, 0}};
        // The points are in window coordinates; shifting the origin by the margin puts them over
        // the blended window.
        dc.SetOrigin({kMargin, kMargin});
        dc.Polyline(border, platform::Pen{0x6E000000, 1.0});
        return desktop;
    }
};

TEST_F(LayoutPreviews, EveryScreenIsCoveredByItsPicturesAndPanels) {
    // Without the variable the holes are still counted but no files are written.
    const char* out = std::getenv("ZEPH_LAYOUT_PREVIEWS");
    for (const Scene& scene : kScenes) {
        SCOPED_TRACE(scene.file);
        const Bitmap window = Window(scene);
        int holes = 0;
        for (int y = 0; y < window.Height(); ++y) {
            for (int x = 0; x < window.Width(); ++x) {
                // The top byte is alpha; any pixel that is not fully opaque counts as a hole.
                holes += (window.Pixel(x, y) >> 24) != 0xFF ? 1 : 0;
            }
        }
        EXPECT_EQ(holes, 0);
        // The PNG is named after the scene and written into the directory the variable names; a
        // failed write fails the test.
        if (out != nullptr) {
            EXPECT_TRUE(
                OnDesktop(scene, window)
                    .WritePng(std::filesystem::path(out) / (std::string(scene.file) + ".png")));
        }
    }
}

}  // namespace
}  // namespace zeph::ui
