// The folder browser over the profile's drives and folders: what it lists,
// and a user choosing a folder with the mouse.
#include "screens/folder_browser.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "base/strings.h"
#include "platform/machine/files.h"
#include "tests/screens/screen_fixture.h"

namespace zeph::screens {
namespace {

class FolderBrowserTest : public test::ScreenTest {
  protected:
    // Each folder name is created through the host profile root, so the browser sees
    // "drive_c/Apps" as C:\Apps. "Apps", "apps2" and "Games" differ in case to test the sort
    // order, and ".cache" and notes.txt are entries that must stay hidden. Tools is the one child
    // of Apps, and the empty drive_d gives D: a host folder so that it can be opened.
    void SetUp() override {
        test::ScreenTest::SetUp();
        for (const char* folder : {"drive_c/Apps", "drive_c/apps2", "drive_c/Games",
                                   "drive_c/.cache", "drive_c/Apps/Tools"}) {
            std::filesystem::create_directories(profile.Root() / folder);
        }
        profile.Write("drive_c/notes.txt", "a file, not a folder");
        std::filesystem::create_directories(profile.Root() / "drive_d");
    }

    // Keeps only the names, in listing order, so whole orderings can be compared at once.
    static std::vector<std::u16string> Names(const std::vector<BrowserEntry>& entries) {
        std::vector<std::u16string> names;
        for (const auto& e : entries) {
            names.push_back(e.name);
        }
        return names;
    }
};

// BrowserEntries(u"") lists drives; any other path lists that folder's subfolders.
TEST_F(FolderBrowserTest, ListsDrivesThenVisibleFoldersByName) {
    const auto drives = BrowserEntries(u"");
    ASSERT_GE(drives.size(), 2u);
    EXPECT_EQ(drives[0], (BrowserEntry{U16("本地磁盘 (C:)"), u"C:\\", true}));
    EXPECT_EQ(drives[1], (BrowserEntry{U16("可移动磁盘 (D:)"), u"D:\\", true}));
    // E: and F: have no folder on the host: they cannot be opened.
    for (const auto& d : drives) {
        EXPECT_NE(d.path, u"E:\\");
    }
    // The profile's own folders (Program Files, Windows...) follow "Games".
    const auto top = Names(BrowserEntries(u"C:\\"));
    ASSERT_GE(top.size(), 3u);
    // "Apps", "apps2", "Games" shows that the sort ignores case. A case-sensitive order would put
    // "Games" before "apps2" because 'G' sorts before 'a'.
    EXPECT_EQ(std::vector<std::u16string>(top.begin(), top.begin() + 3),
              (std::vector<std::u16string>{u"Apps", u"apps2", u"Games"}));
    // Dot-named folders and plain files never appear, anywhere in the listing.
    for (const auto& name : top) {
        EXPECT_NE(name, u".cache");
        EXPECT_NE(name, u"notes.txt");
    }
    const auto inside = BrowserEntries(u"C:\\Apps");
    // The row's path is the parent joined to the name with a backslash.
    ASSERT_EQ(inside.size(), 1u);
    EXPECT_EQ(inside[0].path, u"C:\\Apps\\Tools");
    // A folder that does not exist lists as empty rather than failing.
    EXPECT_TRUE(BrowserEntries(u"C:\\missing").empty());
}

TEST(FolderBrowserParent, GoesUpToTheDrivesList) {
    struct Case {
        std::u16string folder;
        std::u16string parent;
    };
    // A trailing backslash is ignored. A drive root and a bare drive both go up to "", the same
    // key BrowserEntries uses for the drives list.
    const Case cases[] = {
        {u"C:\\Apps\\Tools", u"C:\\Apps"},
        {u"C:\\Apps\\Tools\\", u"C:\\Apps"},
        {u"C:\\Apps", u"C:\\"},
        {u"C:\\", u""},
        {u"C:", u""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ParentFolder(c.folder), c.parent) << U8(c.folder);
    }
}

TEST_F(FolderBrowserTest, AUserOpensADriveAndAFolderAndTakesIt) {
    FolderBrowser browser;
    // The script plays the user on its own thread while Browse below runs the window on this one.
    // OnUi runs its body on the window's thread, and WaitFor polls until the state is true.
    test::UiScript script([&](test::UiScript& ui) {
        ASSERT_TRUE(ui.WaitFor([&] { return platform::IsWindowVisible(browser.Hwnd()); }));
        // Nothing to take on the drives list.
        ui.OnUi([&] {
            EXPECT_TRUE(browser.View().FindElementById(FolderBrowser::kOk)->IsDisabledDeep());
            // On the drives list the first row is C:, as the previous test showed.
            test::ClickElement(browser.View(), browser.Hwnd(), FolderBrowser::kFirstRow);
        });
        ASSERT_TRUE(ui.WaitFor([&] { return browser.Folder() == u"C:\\"; }));
        // The third row is "Games"; then back up and into "Apps".
        ui.OnUi([&] {
            test::ClickElement(browser.View(), browser.Hwnd(), FolderBrowser::kFirstRow + 2);
        });
        ASSERT_TRUE(ui.WaitFor([&] { return browser.Folder() == u"C:\\Games"; }));
        ui.OnUi([&] {
            EXPECT_TRUE(browser.View().FindElementById(FolderBrowser::kEmptyNote)->IsVisible());
            test::ClickElement(browser.View(), browser.Hwnd(), FolderBrowser::kUp);
        });
        ASSERT_TRUE(ui.WaitFor([&] { return browser.Folder() == u"C:\\"; }));
        ui.OnUi(
            [&] { test::ClickElement(browser.View(), browser.Hwnd(), FolderBrowser::kFirstRow); });
        ASSERT_TRUE(ui.WaitFor([&] { return browser.Folder() == u"C:\\Apps"; }));
        ui.OnUi([&] { test::ClickElement(browser.View(), browser.Hwnd(), FolderBrowser::kOk); });
    });
    // Browse returns only after OK or Cancel ends the window; Finish then waits for the script
    // thread.
    EXPECT_EQ(browser.Browse(0), std::optional<std::u16string>(u"C:\\Apps"));
    script.Finish();
}

TEST_F(FolderBrowserTest, CancelTakesNothing) {
    FolderBrowser browser;
    test::UiScript script([&](test::UiScript& ui) {
        ASSERT_TRUE(ui.WaitFor([&] { return platform::IsWindowVisible(browser.Hwnd()); }));
        ui.OnUi(
            [&] { test::ClickElement(browser.View(), browser.Hwnd(), FolderBrowser::kFirstRow); });
        ASSERT_TRUE(ui.WaitFor([&] { return browser.Folder() == u"C:\\"; }));
        ui.OnUi(
            [&] { test::ClickElement(browser.View(), browser.Hwnd(), FolderBrowser::kCancel); });
    });
    EXPECT_EQ(browser.Browse(0), std::nullopt);
    script.Finish();
}

TEST_F(FolderBrowserTest, ManyFoldersArePaged) {
    // The names run from f10 to f20, so name order matches number order and index 8 is f18.
    for (int i = 0; i < 11; ++i) {
        std::filesystem::create_directories(profile.Root() / "drive_c/many" /
                                            ("f" + std::to_string(10 + i)));
    }
    FolderBrowser browser;
    test::UiScript script([&](test::UiScript& ui) {
        ASSERT_TRUE(ui.WaitFor([&] { return platform::IsWindowVisible(browser.Hwnd()); }));
        ui.OnUi([&] {
            // Straight into C:\many through the rows: C:, then "many".
            test::ClickElement(browser.View(), browser.Hwnd(), FolderBrowser::kFirstRow);
        });
        ASSERT_TRUE(ui.WaitFor([&] { return browser.Folder() == u"C:\\"; }));
        ui.OnUi([&] {
            // Apps, apps2, Games, many.
            test::ClickElement(browser.View(), browser.Hwnd(), FolderBrowser::kFirstRow + 3);
        });
        ASSERT_TRUE(ui.WaitFor([&] { return browser.Folder() == u"C:\\many"; }));
        ui.OnUi([&] {
            // Row 8 being visible shows that a page holds at least eight rows; page down then
            // starts the list at entry 8.
            EXPECT_TRUE(browser.View().FindElementById(FolderBrowser::kFirstRow + 7)->IsVisible());
            test::ClickElement(browser.View(), browser.Hwnd(), FolderBrowser::kPageDown);
        });
        // Eleven entries minus eight leaves three on this page, f18 to f20, so kFirstRow + 2 is
        // f20 and row 3 is hidden.
        ASSERT_TRUE(ui.WaitFor([&] { return browser.FirstRow() == 8; }));
        ui.OnUi([&] {
            // Three rows on the second page.
            EXPECT_TRUE(browser.View().FindElementById(FolderBrowser::kFirstRow + 2)->IsVisible());
            EXPECT_FALSE(browser.View().FindElementById(FolderBrowser::kFirstRow + 3)->IsVisible());
            test::ClickElement(browser.View(), browser.Hwnd(), FolderBrowser::kFirstRow + 2);
        });
        ASSERT_TRUE(ui.WaitFor([&] { return browser.Folder() == u"C:\\many\\f20"; }));
        ui.OnUi([&] { test::ClickElement(browser.View(), browser.Hwnd(), FolderBrowser::kOk); });
    });
    EXPECT_EQ(browser.Browse(0), std::optional<std::u16string>(u"C:\\many\\f20"));
    script.Finish();
}

// The browser on drive C: as the headless backend shows it; written to
// ZEPH_INSTALLER_SNAPSHOTS when that is set (the installer page shows it).
TEST_F(FolderBrowserTest, Snapshot) {
    // Read before the run; when it is unset the shot is still taken and checked, but not written.
    const char* folder = std::getenv("ZEPH_INSTALLER_SNAPSHOTS");
    FolderBrowser browser;
    std::optional<platform::Bitmap> shot;
    test::UiScript script([&](test::UiScript& ui) {
        ASSERT_TRUE(ui.WaitFor([&] { return platform::IsWindowVisible(browser.Hwnd()); }));
        ui.OnUi(
            [&] { test::ClickElement(browser.View(), browser.Hwnd(), FolderBrowser::kFirstRow); });
        ASSERT_TRUE(ui.WaitFor([&] { return browser.Folder() == u"C:\\"; }));
        ui.OnUi([&] {
            // Paints and drains pending messages first, so the capture shows the drive C: listing
            // rather than the earlier drives list.
            platform::UpdateWindow(browser.View().Hwnd());
            platform::PumpPendingMessages();
            shot = platform::CaptureWindow(browser.Hwnd());
            test::ClickElement(browser.View(), browser.Hwnd(), FolderBrowser::kCancel);
        });
    });
    // The result is not needed; Cancel only ends the window.
    browser.Browse(0);
    script.Finish();
    ASSERT_TRUE(shot.has_value());
    EXPECT_EQ(shot->Width(), 380);
    if (folder != nullptr) {
        EXPECT_TRUE(shot->WritePng(std::filesystem::path(folder) / "folder-browser.png"));
    }
}

}  // namespace
}  // namespace zeph::screens
