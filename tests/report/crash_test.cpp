// A crashing child process delivers its crash report to a telemetry
// endpoint on 127.0.0.1, then its signal takes the course it would have
// taken without the crash manager.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "base/strings.h"
#include "platform/machine/clock.h"
#include "platform/machine/paths.h"
#include "platform/machine/system_info.h"
#include "platform/processes/crash_signal.h"
#include "report/install_report.h"
#include "report/report_blocks.h"
#include "rules/environment_probes.h"
#include "rules/machine_identity.h"
#include "tests/report/report_test_util.h"
#include "tests/support/profile_fixture.h"
#include "tests/support/temp_dir.h"

// The child gets this environment, so ZEPH_ENDPOINTS set below reaches it.
extern char** environ;

namespace zeph {
namespace {

struct ChildEnd {
    bool exited = false;
    int code = 0;  // exit code, or the signal that ended it
};

// Spawns REPORT_CRASH_CHILD with the given arguments, waits for it, and says whether it exited and
// with what code or signal.
ChildEnd RunChild(const std::vector<std::string>& args) {
    std::vector<char*> argv;
    // posix_spawn takes char*, so the program path and the arguments are copied into strings that
    // stay alive until the spawn returns.
    std::string program = REPORT_CRASH_CHILD;
    argv.push_back(program.data());
    std::vector<std::string> copies = args;
    for (auto& arg : copies) {
        argv.push_back(arg.data());
    }
    // argv must end with a null pointer.
    argv.push_back(nullptr);
    pid_t pid = 0;
    EXPECT_EQ(posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv.data(), environ), 0);
    int status = 0;
    EXPECT_EQ(waitpid(pid, &status, 0), pid);
    if (WIFEXITED(status)) {
        return {true, WEXITSTATUS(status)};
    }
    // -1 means the child neither exited nor was ended by a signal.
    return {false, WIFSIGNALED(status) ? WTERMSIG(status) : -1};
}

TEST(CrashReport, ACrashingChildDeliversItsReport) {
    test::ProfileFixture profile;
    test::TelemetryServer telemetry;
    // The endpoints file points telemetry at the local test server; the child finds it through the
    // environment variable.
    const auto endpoints = profile.Scratch().Write(
        "endpoints.ini", "[endpoints]\ntelemetry=" + telemetry.server.HostPort() + "\n");
    ::setenv("ZEPH_ENDPOINTS", endpoints.c_str(), 1);

    // Each case is a way of crashing, the exception code and channel ids the report must carry,
    // and whether an earlier handler takes over.
    struct Case {
        const char* name;
        std::vector<std::string> args;
        uint32_t code;
        int32_t cid, tid;
        bool chained;  // the previous handler ends the child with 42
    } cases[] = {
        {"invalid access before the driver ran", {"segv"}, 0xC0000005, 0, 0, false},
        {"abort with the channel set",
         {"abort", "--channel", "222", "716"},
         0xC0000409,
         222,
         716,
         false},
        {"illegal instruction", {"ill"}, 0xC000001D, 0, 0, false},
        {"invalid access with a handler installed before",
         {"segv", "--chain"},
         0xC0000005,
         0,
         0,
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Cleared per case so Records holds only this child's report.
        telemetry.server.ClearRequests();
        // Taken before the spawn so the report's client time must fall between this and the time
        // after the child ended.
        const int64_t before = platform::UnixTime();
        const ChildEnd end = RunChild(c.args);
        if (c.chained) {
            // With an earlier handler installed, that handler still runs after the report and
            // exits with 42.
            EXPECT_TRUE(end.exited && end.code == 42) << end.exited << " " << end.code;
        } else {
            // Ended by the signal, or by a sanitizer's own handler after it.
            EXPECT_FALSE(end.exited && end.code == 0);
        }

        const auto records = telemetry.Records();
        ASSERT_EQ(records.size(), 1u) << "one report per crash, posted before the child ended";
        const DecodedRecord& r = records[0];
        EXPECT_EQ(r.tableNumber, 3806);
        const auto columns = PublicBlockColumns(r);
        // The public block's cid stays 0, while the cid field carries the channel from the
        // arguments (222 in the abort case).
        EXPECT_EQ(columns.cid, 0);
        EXPECT_EQ(columns.idex, U8(GetMachineId()));
        EXPECT_GE(columns.clientTime, before);
        EXPECT_LE(columns.clientTime, platform::UnixTime());
        EXPECT_EQ(r.Field("did")->text, U8(GetDeviceId()));
        EXPECT_EQ(r.Field("cid")->number, c.cid);
        EXPECT_EQ(r.Field("tid")->number, c.tid);
        EXPECT_EQ(r.Field("module_name")->text, "report_crash_child");
        EXPECT_EQ(r.Field("module_version")->text, "0.1.0.0");
        EXPECT_EQ(r.Field("process_name")->text, "report_crash_child");
        EXPECT_EQ(static_cast<uint32_t>(r.Field("exception_code")->number), c.code);
        EXPECT_NE(r.Field("exception_address")->number, 0);
        EXPECT_EQ(r.Field("os_kind")->number, OsKind());
        EXPECT_EQ(r.Field("wow64")->number, GetSystemInformation().is64BitSystem ? 1 : 0);
        // Uptime is read after the child ended, so the reported value may be lower but not higher,
        // and at most 120 s below.
        const int64_t uptime = static_cast<int64_t>(platform::GetTickCount64() / 1000);
        EXPECT_LE(r.Field("uptime_seconds")->number, uptime);
        EXPECT_GE(r.Field("uptime_seconds")->number, uptime - 120);
    }
    ::unsetenv("ZEPH_ENDPOINTS");

    // The poster deleted every record file.
    const auto temp = platform::ToHostPath(platform::GetTempPath());
    ASSERT_TRUE(temp.has_value());
    // rfind with position 0 tests for the "zeph-crash-" prefix: no record file may remain in the
    // temp folder.
    for (const auto& entry : std::filesystem::directory_iterator(*temp)) {
        EXPECT_EQ(entry.path().filename().string().rfind("zeph-crash-", 0), std::string::npos)
            << entry.path();
    }
}

// A well-formed record from a filled public block and an empty dump report; an empty string means
// BuildRecordBytes failed, which the test asserts against.
std::string CrashRecordBytes() {
    KPublicBlock publicBlock;
    publicBlock.FillPublicBlock(u"0", u"0", u"0", u"idex", 0);
    KDumpBlock dumpBlock;
    dumpBlock.Fill(ZEdozureRare::KDumpInfoReport{});
    const auto bytes = BuildRecordBytes(publicBlock, dumpBlock);
    return bytes ? std::string(bytes->begin(), bytes->end()) : std::string();
}

// The switch runs with the installer's rights on a path from its command
// line: it reads and deletes only what the crash handler leaves, a record
// file in the handler's private folder.
TEST(CrashReport, ThePosterSwitchTouchesOnlyTheHandlersRecordFiles) {
    test::ProfileFixture profile;
    test::TelemetryServer telemetry;
    const std::string url = telemetry.server.Url("/c/");
    const std::string record = CrashRecordBytes();
    ASSERT_FALSE(record.empty());
    const std::filesystem::path scratch = profile.Scratch().Path();
    namespace fs = std::filesystem;
    // Each call makes a new private folder with the handler's prefix inside the scratch folder.
    const auto privateFolder = [&] {
        const std::string folder = platform::MakePrivateFolder(scratch.string(), "zeph-crash-");
        EXPECT_FALSE(folder.empty());
        return fs::path(folder);
    };
    const auto write = [](const fs::path& path, const std::string& bytes) {
        std::ofstream(path, std::ios::binary) << bytes;
    };

    struct Case {
        const char* name;
        std::function<fs::path()> place;  // puts a file, gives the path to post
        int exitCode;
        bool deleted;
    };
    // Only the handler's own record is posted and exits 0; a record-named file in a private folder
    // is deleted even when its content is rejected, and everything else is left in place with exit
    // 2.
    const Case cases[] = {
        {"a record outside a crash folder",
         [&] {
             write(scratch / "zeph-crash-1.rec", record);
             return scratch / "zeph-crash-1.rec";
         },
         2, false},
        {"some file of the user's",
         [&] {
             write(scratch / "notes.txt", "keep me");
             return scratch / "notes.txt";
         },
         2, false},
        {"another name in a crash folder",
         [&] {
             const fs::path path = privateFolder() / "other.rec";
             write(path, record);
             return path;
         },
         2, false},
        {"a crash folder others may enter",
         [&] {
             const fs::path folder = privateFolder();
             // Letting others enter the folder makes it no longer private, so the file must be
             // refused.
             fs::permissions(folder, fs::perms::others_exec, fs::perm_options::add);
             write(folder / "zeph-crash-1.rec", record);
             return folder / "zeph-crash-1.rec";
         },
         2, false},
        {"a link in a crash folder",
         [&] {
             write(scratch / "target.txt", "keep me");
             const fs::path path = privateFolder() / "zeph-crash-1.rec";
             // A link with a record's name; its target must survive, which is checked after the
             // loop.
             fs::create_symlink(scratch / "target.txt", path);
             return path;
         },
         2, false},
        {"missing file", [&] { return privateFolder() / "zeph-crash-1.rec"; }, 2, false},
        {"not a record",
         [&] {
             const fs::path path = privateFolder() / "zeph-crash-1.rec";
             write(path, "hello");
             return path;
         },
         2, true},
        {"longer than any record",
         [&] {
             const fs::path path = privateFolder() / "zeph-crash-1.rec";
             write(path, record + std::string(70000, 'x'));
             return path;
         },
         2, true},
        {"the handler's record",
         [&] {
             const fs::path path = privateFolder() / "zeph-crash-1.rec";
             write(path, record);
             return path;
         },
         0, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        telemetry.server.ClearRequests();
        const fs::path path = c.place();
        // symlink_status so a link counts as existing without being followed; the missing-file
        // case skips the deletion check.
        const bool existed = fs::exists(fs::symlink_status(path));
        const ChildEnd end = RunChild({"--zeph-post-crash-record", path.string(), url});
        EXPECT_TRUE(end.exited);
        EXPECT_EQ(end.code, c.exitCode);
        // Only a successful post reaches the server's /c/ path.
        EXPECT_EQ(telemetry.server.Count("/c/"), c.exitCode == 0 ? 1u : 0u);
        if (existed) {
            EXPECT_EQ(!fs::exists(fs::symlink_status(path)), c.deleted);
        }
        if (c.deleted) {
            // Once its file is deleted, the emptied private folder is removed too.
            EXPECT_FALSE(fs::exists(path.parent_path())) << "the emptied folder goes too";
        }
    }
    EXPECT_TRUE(fs::exists(scratch / "target.txt"));
    // Without the switch the program goes on as usual (here: its usage).
    EXPECT_EQ(RunChild({}).code, 2);
}

TEST(CrashReport, TheRecordFolderIsPrivateAndTheFileNew) {
    test::TempDir dir;
    namespace fs = std::filesystem;
    const std::string folder = platform::MakePrivateFolder(dir.Path().string(), "zeph-crash-");
    ASSERT_FALSE(folder.empty());
    // The 11-character prefix is followed by 6 more characters, making 17.
    EXPECT_EQ(fs::path(folder).filename().string().size(), 17u);
    // The folder is made with owner read, write and search only, and nothing for group or others.
    EXPECT_EQ(fs::status(folder).permissions() & fs::perms::all, fs::perms::owner_all);
    EXPECT_TRUE(platform::IsPrivateFolder(folder));
    // A second call gives a different folder instead of reusing the first.
    EXPECT_NE(platform::MakePrivateFolder(dir.Path().string(), "zeph-crash-"), folder);

    const std::string file = folder + "/zeph-crash-1.rec";
    EXPECT_TRUE(platform::signal_safe::WriteNewFile(file.c_str(), "abc", 3));
    // The new file is readable and writable by its owner only.
    EXPECT_EQ(fs::status(file).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);
    // Nothing already at the path is written through or replaced, a link
    // least of all.
    EXPECT_FALSE(platform::signal_safe::WriteNewFile(file.c_str(), "xyz", 3));
    std::ofstream(dir.Path() / "victim") << "keep";
    fs::create_symlink(dir.Path() / "victim", folder + "/link.rec");
    // A link at the path is refused as well, and both the victim and the first file keep their
    // contents.
    EXPECT_FALSE(platform::signal_safe::WriteNewFile((folder + "/link.rec").c_str(), "xyz", 3));
    EXPECT_EQ(test::ReadFile(dir.Path() / "victim"), "keep");
    EXPECT_EQ(test::ReadFile(file), "abc");
}

}  // namespace
}  // namespace zeph
