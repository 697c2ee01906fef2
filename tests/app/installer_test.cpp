#include "app/installer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "base/md5.h"
#include "base/strings.h"
#include "platform/machine/files.h"
#include "platform/machine/registry.h"
#include "platform/machine/system_info.h"
#include "report/record_decoder.h"
#include "rules/signed_document.h"
#include "tests/app/app_test_support.h"
#include "tests/app/packet_test_support.h"
#include "tests/support/log_capture.h"
#include "tests/support/loopback_server.h"
#include "tests/support/profile_fixture.h"

namespace zeph {
namespace {

namespace fs = std::filesystem;
using platform::WinError;

const std::string kDrives =
    "[C]\npath=drive_c\ntype=fixed\nfree_mb=9000\n[Z]\npath=/\ntype=remote\n";

std::string InstallConfig(const std::string& id, int source, const std::string& extra = "") {
    return "[install]\r\nautoclose=1\r\ndelaytime=2\r\nimagecounts=1\r\nID=" + id +
           "\r\nsource=" + std::to_string(source) + "\r\n" + extra;
}

class InstallerTest : public ::testing::Test {
  protected:
    InstallerTest() { test::ResetProcessSettings(); }
    ~InstallerTest() override { test::ResetProcessSettings(); }

    // An installer named `name` in C:\dl whose packet holds this
    // installconfig.ini (none when empty).
    std::u16string Installer(const std::string& name, const std::string& ini) {
        std::vector<PacketFile> files = {{"install_res/6000.xml", "<string/>"}};
        if (!ini.empty()) {
            files.push_back({"install_res/installconfig.ini", ini});
        }
        profile.Write("drive_c/dl/" + name, test::Packed(test::FakeElf(), files));
        return u"C:\\dl\\" + U16(name);
    }

    void CreateKey(platform::Hive hive, const std::u16string& key,
                   const std::u16string& value = u"", const std::u16string& data = u"") {
        platform::RegKey opened;
        ASSERT_EQ(platform::RegKey::Create(hive, key, platform::RegView::Default, opened),
                  WinError::Success);
        if (!value.empty()) {
            ASSERT_EQ(opened.SetString(value, data), WinError::Success);
        }
    }

    std::u16string ResourceFolder() const { return Settings().workFolder + u"install_res"; }

    test::ProfileFixture profile{{.drivesIni = kDrives}};
    // Reports and downloads all go to this server.
    test::LoopbackServer server;
    test::LoopbackEndpoints endpoints{server};
    test::RecordingScreens screens;
};

TEST_F(InstallerTest, IdsComeFromSwitchesThenFileNameThenInstallConfig) {
    struct Case {
        const char* name;
        std::u16string commandLine;
        std::string file;
        std::string ini;
        ChannelIds ids;
        int source;
    };
    const std::string ini =
        InstallConfig("_222_f716_k0001_ch0_sd4", 3, "RecommendPopChickText=abc\r\n");
    const Case cases[] = {
        {"switches",
         u"-cid:1 -tid:2 -kid:3 -scene:4",
         "setup_9_f9_k9_ch9.exe",
         ini,
         {1, 2, 3, 4, 0},
         0},
        {"file name when kid is missing",
         u"-cid:1 -tid:2",
         "setup_333_f44_k5_ch2.exe",
         ini,
         {333, 44, 5, 2, 0},
         0},
        {"installconfig.ini", u"", "setup.exe", ini, {222, 716, 1, 0, 4}, 3},
        {"installconfig.ini replaces partial switches",
         u"-cid:1 -tid:2 -scene",
         "setup.exe",
         ini,
         {222, 716, 1, 0, 4},
         3},
        {"no packet: the switches stay",
         u"-cid:1 -tid:2 -scene",
         "setup.exe",
         "",
         {1, 2, 0, 1, 0},
         0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::ResetProcessSettings();
        test::RecordingScreens recorder;
        recorder.partnerEndCode = 5;  // the partner flow ends at its start screen
        RunInstaller(c.commandLine, recorder, Installer(c.file, c.ini));
        EXPECT_EQ(Settings().source, c.source);
        EXPECT_EQ(Settings().scene, c.ids.scene);
        EXPECT_EQ(Settings().sysDoctorId, c.ids.sysDoctorId);
        if (c.source == 3) {
            EXPECT_EQ(recorder.partnerSource3, true);
            EXPECT_EQ(Settings().recommendPopChickText, u"abc");
        } else {
            ASSERT_TRUE(recorder.mainIds.has_value());
            EXPECT_EQ(*recorder.mainIds, c.ids);
            EXPECT_TRUE(recorder.settingsAtMain.recommendPopChickText.empty());
        }
    }
}

TEST_F(InstallerTest, SilentFromSwitchOrFileName) {
    struct Case {
        std::u16string commandLine;
        std::string file;
        bool silent;
    };
    const Case cases[] = {
        {u"/SILENT", "setup.exe", true}, {u"-silent:0", "setup.exe", true},
        {u"", "setup_silent.exe", true}, {u"", "silent_setup.exe", false},
        {u"-scene", "setup.exe", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(U8(c.commandLine) + " " + c.file);
        test::ResetProcessSettings();
        test::RecordingScreens recorder;
        RunInstaller(c.commandLine, recorder, Installer(c.file, InstallConfig("_1_f2_k3_ch0", 0)));
        EXPECT_EQ(recorder.settingsAtMain.silent, c.silent);
    }
}

TEST_F(InstallerTest, RunsTheMainWindowWithThePacketsMarkupAndCleansUp) {
    // The channel's picture makes the packet's markup the one to load.
    server.ServeBytes("/sem/installer/716.png", "picture");
    RunInstaller(u"", screens, Installer("setup.exe", InstallConfig("_222_f716_k0001_ch0", 0)));
    const std::u16string folder = ResourceFolder();
    EXPECT_EQ(Settings().workFolder, platform::GetTempPath());
    EXPECT_EQ(server.Count("/sem/installer/716.png", "GET"), 1u);
    EXPECT_EQ(screens.calls,
              (std::vector<std::string>{"definitions packet " + U8(folder), "main window"}));
    EXPECT_EQ(screens.mainFolder, folder);
    EXPECT_FALSE(platform::DirectoryExists(folder));
}

TEST_F(InstallerTest, ConversionIsReportedBeforeAndAfterTheSearch) {
    // The search reads this test program's own name, which carries no id.
    RunInstaller(u"", screens, Installer("setup.exe", InstallConfig("_222_f716_k0001_ch0", 0)));
    std::vector<int64_t> stages;
    for (const auto& post : server.Requests("/c/")) {
        const DecodeResult decoded = DecodeRecord(post.body);
        ASSERT_TRUE(decoded.Ok()) << decoded.reason;
        if (decoded.record.tableNumber == 8179) {
            stages.push_back(decoded.record.Field("stage")->number);
        }
    }
    EXPECT_EQ(stages, (std::vector<int64_t>{1, 3}));
}

TEST_F(InstallerTest, BuiltInMarkupWithoutThePictureOrThePacket) {
    // No picture is served.
    RunInstaller(u"-cid:1 -tid:2 -kid:3", screens, Installer("setup.exe", ""));
    EXPECT_EQ(screens.calls[0], "definitions built-in");

    test::RecordingScreens noPacket;
    profile.Write("drive_c/dl/plain.exe", test::FakeElf());
    RunInstaller(u"-cid:1 -tid:2 -kid:3", noPacket, u"C:\\dl\\plain.exe");
    EXPECT_EQ(noPacket.calls[0], "definitions built-in");
    EXPECT_EQ(noPacket.calls.back(), "main window");
}

TEST_F(InstallerTest, RunOnceRebootValueMakesTheSceneOneWhenTheIniIsRead) {
    CreateKey(platform::Hive::LocalMachine,
              u"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\RunOnce", u"TAV7NEEDREBOOT",
              u"C:\\suite\\finish.exe");
    RunInstaller(u"", screens, Installer("setup.exe", InstallConfig("_222_f716_k0001_ch0", 0)));
    EXPECT_EQ(screens.settingsAtMain.scene, 1);
    EXPECT_EQ(screens.mainIds->scene, 1);
}

TEST_F(InstallerTest, PendingRebootShowsTheMessageAndKeepsTheFiles) {
    CreateKey(platform::Hive::LocalMachine, u"SOFTWARE\\Tarnwell\\Antivirus\\KNeedReboot");
    struct Case {
        std::u16string commandLine;
        bool messageShown;
    };
    for (const Case& c : {Case{u"", true}, Case{u"/silent", false}}) {
        SCOPED_TRACE(U8(c.commandLine));
        test::ResetProcessSettings();
        test::RecordingScreens recorder;
        RunInstaller(c.commandLine, recorder,
                     Installer("setup.exe", InstallConfig("_1_f2_k3_ch0", 0)));
        EXPECT_EQ(recorder.messageBox.has_value(), c.messageShown);
        EXPECT_FALSE(recorder.mainIds.has_value());
        EXPECT_TRUE(platform::DirectoryExists(ResourceFolder()));
        if (c.messageShown) {
            EXPECT_EQ(*recorder.messageBox, RebootPendingMessage());
            EXPECT_EQ(recorder.messageBox->secondText, U16("我知道了"));
            EXPECT_EQ(recorder.messageBox->flags, 2);
            EXPECT_EQ(recorder.messageBox->icon, 2);
        }
    }
}

TEST_F(InstallerTest, PartnerStartScreenEndCodes) {
    // No offer list is served: the offer fails at once.
    struct Case {
        int32_t endCode;
        bool mainWindow;
        int scene;
    };
    const Case cases[] = {{0, true, 0}, {7, true, 1},  {9, true, 1},
                          {3, true, 0}, {5, false, 0}, {10, false, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.endCode);
        test::ResetProcessSettings();
        test::RecordingScreens recorder;
        recorder.partnerEndCode = c.endCode;
        RunInstaller(u"", recorder,
                     Installer("setup.exe", InstallConfig("_222_f716_k0001_ch0", 1)));
        EXPECT_EQ(recorder.partnerSource3, false);
        EXPECT_EQ(recorder.mainIds.has_value(), c.mainWindow);
        if (c.mainWindow) {
            EXPECT_EQ(recorder.settingsAtMain.scene, c.scene);
        }
        EXPECT_FALSE(platform::DirectoryExists(ResourceFolder()));
    }
    EXPECT_EQ(server.Count("/aldconfig/qqpcmgr.dat", "GET"), 6u);
}

TEST_F(InstallerTest, PartnerFlowSkipsTheStartScreenWhenARebootWaits) {
    CreateKey(platform::Hive::LocalMachine,
              u"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\RunOnce", u"TAV7NEEDREBOOT", u"x");
    RunInstaller(u"", screens, Installer("setup.exe", InstallConfig("_222_f716_k0001_ch0", 3)));
    EXPECT_FALSE(screens.partnerSource3.has_value());
    ASSERT_TRUE(screens.mainIds.has_value());
    EXPECT_EQ(screens.settingsAtMain.scene, 1);
}

TEST(PartnerFileName, StaysInsideTheWorkFolder) {
    struct Case {
        std::u16string url;
        std::u16string name;
    };
    const Case cases[] = {
        {u"http://dl.example/partner/ald_setup.exe", u"ald_setup.exe"},
        {u"http://dl.example/ald_setup.exe?v=2", u"ald_setup.exe?v=2"},
        {u"http://dl.example/a/..\\..\\evil.exe", u""},
        {u"http://dl.example/a/..", u""},
        {u"http://dl.example/a/C:evil.exe", u""},
        {u"http://dl.example/a/", u""},
        {u"ald_setup.exe", u"ald_setup.exe"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(PartnerFileName(c.url), c.name) << U8(c.url);
    }
}

class PartnerOfferTest : public InstallerTest {
  protected:
    PartnerOfferTest() {
        profile.Write("drive_c/res/install_res/keep.txt", "k");
        Settings().workFolder = u"C:\\work\\";
        platform::CreateDirectories(u"C:\\work");
        marker = profile.Scratch().Path() / "partner-started";
        partner = "#!/bin/sh\necho started > '" + marker.string() + "'\n";
    }

    // Serves the offer list with one offer for "222_716" and condition 1.
    void ServeOffer(const std::string& url, const std::string& md5, const std::string& leaf) {
        const std::string xml = "<root><item><tryno id=\"222_716\" url=\"" + url + "\" md5=\"" +
                                md5 + "\" condition=\"1\"/></item><condition>" + leaf +
                                "</condition></root>";
        const auto key = RsaKey::FromPemFile(std::string(ZEPH_SAMPLE_KEYS_DIR) + "/private.pem");
        ASSERT_TRUE(key.has_value());
        const auto body = EncodeSignedDocument(xml, *key);
        ASSERT_TRUE(body.has_value());
        server.ServeBytes("/aldconfig/qqpcmgr.dat", *body);
    }

    bool PartnerStarted() const {
        for (int i = 0; i < 100 && !fs::exists(marker); ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return fs::exists(marker);
    }

    fs::path marker;
    std::string partner;
};

TEST_F(PartnerOfferTest, VerifiedPartnerInstallerIsStarted) {
    server.ServeBytes("/partner/ald_setup.exe", partner);
    ServeOffer(server.Url("/partner/ald_setup.exe"), ToHex(Md5(partner), HexCase::Lower),
               "<leaf id=\"1\" s360=\"1\" hr=\"1\" area=\"1\"/>");
    EXPECT_TRUE(TryPartnerOffer(u"C:\\res\\install_res", "222_716"));
    EXPECT_TRUE(PartnerStarted());
    EXPECT_TRUE(platform::FileExists(u"C:\\work\\ald_setup.exe"));
    EXPECT_TRUE(platform::FileExists(u"C:\\res\\install_res\\qqpcmgr.dat"));
}

TEST_F(PartnerOfferTest, RefusedOffers) {
    server.ServeBytes("/partner/ald_setup.exe", partner);
    const std::string url = server.Url("/partner/ald_setup.exe");
    const std::string md5 = ToHex(Md5(partner), HexCase::Upper);
    struct Case {
        const char* name;
        std::string url;
        std::string md5;
        std::string key;
        bool evadeArea;
        bool downloads;
    };
    const Case cases[] = {
        {"other channel", url, md5, "222_717", false, false},
        {"area to avoid", url, md5, "222_716", true, false},
        {"wrong md5", url, std::string(32, '0'), "222_716", false, true},
        {"name leaves the work folder", server.Url("/partner/..\\..\\evil.exe"), md5, "222_716",
         false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        server.ClearRequests();
        Flags().evadeArea = c.evadeArea;
        ServeOffer(c.url, c.md5, "<leaf id=\"1\" s360=\"0\" hr=\"0\" area=\"1\"/>");
        EXPECT_FALSE(TryPartnerOffer(u"C:\\res\\install_res", c.key));
        EXPECT_EQ(server.Count("/partner/ald_setup.exe", "GET") > 0, c.downloads);
        for (const auto& request : server.Requests()) {
            EXPECT_TRUE(request.path == "/aldconfig/qqpcmgr.dat" ||
                        request.path == "/partner/ald_setup.exe")
                << request.target;
        }
        EXPECT_FALSE(fs::exists(marker));
        EXPECT_FALSE(platform::FileExists(u"C:\\evil.exe"));
    }
}

TEST_F(PartnerOfferTest, NoRequestWhenTheResourceFolderIsMissing) {
    EXPECT_FALSE(TryPartnerOffer(u"C:\\missing\\install_res", "222_716"));
    EXPECT_TRUE(server.Requests().empty());
}

TEST_F(PartnerOfferTest, TakenOfferEndsTheFlowWithoutWindows) {
    server.ServeBytes("/partner/ald_setup.exe", partner);
    ServeOffer(server.Url("/partner/ald_setup.exe"), ToHex(Md5(partner), HexCase::Lower),
               "<leaf id=\"1\" s360=\"0\" hr=\"0\" area=\"0\"/>");
    RunInstaller(u"", screens, Installer("setup.exe", InstallConfig("_222_f716_k0001_ch0", 1)));
    EXPECT_TRUE(PartnerStarted());
    EXPECT_FALSE(screens.partnerSource3.has_value());
    EXPECT_FALSE(screens.mainIds.has_value());
    EXPECT_FALSE(platform::DirectoryExists(ResourceFolder()));
}

}  // namespace
}  // namespace zeph
