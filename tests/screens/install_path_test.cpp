// The install path checks on the profile's drives, and where the error line
// lands on the main window's start page.
#include "screens/install_path.h"

#include <gtest/gtest.h>

#include <string>

#include "base/strings.h"
#include "platform/machine/files.h"
#include "tests/screens/screen_fixture.h"
#include "ui/host/dialog_view_ex.h"

namespace zeph::screens {
namespace {

// Adds nothing; the base fixture supplies the profile's drives.
class InstallPathTest : public test::ScreenTest {};

TEST_F(InstallPathTest, CheckFolderGivesTheFirstResultThatApplies) {
    // ro.txt is a read-only file, and "locked" below is a read-only folder; the two cases expect
    // different results.
    profile.Write("drive_c/ro.txt", "x");
    ASSERT_EQ(platform::SetFileAttributes(u"C:\\ro.txt", platform::kFileAttributeReadOnly),
              platform::WinError::Success);
    platform::CreateDirectories(u"C:\\locked");
    ASSERT_EQ(platform::SetFileAttributes(u"C:\\locked", platform::kFileAttributeReadOnly),
              platform::WinError::Success);
    // Three characters for "C:\" plus 148 gives 151, one over the limit; the 150-character prefix
    // is accepted.
    const std::u16string longPath = u"C:\\" + std::u16string(148, u'a');  // 151 characters
    struct Case {
        std::u16string text;
        FolderCheck result;
    };
    // Each row tests one check that applies before another. A bare "C:" or a file is unusable, and
    // D:, Z: and Q: are not fixed disks even with a bad character. E: reports its bad character
    // before its lack of space, while F: has room.
    const Case cases[] = {
        {u"C:", FolderCheck::Unusable},
        {u"C:\\", FolderCheck::Ok},
        {u"C:\\Program Files\\tarnwell\\tarnwell antivirus\\", FolderCheck::Ok},
        {u"C:\\ro.txt", FolderCheck::Unusable},
        // A read-only folder is more than "read-only".
        {u"C:\\locked", FolderCheck::Ok},
        {u"D:\\games", FolderCheck::NotFixedDisk},
        {u"Z:\\home", FolderCheck::NotFixedDisk},
        {u"Q:\\nowhere", FolderCheck::NotFixedDisk},
        // The drive comes before the characters.
        {u"D:\\a|b", FolderCheck::NotFixedDisk},
        {u"C:\\a|b", FolderCheck::BadCharacter},
        {u"C:\\a:b", FolderCheck::BadCharacter},
        {u"C:\\a\"b", FolderCheck::BadCharacter},
        {u"C:\\a/b", FolderCheck::BadCharacter},
        // Characters come before the space.
        {u"E:\\a?b", FolderCheck::BadCharacter},
        {u"E:\\tarnwell", FolderCheck::NoRoom},
        {u"F:\\tarnwell", FolderCheck::Ok},
        {longPath, FolderCheck::TooLong},
        {longPath.substr(0, 150), FolderCheck::Ok},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CheckFolder(c.text), c.result) << U8(c.text);
    }
}

class FolderErrorTest : public test::ScreenTest {
  protected:
    void SetUp() override {
        test::ScreenTest::SetUp();
        // Layout 11001 must load before LayoutPanels can place its elements at the coordinates
        // checked below.
        ASSERT_TRUE(view.LoadLayout(11001));
        // The window with the custom area expanded.
        view.LayoutPanels({0, 0, 458, 364});
    }

    bool Visible(int id) { return view.FindElementById(id)->IsVisible(); }
    platform::Rect RectOf(int id) { return view.FindElementById(id)->GetRect(); }

    ui::CBkDialogViewEx view{11001};
};

TEST_F(FolderErrorTest, TheLineSitsBetweenTheLicenceAndTheToggle) {
    // Each result has its own element from 151 to 155; NoRoom shows 154 alone.
    ShowFolderError(view, ToInt(FolderCheck::NoRoom));
    for (int id = 151; id <= 155; ++id) {
        EXPECT_EQ(Visible(id), id == 154) << id;
    }
    EXPECT_TRUE(Visible(path_ids::kRestore));
    EXPECT_TRUE(view.FindElementById(path_ids::kInstallButton)->IsDisabledDeep());

    // Page 100 starts at y 224; the licence link ends at x 60, the toggle
    // starts at 366.
    const auto font = ui::BkFontPool::Instance().GetFont(0, false);
    // The line and the 70-wide restore link are centred together in the 306 pixels between 60 and
    // 366. For w = 200, x = 60 + (366 - 200 - 60 - 70) / 2 = 78.
    const int w = font->MeasureLine(U16("磁盘空间不足，请重新选择或")).cx;
    const int x = 60 + (366 - w - 60 - 70) / 2;
    EXPECT_EQ(RectOf(154), (platform::Rect{x, 224 + 72, x + w, 224 + 88}));
    EXPECT_EQ(RectOf(path_ids::kRestore), (platform::Rect{x + w, 224 + 72, x + w + 70, 224 + 88}));

    // Another result replaces the line; 0 clears it and enables the button.
    ShowFolderError(view, ToInt(FolderCheck::TooLong));
    EXPECT_FALSE(Visible(154));
    EXPECT_TRUE(Visible(155));
    ShowFolderError(view, ToInt(FolderCheck::Ok));
    // Ok hides 150 as well, which covers the whole range of error elements.
    for (int id = 150; id <= 155; ++id) {
        EXPECT_FALSE(Visible(id)) << id;
    }
    EXPECT_FALSE(view.FindElementById(path_ids::kInstallButton)->IsDisabledDeep());
}

TEST_F(FolderErrorTest, ResultsOutsideTheTableChangeNothing) {
    ShowFolderError(view, ToInt(FolderCheck::Unusable));
    // -1, 6 and 1132 are all outside the table; the earlier Unusable line at 151 must stay visible
    // and the install button must stay disabled.
    for (int result : {-1, 6, 1132}) {
        ShowFolderError(view, result);
        EXPECT_TRUE(Visible(151)) << result;
        EXPECT_TRUE(view.FindElementById(path_ids::kInstallButton)->IsDisabledDeep());
    }
}

}  // namespace
}  // namespace zeph::screens
