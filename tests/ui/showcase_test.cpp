// A dialog with every tag of the installer's layouts, shown by a real host
// on the headless backend: each part shows where its markup puts it. The
// window's picture is also written to the build folder (the picture in
// docs/ui-engine.md comes from it).
#include <cstdlib>

#include "platform/windows/edit_control.h"
#include "tests/ui/host_fixture.h"

namespace zeph::ui {
namespace {

using platform::Bitmap;
using platform::Rect;
using platform::WindowHandle;

constexpr platform::Colorref kGreyText = platform::MakeColorref(173, 173, 173);
constexpr platform::Colorref kEditBackground = platform::MakeColorref(255, 255, 255);

// The install folder's box: the platform's edit control, grey on white in
// the engine's default font, its text 7 pixels in and centred vertically.
class ShowcaseDialog : public test::RecordingDialog {
  public:
    ShowcaseDialog() : RecordingDialog(19002) {}
    WindowHandle edit = 0;

  protected:
    bool OnInitDialog() override {
        platform::WindowParams p;
        p.className = platform::kEditClass;
        p.style = platform::WS_CHILD | platform::WS_VISIBLE | platform::WS_TABSTOP |
                  platform::ES_AUTOHSCROLL;
        p.parent = View().Hwnd();
        p.controlId = 106;
        p.title = u"C:\\Program Files\\Tarnwell\\Zeph";
        edit = platform::CreateWindow(p);
        if (edit == 0) {
            return false;
        }
        const auto font = BkFontPool::Instance().GetFont(0, false);
        platform::SendMessage(edit, platform::WM_SETFONT,
                              reinterpret_cast<platform::WParam>(font.get()), 0);
        m_font = font;
        return true;
    }
    std::optional<platform::LResult> OnDialogMessage(std::uint32_t message, platform::WParam wParam,
                                                     platform::LParam lParam) override {
        if (message != platform::WM_CTLCOLOREDIT || static_cast<WindowHandle>(lParam) != edit) {
            return std::nullopt;
        }
        auto* dc = reinterpret_cast<platform::DeviceContext*>(wParam);
        dc->SetTextColor(kGreyText);
        dc->SetBackground(kEditBackground);
        return 1;
    }

  private:
    std::shared_ptr<const platform::Font> m_font;
};

// The darkest pixel of `r` (by the sum of its channels).
std::uint32_t DarkestPixel(const Bitmap& shot, const Rect& r) {
    auto sum = [](std::uint32_t p) { return (p & 0xFF) + ((p >> 8) & 0xFF) + ((p >> 16) & 0xFF); };
    std::uint32_t darkest = 0xFFFFFFFFu;
    for (int y = r.top; y < r.bottom; ++y) {
        for (int x = r.left; x < r.right; ++x) {
            if (sum(shot.Pixel(x, y)) < sum(darkest)) {
                darkest = shot.Pixel(x, y);
            }
        }
    }
    return darkest;
}

class Showcase : public test::HostTest {
  protected:
    void SetUp() override {
        HostTest::SetUp();
        ASSERT_NO_FATAL_FAILURE(test::LoadSampleSet());
    }
};

TEST_F(Showcase, EveryInstallerTagInOneDialog) {
    ShowcaseDialog dialog;
    ASSERT_NE(dialog.Create(0), 0u);
    const std::filesystem::path icon =
        test::DataDir() / ".." / ".." / "resources" / "ui" / "16.png";
    dialog.SetElementStringAttribute(604, "filepath", test::WinFolder(icon));
    dialog.View().SetBorderLine(BorderLine::CutCorners);
    const Rect client = platform::GetClientRect(dialog.edit);
    const int line = BkFontPool::Instance().GetFont(0, false)->GetMetrics().height;
    const Rect format{7, (client.Height() - line) / 2, client.right, client.bottom};
    platform::SendMessage(dialog.edit, platform::EM_SETRECT, 0,
                          reinterpret_cast<platform::LParam>(&format));
    platform::ShowWindow(dialog.Hwnd(), platform::SW_SHOW);
    Pump();
    const Bitmap shot = platform::CaptureWindow(dialog.Hwnd());
    if (const char* dir = std::getenv("ZEPH_BUILD_DIR")) {
        shot.WritePng(std::filesystem::path(dir) / "ui-controls.png");
    }

    // Every tag the layouts use made its own class.
    for (auto [id, tag] : {std::pair{604, "storageimage"},
                           {106, "realwnd"},
                           {104, "dlgbtnEx2"},
                           {120, "check"},
                           {121, "radio"},
                           {206, "progress"},
                           {160, "link"},
                           {101, "dlgbtn"},
                           {1, "imgbtn"}}) {
        EXPECT_STREQ(dialog.FindElementById(id)->GetClassName(), tag);
    }
    const Rect body = dialog.View().Body().GetRect();
    auto at = [&](int x, int y) { return shot.Pixel(x, body.top + y); };
    // The real window sits inside its grey frame, over the element.
    EXPECT_EQ(platform::GetWindowRect(dialog.edit)
                  .Offset(-platform::GetWindowRect(dialog.Hwnd()).left,
                          -platform::GetWindowRect(dialog.Hwnd()).top),
              (Rect{21, body.top + 75, 345, body.top + 103}));
    EXPECT_EQ(at(20, 80), 0xFFCCCCCCu);
    EXPECT_EQ(at(30, 80), 0xFFFFFFFFu);
    // Its text is in the colour the dialog answers for it (right of the
    // caret, which is black).
    EXPECT_EQ(DarkestPixel(shot, Rect{30, body.top + 75, 340, body.top + 103}), 0xFFADADADu);
    // The picture file is drawn (a blue disc on white).
    EXPECT_NE(at(44, 38), 0xFFFFFFFFu);
    // The plain progress bar is filled to 60%: 22 + 414 * 0.6 = 270.
    EXPECT_EQ(at(100, 202), 0xFF426190u);
    EXPECT_NE(at(280, 202), 0xFF426190u);
    // The one-pixel border line over the footer's bottom edge.
    EXPECT_NE(shot.Pixel(200, 313), at(200, 130));
    EXPECT_TRUE(dialog.GetElementCheck(120));
    EXPECT_TRUE(dialog.GetElementCheck(121));
    EXPECT_FALSE(dialog.GetElementCheck(122));
}

}  // namespace
}  // namespace zeph::ui
