// zephctl pack and unpack, run as the operator runs them.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "app/packet_reader.h"
#include "tests/app/packet_test_support.h"
#include "tests/support/profile_fixture.h"
#include "tests/support/tool_run.h"

namespace zeph {
namespace {

namespace fs = std::filesystem;

using test::ToolRun;

// Runs the built zephctl executable with the fixture's scratch folder as working folder and
// resolves every file name there, so each test works only on its own files.
class ZephctlPackTest : public ::testing::Test {
  protected:
    // Runs zephctl with a shell-quoted argument text.
    ToolRun Zephctl(const std::string& arguments) {
        return test::RunTool(ZEPHCTL_PATH, arguments, profile.Scratch().Path());
    }

    std::string Path(const std::string& name) const {
        return (profile.Scratch().Path() / name).string();
    }

    test::ProfileFixture profile;
};

TEST_F(ZephctlPackTest, PackThenUnpackGivesTheFolderBack) {
    const auto& dir = profile.Scratch();
    // The installer is FakeElf's header plus 1000 bytes of 'c', giving the program part a known
    // length for the checks below.
    dir.Write("installer", test::FakeElf() + std::string(1000, 'c'));
    dir.Write("res/install_res/installconfig.ini", "[install]\r\nID=_222_f716_k0001_ch0\r\n");
    dir.Write("res/install_res/100.png", std::string(5000, '\x01'));
    dir.Write("res/install_res/6000.xml", "<string/>");
    // pack takes the installer, the folder whose contents are stored, and the output image to
    // write.
    const ToolRun packed = Zephctl("pack --installer '" + Path("installer") + "' --res '" +
                                   Path("res") + "' --out '" + Path("setup.exe") + "'");
    ASSERT_EQ(packed.exitCode, 0) << packed.err;
    // The report must count the three stored files and mention the ELF header it touched.
    EXPECT_NE(packed.out.find("3 files"), std::string::npos) << packed.out;
    EXPECT_NE(packed.out.find("ELF header"), std::string::npos) << packed.out;
    struct stat st {};
    ASSERT_EQ(stat(Path("setup.exe").c_str(), &st), 0);
    // The written image must carry the owner's execute bit.
    EXPECT_NE(st.st_mode & S_IXUSR, 0u);

    // The program part is unchanged but for the offset field.
    const std::string image = test::ReadFile(Path("setup.exe"));
    // Bytes 16 onward of the program part must match, and the length 1000 + 64 - 16 expects
    // FakeElf to be 64 bytes long. With bytes 0 to 11 checked below, only bytes 12 to 15 may
    // differ.
    EXPECT_EQ(image.substr(16, 1000 + 64 - 16),
              (test::FakeElf() + std::string(1000, 'c')).substr(16));
    EXPECT_EQ(image.substr(0, 12), test::FakeElf().substr(0, 12));

    const ToolRun unpacked =
        Zephctl("unpack '" + Path("setup.exe") + "' --to '" + Path("out") + "'");
    ASSERT_EQ(unpacked.exitCode, 0) << unpacked.err;
    // Unpacked paths keep the layout below --res, so res/install_res/x comes back as
    // out/install_res/x byte for byte.
    for (const char* file :
         {"install_res/installconfig.ini", "install_res/100.png", "install_res/6000.xml"}) {
        EXPECT_EQ(test::ReadFile(Path(std::string("out/") + file)),
                  test::ReadFile(Path(std::string("res/") + file)))
            << file;
    }
}

// Each failing command must exit with 1 and print its reason on stderr as a single line: the first
// newline must be the last character.
TEST_F(ZephctlPackTest, FailuresSayWhy) {
    const auto& dir = profile.Scratch();
    dir.Write("installer", test::FakeElf());
    dir.Write("plain", "no packet here");
    fs::create_directories(Path("empty"));
    struct Case {
        std::string arguments;
        std::string reason;
    };
    const Case cases[] = {
        {"pack --installer '" + Path("installer") + "'", "pack needs --installer, --res and --out"},
        {"pack --installer '" + Path("missing") + "' --res '" + Path("empty") + "' --out '" +
             Path("o") + "'",
         "cannot read"},
        {"pack --installer '" + Path("installer") + "' --res '" + Path("empty") + "' --out '" +
             Path("o") + "'",
         "no files in"},
        {"pack --bogus 1", "unknown option --bogus"},
        {"unpack '" + Path("plain") + "' --to '" + Path("out") + "'", "carries no packet"},
        {"unpack '" + Path("missing") + "' --to '" + Path("out") + "'", "cannot read"},
        {"unpack --to '" + Path("out") + "'", "unpack needs FILE and --to DIR"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments);
        const ToolRun run = Zephctl(c.arguments);
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_NE(run.err.find(c.reason), std::string::npos) << run.err;
        EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << "one line: " << run.err;
    }
    // None of the failing pack runs left an output file named o behind.
    EXPECT_FALSE(fs::exists(Path("o")));
}

TEST_F(ZephctlPackTest, UnpackNamesTheItemsItSkips) {
    // The packet holds a name that climbs out of the target folder, next to a plain one.
    const std::string packed =
        test::Packed(test::FakeElf(), {{"../evil.txt", "e"}, {"ok.txt", "o"}});
    profile.Scratch().Write("setup.exe", packed);
    const ToolRun run = Zephctl("unpack '" + Path("setup.exe") + "' --to '" + Path("out") + "'");
    // A skipped item does not fail the run: the exit code stays 0 and stderr names the item. The
    // plain file is still written, and evil.txt does not appear in the scratch folder that out/../
    // would reach.
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_NE(run.err.find("skip unsafe name:../evil.txt"), std::string::npos) << run.err;
    EXPECT_EQ(test::ReadFile(Path("out/ok.txt")), "o");
    EXPECT_FALSE(fs::exists(Path("evil.txt")));
}

TEST_F(ZephctlPackTest, HelpForBothCommands) {
    for (const char* command : {"pack --help", "unpack --help"}) {
        const ToolRun run = Zephctl(command);
        EXPECT_EQ(run.exitCode, 0);
        // rfind with position 0 looks only at the start, so this checks that stdout begins with
        // the usage line.
        EXPECT_EQ(run.out.rfind("usage: zephctl ", 0), 0u) << run.out;
    }
}

}  // namespace
}  // namespace zeph
