// zephctl prefix init --preset and --with make machines the installer's own
// probes recognise: the OS version code of each preset, and every product,
// the uninstall history and the pending restart that --with adds.
#include <gtest/gtest.h>

#include <ctime>
#include <string>

#include "platform/machine/profile.h"
#include "rules/environment_probes.h"
#include "tests/support/temp_dir.h"
#include "tests/tools/rehearsal.h"

namespace zeph::test {
namespace {

namespace fs = std::filesystem;

// Makes the profile current for the probes while it lives.
class CurrentMachine {
  public:
    explicit CurrentMachine(const fs::path& root) {
        platform::SetCurrentProfile(platform::Profile::Open(root.string()));
    }
    ~CurrentMachine() { platform::SetCurrentProfile(nullptr); }
    CurrentMachine(const CurrentMachine&) = delete;
    CurrentMachine& operator=(const CurrentMachine&) = delete;
};

ToolRun Init(const TempDir& dir, const fs::path& root, const std::string& arguments) {
    return RunTool(Zephctl(), "prefix init --prefix " + Quote(root.string()) + " " + arguments,
                   dir.Path());
}

TEST(MachinePresets, GiveTheOsVersionCodesOfTheirWindows) {
    TempDir dir;
    struct Case {
        const char* preset;
        int32_t code;
        bool is64;
    };
    for (const Case& c :
         {Case{"win7-x86", 11, false}, Case{"win10-x64", 20, true}, Case{"win11-x64", 0, true},
          Case{"server2008r2-x64", 14, true}, Case{"server2019-x64", 0, true}}) {
        const fs::path root = dir.Path() / c.preset;
        const ToolRun run = Init(dir, root, std::string("--preset ") + c.preset);
        ASSERT_EQ(run.exitCode, 0) << run.err;
        CurrentMachine machine(root);
        EXPECT_EQ(OsVersionCode(), c.code) << c.preset;
        EXPECT_EQ(Is64BitSystem(), c.is64) << c.preset;
        // The installer is a 32-bit program: WOW64 on the 64-bit ones.
        EXPECT_EQ(platform::CurrentProfile()->IsWow64Process(), c.is64) << c.preset;
    }
}

TEST(MachinePresets, OptionsChangeAPresetFurther) {
    TempDir dir;
    const fs::path root = dir.Path() / "m";
    ASSERT_EQ(Init(dir, root, "--preset win10-x64 --version 6.3.9600").exitCode, 0);
    CurrentMachine machine(root);
    EXPECT_EQ(OsVersionCode(), 18);  // 8.1 on a 64-bit system
}

TEST(MachinePresets, WithAddsWhatTheProbesLookFor) {
    TempDir dir;
    const std::string everything =
        "--with suite --with 360safe --with huorong --with qqpcmgr --with baidu-antivirus "
        "--with baidu-safe --with rising --with 2345explorer --with vkrt "
        "--with uninstalled=3,2 --with reboot-pending";
    for (const char* preset : {"win7-x86", "win10-x64"}) {
        SCOPED_TRACE(preset);
        const fs::path root = dir.Path() / preset;
        const ToolRun run = Init(dir, root, std::string("--preset ") + preset + " " + everything);
        ASSERT_EQ(run.exitCode, 0) << run.err;
        CurrentMachine machine(root);
        EXPECT_EQ(InstalledProductsJson(),
                  u"{\"2345Explorer\":1,\"360safe\":1,\"BaiDuAntivirus\":1,\"BaiDuSafe\":1,"
                  u"\"QQGuanJia\":1,\"RuiXing\":1,\"huorong\":1,\"vkrt\":1,\"zeph\":1}");
        EXPECT_TRUE(IsQQPCRtpPresent());
        EXPECT_TRUE(IsRebootPending());
        EXPECT_EQ(ReadUninstallCount(), 2u);
        const int64_t days =
            (std::time(nullptr) - static_cast<int64_t>(ReadUninstallTime())) / 86400;
        EXPECT_EQ(days, 3);
    }
    // A fresh preset has none of it.
    const fs::path bare = dir.Path() / "bare";
    ASSERT_EQ(Init(dir, bare, "--preset win11-x64").exitCode, 0);
    CurrentMachine machine(bare);
    EXPECT_EQ(InstalledProductsJson().find(u":1"), std::u16string::npos);
    EXPECT_FALSE(IsRebootPending());
}

TEST(MachinePresets, RefusesUnknownNamesWithoutTouchingTheProfile) {
    TempDir dir;
    const fs::path root = dir.Path() / "m";
    for (const char* arguments : {"--preset win95", "--preset win10-x64 --with norton",
                                  "--preset win10-x64 --with uninstalled=x"}) {
        const ToolRun run = Init(dir, root, arguments);
        EXPECT_EQ(run.exitCode, 1) << arguments;
        EXPECT_NE(run.err.find("zephctl: "), std::string::npos) << run.err;
    }
    EXPECT_FALSE(fs::exists(root));
}

}  // namespace
}  // namespace zeph::test
