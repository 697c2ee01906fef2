/*
 * Checks how ChooseWorkFolder and ChooseKinsttempFolder pick a folder from the drives described in
 * a ProfileFixture, and how CleanWorkFolder removes a resource folder. Each case builds per-drive
 * INI text with Drive, adds the host root and an optional system INI, then compares the chosen
 * path as UTF-8 so failures print readably. The expectations follow a preference order. The temp
 * folder is used when its drive qualifies. Otherwise the choice is the non-system fixed non-USB
 * drive with most room, the earlier one on a tie, then the system drive, then a kinsttemp folder
 * beside the running program. The cleanup tests read pending renames to see what is left for the
 * next restart.
 */
#include "app/work_folder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "base/strings.h"
#include "platform/machine/files.h"
#include "platform/machine/system_info.h"
#include "platform/processes/process.h"
#include "tests/support/profile_fixture.h"

namespace zeph {
namespace {

namespace fs = std::filesystem;

// Produces one drive section: Drive('D', "fixed", "usb", 20000) gives
// "[D]\npath=drive_d\ntype=fixed\nbus=usb\nfree_mb=20000\n". The lowercase letter comes from
// shifting the upper-case offset, and a null bus leaves the bus line out, as the removable drives
// here use.
std::string Drive(char letter, const char* type, const char* bus, int freeMb) {
    std::string text = std::string("[") + letter + "]\npath=drive_" +
                       static_cast<char>(letter - 'A' + 'a') + "\ntype=" + type + "\n";
    if (bus != nullptr) {
        text += std::string("bus=") + bus + "\n";
    }
    return text + "free_mb=" + std::to_string(freeMb) + "\n";
}

// Z: maps the host's root, so the test program has a Windows path.
const std::string kHostRoot = "[Z]\npath=/\ntype=remote\n";
// Moves the temp folder onto drive T, so each case's T section decides whether temp itself has
// room.
const std::string kTempOnT = "[folders]\ntemp=T:\\Temp\n";

TEST(WorkFolder, ChoiceByDrives) {
    struct Case {
        const char* name;
        std::string systemIni;
        std::string drives;
        std::u16string expected;  // empty: beside the installer
    };
    // Together the cases set 200 MB as the line. With 199 MB on T and 100 MB on C nothing
    // qualifies, while 250 MB on E still wins over the system drive C.
    const Case cases[] = {
        {"temp drive fixed with room", "", Drive('C', "fixed", "sata", 9000), u"<temp>"},
        {"temp drive has 150 MB: the fixed non-USB drive with most room", kTempOnT,
         Drive('T', "fixed", "sata", 150) + Drive('C', "fixed", "sata", 9000) +
             Drive('D', "fixed", "usb", 20000) + Drive('E', "fixed", "sata", 5000) +
             Drive('F', "removable", nullptr, 50000),
         u"E:\\kinsttemp\\"},
        {"only USB besides the system drive", kTempOnT,
         Drive('T', "fixed", "sata", 150) + Drive('C', "fixed", "nvme", 9000) +
             Drive('D', "fixed", "usb", 20000),
         u"C:\\kinsttemp\\"},
        {"temp on a removable drive", kTempOnT,
         Drive('T', "removable", nullptr, 5000) + Drive('C', "fixed", "sata", 300) +
             Drive('E', "fixed", "sata", 250),
         u"E:\\kinsttemp\\"},
        {"equal room: the earlier drive", kTempOnT,
         Drive('T', "fixed", "sata", 10) + Drive('C', "fixed", "sata", 300) +
             Drive('E', "fixed", "sata", 5000) + Drive('G', "fixed", "sata", 5000),
         u"E:\\kinsttemp\\"},
        {"no drive with 200 MB", kTempOnT,
         Drive('T', "fixed", "sata", 199) + Drive('C', "fixed", "sata", 100), u""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::ProfileFixture profile({.systemIni = c.systemIni, .drivesIni = c.drives + kHostRoot});
        std::u16string expected = c.expected;
        // <temp> stands for the machine's temp folder, read at run time rather than written into
        // the case; the appended backslash matches the form the chooser returns.
        if (expected == u"<temp>") {
            expected = platform::GetKnownFolder(platform::KnownFolder::Temp) + u"\\";
        } else if (expected.empty()) {
            const std::u16string exe = platform::GetModuleFileName();
            // find_last_of plus one keeps the backslash, so C:\x\setup.exe gives C:\x\kinsttemp\.
            expected = exe.substr(0, exe.find_last_of(u'\\') + 1) + u"kinsttemp\\";
        }
        EXPECT_EQ(U8(ChooseWorkFolder()), U8(expected));
        if (expected.find(u"kinsttemp") == 1 + 2) {
            EXPECT_TRUE(platform::DirectoryExists(expected));
        }
    }
}

TEST(WorkFolder, PackageThresholdUsesTheSameDriveChoice) {
    test::ProfileFixture profile({.drivesIni = Drive('C', "fixed", "sata", 2000) +
                                               Drive('D', "fixed", "sata", 1500) +
                                               Drive('E', "fixed", "sata", 900) + kHostRoot});
    // With 1024 MB needed, C with 2000 is passed over for D with 1500, and E with 900 is too
    // small. No drive holds 4096, and this call then gives nullopt rather than a fallback path.
    EXPECT_EQ(ChooseKinsttempFolder(1024), u"D:\\kinsttemp\\");
    EXPECT_EQ(ChooseKinsttempFolder(4096), std::nullopt);
}

class CleanWorkFolderTest : public ::testing::Test {
  protected:
    // A fresh fixture per test, so files written in one test never reach another.
    test::ProfileFixture profile;
};

TEST_F(CleanWorkFolderTest, RemovesTheWholeKinsttempFolder) {
    profile.Write("drive_c/kinsttemp/install_res/6000.xml", "x");
    profile.Write("drive_c/kinsttemp/setup.bin", "y");
    // Given the install_res path inside kinsttemp, the parent kinsttemp goes too, taking setup.bin
    // with it, and nothing is deferred.
    CleanWorkFolder(u"C:\\kinsttemp\\install_res");
    EXPECT_FALSE(fs::exists(profile.DriveC() / "kinsttemp"));
    EXPECT_TRUE(platform::GetPendingRenames().empty());
}

TEST_F(CleanWorkFolderTest, RemovesOnlyTheResourceFolderInTemp) {
    profile.Write("drive_c/Temp/install_res/6000.xml", "x");
    profile.Write("drive_c/Temp/other.log", "y");
    // Under a shared folder such as Temp only install_res itself is removed; sibling files stay.
    CleanWorkFolder(u"C:\\Temp\\install_res");
    EXPECT_FALSE(fs::exists(profile.DriveC() / "Temp/install_res"));
    EXPECT_TRUE(fs::exists(profile.DriveC() / "Temp/other.log"));
}

TEST_F(CleanWorkFolderTest, AMissingFolderIsNoFailure) {
    // A path that does not exist neither fails nor schedules a deferred delete.
    CleanWorkFolder(u"C:\\nowhere\\install_res");
    EXPECT_TRUE(platform::GetPendingRenames().empty());
}

TEST_F(CleanWorkFolderTest, WhatCannotGoNowGoesAtTheNextRestart) {
    profile.Write("drive_c/kinsttemp/install_res/busy.xml", "x");
    // held is opened with no sharing and stays in scope across CleanWorkFolder, so busy.xml is in
    // use during that call.
    platform::File held;
    ASSERT_EQ(
        platform::File::Open(u"C:\\kinsttemp\\install_res\\busy.xml", platform::FileAccess::Read,
                             platform::FileShare::None, platform::Disposition::OpenExisting, held),
        platform::WinError::Success);
    CleanWorkFolder(u"C:\\kinsttemp\\install_res");
    const auto pending = platform::GetPendingRenames();
    ASSERT_EQ(pending.size(), 1u);
    // Exactly one deferred entry exists. It names the whole kinsttemp folder rather than the busy
    // file, and its target is empty.
    EXPECT_EQ(pending[0].from, u"C:\\kinsttemp");
    EXPECT_TRUE(pending[0].to.empty());
}

}  // namespace
}  // namespace zeph
