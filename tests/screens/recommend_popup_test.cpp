// The recommendation pop-up on its own: its picture and caption, and what
// it answers when the user goes past it with the keyboard.
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/machine/files.h"
#include "screens/recommend_pop_dlg.h"
#include "tests/driver/channel_server.h"
#include "tests/screens/alt_screens_fixture.h"

namespace zeph::test {
namespace {

using screens::AltScreen;

class RecommendPopupTest : public AltScreenTest {
  protected:
    // The sample channel's background, where the driver puts it.
    std::u16string Picture() {
        platform::CreateDirectories(u"C:\\work\\install_res");
        std::filesystem::copy_file(RepoRoot() / "resources/sample-channel/aldconfig/resource.png",
                                   profile.DriveC() / "work/install_res/RecommdPopBackground.png",
                                   std::filesystem::copy_options::overwrite_existing);
        return u"C:\\work\\install_res\\RecommdPopBackground.png";
    }
};

TEST_F(RecommendPopupTest, TheLayoutCaptionStaysWithoutAText) {
    std::u16string caption;
    watcher.Then([&](AltScreen, platform::WindowHandle hwnd, ui::CBkViewImpl& view) {
        caption = view.FindElementById(20030)->Text();
        Snapshot(hwnd, "recommend-popup");
        Click(2003)(AltScreen::RecommendPopup, hwnd, view);
    });
    EXPECT_EQ(screens::ShowRecommendPopup(Picture(), u""), 1);
    EXPECT_EQ(caption, u"立即体验");
}

TEST_F(RecommendPopupTest, EnterAcceptsNothing) {
    watcher.Then(LookThen(Press(platform::VK_RETURN), Click(2002)));
    EXPECT_EQ(screens::ShowRecommendPopup(Picture(), u"马上安装"), 2);
}

}  // namespace
}  // namespace zeph::test
