// The install driver against the real channel server (zephctl serve with a
// copy of the sample channel) in a temporary machine profile: downloads,
// digests, launches with the composed parameters, the run list, the
// package-path memos, and the reports as the server stored them.
#include "app/kmain.h"

#include <gtest/gtest.h>
#include <json/json.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <set>
#include <sstream>
#include <thread>

#include "base/install_settings.h"
#include "base/md5.h"
#include "base/strings.h"
#include "net/downloader.h"
#include "platform/machine/files.h"
#include "platform/machine/system_info.h"
#include "platform/processes/icmp.h"
#include "report/record_decoder.h"
#include "report/report_context.h"
#include "tests/driver/channel_server.h"
#include "tests/support/loopback_server.h"
#include "tests/support/profile_fixture.h"

namespace zeph {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Digests of the sample channel's two packages, in the upper-case hex the documents carry.
constexpr const char* kCoreMd5 = "270E5824AFAD6478B3665C20CEA95CB8";
constexpr const char* kGuardMd5 = "22F2E6110C7705A591261C883902D8A0";

// One package file of a configuration document.
struct FileSpec {
    // The defaults describe the core package; the url keeps the {server} placeholder exactly as
    // written into the document.
    std::string url = "{server}/sem/installer/ZephSetup_core.exe";
    std::string md5 = kCoreMd5;
    std::string moduletype = "exe";
    std::string path = "%TEMP%\\ZephSetup\\ZephSetup_core.exe";
    std::string param = "-rs:5 -channel:sample";
    std::string extra;  // more attributes, as written
};

// The core package is the FileSpec defaults, unchanged.
FileSpec Core() {
    return FileSpec{};
}

// The guard package changes the url, digest, path and parameters, and keeps the exe module type.
FileSpec Guard() {
    FileSpec f;
    f.url = "{server}/sem/installer/ZephSetup_guard.exe";
    f.md5 = kGuardMd5;
    f.path = "%TEMP%\\ZephSetup\\ZephSetup_guard.exe";
    f.param = "-rs:5 -component:guard";
    return f;
}

// The sample channel's document with other package files.
std::string Document(const std::vector<FileSpec>& files, int trynoId = 716) {
    // Builds a document with one registry variable, check item 1 (value ~1 holds when leaf 1's
    // ProgramPath value is not found), tryno trynoId with condition 1, and one dlfile per
    // FileSpec. File index 1 is the first FileSpec.
    std::string xml =
        "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<root>\n"
        "<variable><item mode=\"regfile\" name=\"zephdir\" mainkey=\"hklm\" "
        "subkey=\"SOFTWARE\\Tarnwell\\Antivirus\" keyname=\"ProgramPath\" "
        "wow64=\"1\"/></variable>\n"
        "<check><item id=\"1\" name=\"not installed\" value=\"~1\"><leaf id=\"1\" mode=\"reg\" "
        "mainkey=\"hklm\" subkey=\"SOFTWARE\\Tarnwell\\Antivirus\" keyname=\"ProgramPath\" "
        "wow64=\"0\" keytype=\"1\"/></item></check>\n"
        "<install><company id=\"222\" version=\"1\"><tryno id=\"" +
        std::to_string(trynoId) +
        "\" version=\"3\" Interval=\"0\" condition=\"1\" softname=\"塔威泽斐\">\n";
    // Each dlfile gets fixed attributes, and f.extra is pasted last. An extra that repeats a fixed
    // attribute, such as downloadtime, produces a duplicate, which the slow-host test removes by
    // hand.
    for (const auto& f : files) {
        xml += "<dlfile url=\"" + f.url + "\" md5=\"" + f.md5 + "\" moduletype=\"" + f.moduletype +
               "\" path=\"" + f.path + "\" param=\"" + f.param +
               "\" downloadtype=\"1\" title=\"组件\" sd=\"1\" ndp=\"1\" downloadtime=\"300\" " +
               f.extra + "/>\n";
    }
    // The run list's first item starts the core package again, with a #@#-quoted folder; the
    // second names a file that is never downloaded.
    xml +=
        "</tryno></company></install>\n"
        "<run><item path=\"%TEMP%\\ZephSetup\\ZephSetup_core.exe\" condition=\"1\" "
        "param=\"-after-install -folder:#@#%TEMP%\\ZephSetup#@#\"/>\n"
        "<item path=\"%TEMP%\\ZephSetup\\not-downloaded.exe\" param=\"-never-started\"/></run>\n"
        "</root>\n";
    return xml;
}

// Table 7988 as (step, result, file index, medium, text).
struct Step {
    int step = 0;
    int result = 0;
    int index = 0;
    int medium = 0;
    std::string text;
    bool operator==(const Step&) const = default;
};

// Lets gtest print a Step readably when a comparison fails.
std::ostream& operator<<(std::ostream& out, const Step& s) {
    return out << "{" << s.step << ", " << s.result << ", " << s.index << ", " << s.medium << ", \""
               << s.text << "\"}";
}

// Table 4680 as (code, subcode, number1, number2).
using Condition = std::array<int, 4>;

class DriverTest : public ::testing::Test {
  protected:
    // Subclasses choose the drives, the server's faults and the system ini. Both package variables
    // point at the same packages.log, so every kind of recording package, exe or dll, writes its
    // lines to the one file.
    explicit DriverTest(
        std::string drives = "[C]\npath=drive_c\ntype=fixed\nbus=sata\nfree_mb=50000\n",
        test::ChannelServerProcess::Options server = {}, std::string systemIni = "")
        : m_profile({.systemIni = std::move(systemIni), .drivesIni = std::move(drives)}),
          m_server(server) {
        Settings() = InstallSettings{};
        Flags() = ProcessFlags{};
        ReportContext::Instance().Clear();
        Settings().workFolder = u"C:\\work\\";
        platform::CreateDirectories(u"C:\\work\\install_res");
        m_record = m_profile.Scratch().Path() / "packages.log";
        ::setenv("ZEPH_DEMO_PACKAGE_LOG", m_record.c_str(), 1);
        ::setenv("ZEPH_TEST_PACKAGE_OUT", m_record.c_str(), 1);
    }
    // Unsets both variables and resets the globals, so each test starts from defaults.
    ~DriverTest() override {
        ::unsetenv("ZEPH_DEMO_PACKAGE_LOG");
        ::unsetenv("ZEPH_TEST_PACKAGE_OUT");
        Settings() = InstallSettings{};
        Flags() = ProcessFlags{};
    }

    void SetUp() override { ASSERT_TRUE(m_server.Started()); }

    // Replaces 716.xml, the document that Init(222, 716) loads.
    void ServeDocument(const std::vector<FileSpec>& files) {
        m_server.WriteFile("seminstall/222/716.xml", Document(files));
    }

    // Every 7988 record the server stored, in the order it received them.
    std::vector<Step> Steps() const {
        std::vector<Step> steps;
        for (const auto& record : m_server.Records(7988)) {
            const Json::Value f = test::FieldsOf(record);
            steps.push_back(
                {f[2].asInt(), f[3].asInt(), f[14].asInt(), f[15].asInt(), f[16].asString()});
        }
        return steps;
    }
    // Only the steps with these codes, in order.
    std::vector<Step> Steps(std::initializer_list<int> codes) const {
        // The order of codes does not matter; the records keep the order they arrived in.
        std::vector<Step> picked;
        for (const Step& s : Steps()) {
            if (std::find(codes.begin(), codes.end(), s.step) != codes.end()) {
                picked.push_back(s);
            }
        }
        return picked;
    }
    // Only table 4680 records whose field 1 equals code, read as fields 1, 2, 4 and 5; field 3 is
    // skipped.
    std::vector<Condition> Conditions(int code) const {
        std::vector<Condition> conditions;
        for (const auto& record : m_server.Records(4680)) {
            const Json::Value f = test::FieldsOf(record);
            if (f[1].asInt() == code) {
                conditions.push_back({f[1].asInt(), f[2].asInt(), f[4].asInt(), f[5].asInt()});
            }
        }
        return conditions;
    }

    // The lines the recording packages wrote, once there are `n`.
    std::vector<std::string> PackageLines(size_t n) const {
        // Packages run as separate processes, so their lines are waited for, up to 10 seconds,
        // rather than read at once.
        return test::WaitForLines(m_record, n, 10s);
    }

    // The temporary folder in Windows form, without a trailing backslash.
    static std::u16string Temp() {
        // Trailing backslashes are trimmed so that Temp() + u"\\ZephSetup\\..." has exactly one
        // separator.
        std::u16string temp = platform::GetTempPath();
        while (!temp.empty() && temp.back() == u'\\') {
            temp.pop_back();
        }
        return temp;
    }
    fs::path HostTemp() const {
        // substr(3) drops the "C:\" prefix. The rest, with backslashes turned into slashes,
        // becomes a path under the profile's drive_c folder, so this only holds while the
        // temporary folder is on C:.
        std::string relative = U8(Temp().substr(3));
        std::replace(relative.begin(), relative.end(), '\\', '/');
        return m_profile.DriveC() / relative;
    }

    // Init, one run of `actions` and Uninit: the run's result. A failed
    // Init fails the test and gives -1.
    int32_t RunOnce(KMain& driver, int32_t actions) {
        // RunDetector runs only after a successful Init, and Uninit runs either way.
        const int32_t init = driver.Init(222, 716);
        EXPECT_EQ(init, 0);
        const int32_t result = init == 0 ? driver.RunDetector(actions) : -1;
        driver.Uninit();
        return result;
    }
    // Each call uses a fresh driver.
    int32_t RunOnce(int32_t actions) {
        KMain driver(1);
        return RunOnce(driver, actions);
    }

    // The window's worker: Init, bits 1 and 2, then 4 and 8 (or only 8).
    int32_t RunAsWorker(KMain& driver) {
        // The second call runs only when the first (1|2) returned 0. After a failure only
        // run-after-install (8) is asked for, and its result is dropped, so the first failure is
        // what is returned.
        int32_t result = driver.Init(222, 716);
        if (result == 0) {
            result = driver.RunDetector(kActionDownload | kActionVerify);
            if (result == 0) {
                result = driver.RunDetector(kActionLoad | kActionRunAfterInstall);
            } else {
                driver.RunDetector(kActionRunAfterInstall);
            }
        }
        driver.Uninit();
        return result;
    }

    test::ProfileFixture m_profile;
    test::ChannelServerProcess m_server;
    fs::path m_record;
};

TEST_F(DriverTest, TheSampleChannelInstallsEndToEnd) {
    KMain driver(1);
    EXPECT_EQ(RunAsWorker(driver), 0);

    // Both packages and the run list's first item (the core package again).
    // Each is its own process: their lines come in any order.
    const std::vector<std::string> lines = PackageLines(3);
    // Three lines: core, guard, and the core again from the run list; the run item that names an
    // undownloaded file adds none.
    EXPECT_EQ(lines.size(), 3u);
    // The launch lines carry the dlfile param plus tod1 with the tryno id 716 and tod2=1, and only
    // the core also gets -semtype:1. The run item's param loses its #@# marks and keeps %TEMP%
    // unexpanded.
    for (const char* expected :
         {"ZephSetup_core.exe [&-rs:5] [-channel:sample] [tod1=716] [tod2=1] [-semtype:1]",
          "ZephSetup_guard.exe [&-rs:5] [-component:guard] [tod1=716] [tod2=1]",
          // A run item's param text is passed as written.
          "ZephSetup_core.exe [-after-install] [-folder:%TEMP%\\ZephSetup]"}) {
        EXPECT_TRUE(test::AnyLineHas(lines, expected)) << expected;
    }
    // value_or(Md5Digest{}) makes a missing or unreadable file compare as an empty digest, so the
    // check fails instead of throwing.
    EXPECT_EQ(Md5File((HostTemp() / "ZephSetup/ZephSetup_core.exe").string()).value_or(Md5Digest{}),
              Md5(test::ReadFile(m_server.Channel() / "sem/installer/ZephSetup_core.exe")));

    // The memos name where each file went.
    for (int index : {1, 2}) {
        // Memo indexes 1 and 2 follow the dlfile order.
        const auto memo = ReadPackagePathMemo(222, 716, index);
        ASSERT_TRUE(memo.has_value()) << index;
        EXPECT_EQ(*memo, Temp() + (index == 1 ? u"\\ZephSetup\\ZephSetup_core.exe"
                                              : u"\\ZephSetup\\ZephSetup_guard.exe"));
    }

    // 0 and 11 come from Init. Steps 30, 40 and 50 open the download, digest and load phases, and
    // each is followed by one 31, 41 or 51 per file, carrying its index; every result is 0.
    const std::vector<Step> expected = {
        {0, 0, 0, 0, ""},  {11, 0, 0, 0, ""}, {20, 0, 0, 0, ""}, {21, 0, 0, 0, ""},
        {30, 0, 0, 0, ""}, {31, 0, 1, 0, ""}, {31, 0, 2, 0, ""}, {40, 0, 0, 0, ""},
        {41, 0, 1, 0, ""}, {41, 0, 2, 0, ""}, {50, 0, 0, 0, ""}, {51, 0, 1, 0, ""},
        {51, 0, 2, 0, ""},
    };
    EXPECT_EQ(Steps(), expected);
    // The configuration version is the tryno's from the step after matching.
    const auto records = m_server.Records(7988);
    ASSERT_GE(records.size(), 3u);
    EXPECT_EQ(test::FieldsOf(records[0])[1].asInt(), 2);
    EXPECT_EQ(test::FieldsOf(records[2])[1].asInt(), 1);
    // The launch-provenance report went out on its own thread.
    EXPECT_EQ(m_server.Records(3769).size(), 1u);

    // nAction = 12 is the last RunDetector call, load plus run-after-install (4|8).
    const std::string log = test::ReadFile(HostTemp() / "vudaz.log");
    EXPECT_NE(log.find("KMain::_Init nCompanyID = 222 nTrynoID = 716"), std::string::npos);
    EXPECT_NE(log.find("_RunDetector end nAction = 12"), std::string::npos);
}

TEST_F(DriverTest, AFileThatFailsDoesNotStopTheNext) {
    FileSpec missing = Core();
    // missing.exe is not in the channel, so the server answers 404.
    missing.url = "{server}/sem/installer/missing.exe";
    ServeDocument({missing, Guard()});
    // The run still returns 0: one failed file neither fails the run nor stops the guard.
    EXPECT_EQ(RunOnce(kActionDownload), 0);

    const std::vector<Step> expected = {
        {30, 0, 0, 0, ""},
        {31, net::ToInt(net::DownloadCode::RequestFailed), 1, 0, ""},
        {31, 0, 2, 0, ""}};
    EXPECT_EQ(Steps({30, 31}), expected);
    // The failure's HTTP status, before its step report.
    EXPECT_EQ(Conditions(40), (std::vector<Condition>{{40, 2, 404, 1}}));
    EXPECT_FALSE(fs::exists(HostTemp() / "ZephSetup/ZephSetup_core.exe"));
    // No memo is written for a file that failed its download.
    EXPECT_FALSE(ReadPackagePathMemo(222, 716, 1).has_value());
}

TEST_F(DriverTest, APackageStillPresentIsNotDownloadedAgain) {
    ASSERT_EQ(RunOnce(kActionDownload), 0);
    ASSERT_EQ(m_server.CountRequests("GET /sem/installer/ZephSetup_core.exe"), 1u);
    // The second run reports step 31 as 0 for both files, but neither is requested again.
    EXPECT_EQ(RunOnce(kActionDownload), 0);
    EXPECT_EQ(m_server.CountRequests("GET /sem/installer/ZephSetup_core.exe"), 1u);
    EXPECT_EQ(m_server.CountRequests("GET /sem/installer/ZephSetup_guard.exe"), 1u);
    const std::vector<Step> expected = {
        {31, 0, 1, 0, ""}, {31, 0, 2, 0, ""}, {31, 0, 1, 0, ""}, {31, 0, 2, 0, ""}};
    EXPECT_EQ(Steps({31}), expected);
}

TEST_F(DriverTest, AFileOutsideTheRunsABRangeIsLeftOutOfEveryPhase) {
    // No bucket (1 to 100) lies in 101..200.
    FileSpec excluded = Core();
    excluded.extra = "abtestrange=\"101,200\"";
    ServeDocument({excluded, Guard()});
    KMain driver(1);
    EXPECT_EQ(RunAsWorker(driver), 0);
    // An excluded file gets a different result in each phase: 262 in download, 264 in digest and
    // 263 in load. It is never requested and gets no memo.
    const std::vector<Step> expected = {{31, 262, 1, 0, ""}, {31, 0, 2, 0, ""},
                                        {41, 264, 1, 0, ""}, {41, 0, 2, 0, ""},
                                        {51, 263, 1, 0, ""}, {51, 0, 2, 0, ""}};
    EXPECT_EQ(Steps({31, 41, 51}), expected);
    EXPECT_EQ(m_server.CountRequests("/sem/installer/ZephSetup_core.exe"), 0u);
    EXPECT_FALSE(ReadPackagePathMemo(222, 716, 1).has_value());
}

TEST_F(DriverTest, DigestMismatchesFailTheFileInTheDigestAndLoadPhases) {
    FileSpec wrong = Core();
    // An all-zero digest matches neither package.
    wrong.md5 = "00000000000000000000000000000000";
    ServeDocument({wrong, Guard()});
    KMain driver(1);
    // With the guard passing, the worker still returns 0. The failed core gets 251 in the digest
    // phase and 305 in the load phase.
    EXPECT_EQ(RunAsWorker(driver), 0);
    const std::vector<Step> expected = {
        {41, 251, 1, 0, ""}, {41, 0, 2, 0, ""}, {51, 305, 1, 0, ""}, {51, 0, 2, 0, ""}};
    EXPECT_EQ(Steps({41, 51}), expected);
    // The file that failed its digest is gone, and the run list's item that
    // names it is not started: only the guard ran.
    EXPECT_FALSE(fs::exists(HostTemp() / "ZephSetup/ZephSetup_core.exe"));
    const std::string log = test::ReadFile(HostTemp() / "vudaz.log");
    EXPECT_NE(log.find("ZephSetup_core.exe failed its MD5 check in this run, not started"),
              std::string::npos);
    // One line only: the guard; the run list's core item is not started.
    const std::vector<std::string> lines = PackageLines(1);
    EXPECT_EQ(lines.size(), 1u);
    EXPECT_TRUE(test::AnyLineHas(lines, "ZephSetup_guard.exe [&-rs:5]"));
}

TEST_F(DriverTest, OnlyDigestFailuresEndTheRunBeforeLoading) {
    FileSpec wrong = Core();
    wrong.md5 = "00000000000000000000000000000000";
    // Here the only file fails its digest, so the run returns Md5Mismatch and never reaches the
    // load phase: no step 50 or 51.
    ServeDocument({wrong});
    EXPECT_EQ(RunOnce(kActionDownload | kActionVerify | kActionLoad),
              ToInt(DriverResult::Md5Mismatch));
    EXPECT_TRUE(Steps({50, 51}).empty());
}

TEST_F(DriverTest, RunDetector6StartsAtTheDigestPhase) {
    ASSERT_EQ(RunOnce(kActionDownload), 0);
    // Only the second run's steps are compared, so the first run's are skipped by count.
    const size_t before = Steps().size();
    EXPECT_EQ(RunOnce(kActionVerify | kActionLoad), 0);
    std::vector<Step> after = Steps();
    after.erase(after.begin(), after.begin() + static_cast<std::ptrdiff_t>(before));
    // Without the download bit the run goes from Init's 0 and 11 straight to 40; steps 20, 21, 30
    // and 31 are absent.
    const std::vector<Step> expected = {{0, 0, 0, 0, ""},  {11, 0, 0, 0, ""}, {40, 0, 0, 0, ""},
                                        {41, 0, 1, 0, ""}, {41, 0, 2, 0, ""}, {50, 0, 0, 0, ""},
                                        {51, 0, 1, 0, ""}, {51, 0, 2, 0, ""}};
    EXPECT_EQ(after, expected);
    // Two launches, core and guard; the run list is not used without bit 8.
    EXPECT_EQ(PackageLines(2).size(), 2u);
}

TEST_F(DriverTest, SharedObjectPackages) {
    // ZEPH_TEST_PACKAGE_DLL is a built shared object, served as package.dll; its digest is
    // computed from its bytes in upper-case hex to match what the document expects.
    const std::string dll = test::ReadFile(ZEPH_TEST_PACKAGE_DLL);
    m_server.WriteFile("sem/installer/package.dll", dll);
    const std::string md5 = ToHex(Md5(dll), HexCase::Upper);
    FileSpec entered;
    entered.url = "{server}/sem/installer/package.dll";
    entered.md5 = md5;
    entered.moduletype = "dll";
    entered.path = "%TEMP%\\ZephSetup\\entered.dll";
    entered.param = "-a";
    entered.extra = "funcname=\"ZephPackageMain\"";
    // The same package without funcname, at another path, so the two results can be told apart.
    FileSpec noFuncname = entered;
    noFuncname.path = "%TEMP%\\ZephSetup\\nofunc.dll";
    noFuncname.extra.clear();
    ServeDocument({entered, noFuncname});

    KMain driver(1);
    EXPECT_EQ(RunAsWorker(driver), 0);
    // The entry point records its parameters: "-a" plus -tod1:716 and -tod2:1, with colons rather
    // than the exe form's "=". "-a -tod1:716 -tod2:1\n" is 21 characters.
    EXPECT_EQ(test::ReadFile(m_record).substr(0, 21), "-a -tod1:716 -tod2:1\n");
    EXPECT_TRUE(fs::exists(HostTemp() / "ZephSetup/entered.dll"));
    // The dll without funcname fails the load phase with 303, and its file is not left on disk.
    EXPECT_FALSE(fs::exists(HostTemp() / "ZephSetup/nofunc.dll"));
    const std::vector<Step> expected = {{51, 0, 1, 0, ""}, {51, 303, 2, 0, ""}};
    EXPECT_EQ(Steps({51}), expected);
    EXPECT_EQ(Conditions(60), (std::vector<Condition>{{60, 1, 1, 0}, {60, 2, 1, 0}}));
}

TEST_F(DriverTest, InitFailuresEndAfterStep11) {
    struct Case {
        const char* name;
        int32_t tid;
        std::string document;  // served as 222/<tid>.xml when not empty
        int32_t expected;
    } cases[] = {
        {"no document", 900, "", 50},
        {"document without the tryno", 717, Document({Core()}, 716), 150},
        // Invalid entries never reach the driver: the document holds no tryno.
        {"only an invalid package entry", 718, Document({FileSpec{.md5 = ""}}, 718), 100},
        {"path without a variable", 719, Document({FileSpec{.path = "C:\\p.exe"}}, 719), 252},
    };
    for (const auto& c : cases) {
        // With an empty document nothing is written, so 900.xml is absent from the channel.
        if (!c.document.empty()) {
            m_server.WriteFile("seminstall/222/" + std::to_string(c.tid) + ".xml", c.document);
        }
        // Steps of earlier cases are counted here and dropped after the run, so only this case's
        // two steps remain.
        const size_t before = Steps().size();
        {
            // The driver lives in its own block, so it is destroyed, without Uninit, before the
            // steps are read.
            KMain driver(1);
            EXPECT_EQ(driver.Init(222, c.tid), c.expected) << c.name;
            EXPECT_EQ(driver.Tryno(), nullptr) << c.name;
        }
        std::vector<Step> after = Steps();
        after.erase(after.begin(), after.begin() + static_cast<std::ptrdiff_t>(before));
        const std::vector<Step> expected = {{0, 0, 0, 0, ""}, {11, c.expected, 0, 0, ""}};
        EXPECT_EQ(after, expected) << c.name;
    }
}

TEST_F(DriverTest, CheckItemReportsThatNoEntryCanBeFound) {
    KMain driver(1);
    ASSERT_EQ(driver.Init(222, 716), 0);
    // CheckItem(1) returns false, and step 60 is followed by 61 with result 207.
    EXPECT_FALSE(driver.CheckItem(1));
    driver.Uninit();
    EXPECT_EQ(Steps({60, 61}), (std::vector<Step>{{60, 0, 0, 0, ""}, {61, 207, 0, 0, ""}}));
}

TEST_F(DriverTest, AFailingFileConditionIsReportedWithItsItem) {
    FileSpec refused = Core();
    refused.extra = "condition=\"~1\"";  // the suite is not installed: item 1 holds
    ServeDocument({refused, Guard()});
    EXPECT_EQ(RunOnce(kActionDownload), 0);
    const std::vector<Step> steps = Steps({31});
    ASSERT_EQ(steps.size(), 2u);
    // The refused file reports 200 with medium 1, while the guard's step is unaffected.
    EXPECT_EQ(steps[0].result, 200);
    EXPECT_EQ(steps[0].index, 1);
    EXPECT_EQ(steps[0].medium, 1);
    EXPECT_EQ(steps[1], (Step{31, 0, 2, 0, ""}));
}

TEST_F(DriverTest, ARefusedInstallRunsOnlyTheRunList) {
    // ProgramPath is written to both registry views, because the variable reads with wow64 1 and
    // the check leaf with wow64 0.
    m_profile.ImportRegistry(
        "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Tarnwell\\Antivirus]\n\"ProgramPath\"=\"C:\\\\Zeph\"\n");
    m_profile.ImportRegistry(
        "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Tarnwell\\Antivirus]\n\"ProgramPath\"=\"C:\\\\Zeph\"\n",
        platform::RegView::Wow64_32);
    KMain driver(1);
    // With the value present item 1 (~1) fails, so the tryno's condition fails and the worker
    // returns 200. Step 21 carries the 200, no step 30 follows, and the package log stays empty.
    EXPECT_EQ(RunAsWorker(driver), 200);
    EXPECT_EQ(Steps({21, 30}), (std::vector<Step>{{21, 200, 0, 0, ""}}));
    EXPECT_TRUE(test::ReadFile(m_record).empty());
}

TEST_F(DriverTest, TheSoftwareManagerPathDownloadsAndStartsOneFile) {
    // A direct http URL to the core package, outside any document, with its known digest.
    const std::u16string url = U16("http://127.0.0.1:" + std::to_string(m_server.Port()) +
                                   "/sem/installer/ZephSetup_core.exe");
    const std::u16string md5 = U16(kCoreMd5);
    // An empty name returns 0 and does nothing; a name that climbs out of the folder gives
    // EmptyUrlOrPath; a wrong digest gives Md5Mismatch; only the valid case downloads and starts
    // soft.exe from kinsttemp.
    struct Case {
        const char* name;
        std::u16string fileName;
        std::u16string md5;
        int32_t expected;
        bool started;
    } cases[] = {
        {"empty name does nothing", u"", md5, 0, false},
        {"name leaving the folder", u"..\\evil.exe", md5, ToInt(DriverResult::EmptyUrlOrPath),
         false},
        {"digest differs", u"soft.exe", u"00000000000000000000000000000000",
         ToInt(DriverResult::Md5Mismatch), false},
        {"downloaded and started", u"soft.exe", md5, 0, true},
    };
    for (const auto& c : cases) {
        // The log is removed before each case, so each case counts only its own launch lines.
        std::filesystem::remove(m_record);
        KMain driver(1);
        EXPECT_EQ(driver.DownloadSoftware(c.fileName, url, c.md5, KMain::SoftwareAction::Start),
                  c.expected)
            << c.name;
        const std::vector<std::string> lines = PackageLines(c.started ? 1 : 0);
        EXPECT_EQ(lines.size(), c.started ? 1u : 0u) << c.name;
        if (c.started) {
            EXPECT_NE(lines[0].find("/drive_c/kinsttemp/soft.exe"), std::string::npos) << lines[0];
        }
    }
    // The climbing name must not have written anything above drive_c.
    EXPECT_FALSE(fs::exists(m_profile.DriveC().parent_path() / "evil.exe"));
}

class SlowHostTest : public DriverTest {
  protected:
    // The server stalls the first GET of the core package for 10 seconds, and only once (times=1).
    SlowHostTest()
        : DriverTest("[C]\npath=drive_c\ntype=fixed\nbus=sata\nfree_mb=50000\n",
                     {.faults = "/sem/installer/ZephSetup_core.exe method=GET times=1 "
                                "stall-after=100 stall-for=10s\n"}) {}
};

TEST_F(SlowHostTest, ATimeOutIsRetriedByTheResumableDownloadWhenTheProbeAnswers) {
    if (!platform::IcmpPermitted()) {
        GTEST_SKIP() << "ICMP echo is not permitted to this user: the probe cannot answer";
    }
    FileSpec slow = Core();
    slow.extra = "downloadtime=\"1\"";
    // The attribute given twice would be an XML error: replace the default.
    std::string document = Document({slow});
    // 19 is the length of `downloadtime="300" ` including its trailing space, so only the default
    // attribute is cut and the extra's value of 1 second remains.
    document.replace(document.find("downloadtime=\"300\" "), 19, "");
    m_server.WriteFile("seminstall/222/716.xml", document);

    EXPECT_EQ(RunOnce(kActionDownload | kActionVerify), 0);
    // The 1-second limit ends the first transfer with curl code 28, CURLE_OPERATION_TIMEDOUT,
    // reported in the code-40 condition. The probe answers, so the resumable downloader retries,
    // and both steps 31 and 41 end with 0.
    EXPECT_EQ(Conditions(40), (std::vector<Condition>{{40, 1, 28, 1}}));
    EXPECT_EQ(Steps({31, 41}), (std::vector<Step>{{31, 0, 1, 0, ""}, {41, 0, 1, 0, ""}}));
    // The resumable downloader learned the length with its own request.
    EXPECT_EQ(m_server.CountRequests("HEAD /sem/installer/ZephSetup_core.exe"), 2u);
}

class SmallDriveTest : public DriverTest {
  protected:
    // C has 900 MB free and D has 5000, so the packages move to D:\kinsttemp; the profile's
    // drive_d folder is created for it.
    SmallDriveTest()
        : DriverTest(
              "[C]\npath=drive_c\ntype=fixed\nbus=sata\nfree_mb=900\n"
              "[D]\npath=drive_d\ntype=fixed\nbus=sata\nfree_mb=5000\n") {
        fs::create_directories(m_profile.Root() / "drive_d");
    }
};

TEST_F(SmallDriveTest, PackagesMoveToAnotherDriveAndItsFolderGoesWithTheDriver) {
    const fs::path kinsttemp = m_profile.Root() / "drive_d" / "kinsttemp";
    {
        KMain driver(1);
        ASSERT_EQ(driver.Init(222, 716), 0);
        // Init has already rewritten both package paths, and the cleanup set names the new folder
        // with its trailing backslash.
        EXPECT_EQ(driver.Tryno()->GetDlFile(0)->Path(), u"D:\\kinsttemp\\ZephSetup_core.exe");
        EXPECT_EQ(driver.Tryno()->GetDlFile(1)->Path(), u"D:\\kinsttemp\\ZephSetup_guard.exe");
        EXPECT_EQ(driver.CleanupFolders(), (std::set<std::u16string>{u"D:\\kinsttemp\\"}));
        EXPECT_EQ(driver.RunDetector(kActionDownload | kActionVerify), 0);
        driver.Uninit();
        // After Uninit the package is still on disk.
        EXPECT_TRUE(fs::exists(kinsttemp / "ZephSetup_core.exe"));
    }
    // After the driver is destroyed its cleanup folder is gone.
    EXPECT_FALSE(fs::exists(kinsttemp));
}

class NoRoomTest : public DriverTest {
  protected:
    // A single drive with 900 MB is too small, as the previous fixture shows, so Init fails.
    NoRoomTest() : DriverTest("[C]\npath=drive_c\ntype=fixed\nbus=sata\nfree_mb=900\n") {}
};

TEST_F(NoRoomTest, NoDriveWithRoomFailsInit) {
    KMain driver(1);
    EXPECT_EQ(driver.Init(222, 716), ToInt(DriverResult::NoDriveWithRoom));
}

// The window's side of the notifications and the pop-up, recorded.
class RecordingWindow : public IDriverWindow, public IRecommendPopup {
  public:
    // Each notification is recorded as "code value", and titles under code 1007.
    void PostComponentNotification(ComponentNotification code, intptr_t value) override {
        notes.push_back(std::to_string(static_cast<int>(code)) + " " + std::to_string(value));
    }
    void PostComponentTitle(std::u16string title) override { notes.push_back("1007 " + U8(title)); }
    // Records the text, and whether the picture file existed at the moment the pop-up was shown,
    // then returns the preset answer.
    int32_t ShowRecommendPopup(const std::u16string& picture, const std::u16string& text) override {
        popups.push_back(U8(text));
        pictureExisted = platform::FileExists(picture);
        return answer;
    }

    // Unless a test changes it, the pop-up is accepted.
    int32_t answer = kAccepted;
    std::vector<std::string> notes;
    std::vector<std::string> popups;
    bool pictureExisted = false;
};

TEST_F(DriverTest, TheWindowHearsOfEachFileBeforeItsDownload) {
    FileSpec toast = Core();
    // speedcomponentpop on the core makes the window hear the dlfile's title first, then codes
    // 1000, 1001 and 1002, all before the download.
    toast.extra = "speedcomponentpop=\"2\"";
    ServeDocument({toast, Guard()});
    RecordingWindow window;
    KMain driver(1);
    driver.SetWindow(&window);
    ASSERT_EQ(RunOnce(driver, kActionDownload), 0);
    EXPECT_EQ(window.notes, (std::vector<std::string>{"1007 组件", "1000 5", "1001 2", "1002 0"}));

    // Not for other sources or scenes.
    m_server.WriteFile("seminstall/222/716_1.xml", Document({toast, Guard()}));
    for (const auto& [source, scene] : {std::pair{2, 0}, std::pair{0, 1}}) {
        Settings().source = source;
        Settings().scene = scene;
        window.notes.clear();
        KMain again(1);
        again.SetWindow(&window);
        RunOnce(again, kActionDownload);
        EXPECT_TRUE(window.notes.empty()) << source << " " << scene;
    }
}

// The pop-up is attached to the guard. Each answer leads to a different outcome: accept launches
// both packages and sets delayedDownload; close or time-out launches only the core. The 5847
// records for the two files carry status 0 and then 1, 2 or 3.
TEST_F(DriverTest, TheRecommendationPopupDecidesOverItsPackage) {
    FileSpec popup = Guard();
    popup.extra = "showpop=\"1\"";
    ServeDocument({Core(), popup});
    Settings().recommendPopChickText = u"立即体验";
    struct Case {
        int32_t answer;
        size_t launched;
        std::vector<int> status;
    } cases[] = {
        {IRecommendPopup::kAccepted, 2, {0, 1}},
        {IRecommendPopup::kClosed, 1, {0, 2}},
        {IRecommendPopup::kTimedOut, 1, {0, 3}},
    };
    size_t statusSeen = 0;
    for (const auto& c : cases) {
        fs::remove(m_record);
        // delayedDownload is global, and the accepted case sets it, so it is cleared before every
        // case.
        Flags().delayedDownload = false;
        RecordingWindow window;
        window.answer = c.answer;
        KMain driver(1);
        driver.SetRecommendPopup(&window);
        ASSERT_EQ(RunOnce(driver, kActionDownload | kActionVerify | kActionLoad), 0);
        EXPECT_EQ(window.popups, (std::vector<std::string>{"立即体验"}));
        // The picture must already be on disk when the pop-up is shown.
        EXPECT_TRUE(window.pictureExisted);
        EXPECT_EQ(Flags().delayedDownload, c.answer == IRecommendPopup::kAccepted);
        EXPECT_EQ(PackageLines(c.launched).size(), c.launched) << c.answer;
        const auto status = m_server.Records(5847);
        // 5847 records accumulate on the server over the cases, so statusSeen skips those of
        // earlier cases.
        ASSERT_EQ(status.size(), statusSeen + 2);
        for (size_t i = 0; i < 2; ++i) {
            const Json::Value f = test::FieldsOf(status[statusSeen + i]);
            EXPECT_EQ(f[1].asInt(), 1);
            EXPECT_EQ(f[2].asInt(), c.status[i]);
        }
        statusSeen = status.size();
    }
    // An area to avoid, or a silent run, shows no pop-up and launches the
    // package.
    for (const char* why : {"area to avoid", "silent"}) {
        // The first pass sets evadeArea and the second sets silent; the fixture's destructor
        // resets both.
        Flags().evadeArea = std::string_view(why) == "area to avoid";
        Settings().silent = std::string_view(why) == "silent";
        fs::remove(m_record);
        RecordingWindow window;
        KMain driver(1);
        driver.SetRecommendPopup(&window);
        // A load-only run, with either setting, shows no pop-up and launches both packages.
        ASSERT_EQ(RunOnce(driver, kActionLoad), 0);
        EXPECT_TRUE(window.popups.empty()) << why;
        EXPECT_EQ(PackageLines(2).size(), 2u) << why;
    }
}

// With a scene, a file kept for the pop-up's pass is neither downloaded nor
// checked before the pop-up: the digest phase must not fail the run for it.
TEST_F(DriverTest, WithASceneTheDelayedFilesComeWithThePopup) {
    FileSpec delayed = Core();
    delayed.extra = "delaydownload=\"1\" showpop=\"1\"";
    m_server.WriteFile("seminstall/222/716_1.xml", Document({delayed}));
    Settings().scene = 1;
    RecordingWindow window;
    KMain driver(1);
    driver.SetRecommendPopup(&window);
    EXPECT_EQ(RunAsWorker(driver), 0);
    EXPECT_EQ(window.popups.size(), 1u);
    // The delayed file has steps 31 and 51 but no 41, and the run still returns 0.
    EXPECT_EQ(Steps({31, 41, 51}), (std::vector<Step>{{31, 0, 1, 0, ""}, {51, 0, 1, 0, ""}}));
    EXPECT_TRUE(test::AnyLineHas(PackageLines(1), "ZephSetup_core.exe [&-rs:5]"));
}

}  // namespace
}  // namespace zeph

namespace zeph {
namespace {

// A captive portal answers the package's URL with its login page: the
// download works, the check fails and the log says why.
TEST_F(DriverTest, APortalPageInsteadOfThePackageFailsItsCheckWithTheCause) {
    // The page is exactly 106 bytes, the size the log line below must report.
    m_server.WriteFile("portal/login.html",
                       "<!DOCTYPE html><html><head><title>Sign in to the Wi-Fi</title></head>"
                       "<body>Accept the terms</body></html>\n");
    FileSpec portal = Core();
    portal.url = "{server}/portal/login.html";
    ServeDocument({portal});
    // The page downloads but fails its digest, so the run returns Md5Mismatch.
    EXPECT_EQ(RunOnce(kActionDownload | kActionVerify | kActionLoad),
              ToInt(DriverResult::Md5Mismatch));
    const std::string log = test::ReadFile(HostTemp() / "vudaz.log");
    EXPECT_NE(log.find("/portal/login.html: the answer is a web page: status 200, Content-Type "
                       "text/html; charset=utf-8, 106 bytes, starting \"<!DOCTYPE html><html>"),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("package 1 fails its check: the network returned a web page instead of "
                       "the package"),
              std::string::npos);
}

// The document's texts that name things on the machine are in its ANSI code
// page (the profile's 936), as an operator writes them for such machines: a
// folder with a Chinese name, in GBK, must be the same folder in a leaf, a
// variable, a package path and a run item. The softname and title stay UTF-8.
TEST_F(DriverTest, ANonAsciiFolderIsTheSameFolderInEveryPartOfTheDocument) {
    const std::u16string folder = Temp() + u"\\泽斐安装";
    // Converts UTF-16 text into the GBK bytes that the document must contain.
    const auto gbk = [](std::u16string_view text) { return Utf16ToCodePage(text, kCodePageGbk); };
    platform::CreateDirectories(folder);
    ASSERT_TRUE(fs::is_directory(HostTemp() / "泽斐安装"));
    // ready.txt is the file the check leaf looks for; item 1's value "1" holds only if it is
    // found.
    std::ofstream(HostTemp() / "泽斐安装" / "ready.txt") << "ready";
    // The variable's value names the folder; its key, value name and
    // variable name are non-ASCII too.
    std::string regFolder;
    // .reg string values escape each backslash as two.
    for (char c : U8(folder)) {
        regFolder += c == '\\' ? std::string("\\\\") : std::string(1, c);
    }
    m_profile.ImportRegistry("[HKEY_LOCAL_MACHINE\\SOFTWARE\\Tarnwell\\泽斐]\n\"安装目录\"=\"" +
                             regFolder + "\"\n");
    // The variable reads the non-ASCII key with wow64 0, the only view imported here. The run
    // item's path refers to the variable as %#目录%, and the dlfile adds condition, zephpack and
    // speedcomponentpop to the fixed attributes.
    const std::string xml =
        "<?xml version=\"1.0\"?>\n<root>\n"
        "<variable><item mode=\"regfile\" name=\"" +
        gbk(u"目录") + "\" mainkey=\"hklm\" subkey=\"" + gbk(u"SOFTWARE\\Tarnwell\\泽斐") +
        "\" keyname=\"" + gbk(u"安装目录") +
        "\" wow64=\"0\"/></variable>\n"
        "<check><item id=\"1\" name=\"" +
        gbk(u"文件夹已准备") + "\" value=\"1\"><leaf id=\"1\" mode=\"fullpathfile\" path=\"" +
        gbk(folder) +
        "\" name=\"ready.txt\"/></item></check>\n"
        "<install><company id=\"222\" version=\"1\"><tryno id=\"716\" version=\"3\" "
        "Interval=\"0\" condition=\"1\" softname=\"塔威泽斐\">\n"
        "<dlfile url=\"{server}/sem/installer/ZephSetup_core.exe\" md5=\"" +
        std::string(kCoreMd5) + "\" moduletype=\"exe\" path=\"" +
        gbk(u"%TEMP%\\泽斐安装\\ZephSetup_core.exe") + "\" param=\"" +
        gbk(u"-rs:5 -folder:泽斐安装") +
        "\" downloadtype=\"1\" title=\"组件\" sd=\"1\" ndp=\"1\" downloadtime=\"300\" "
        "condition=\"1\" zephpack=\"0\" speedcomponentpop=\"1\"/>\n"
        "</tryno></company></install>\n"
        "<run><item path=\"" +
        gbk(u"%#目录%\\ZephSetup_core.exe") + "\" condition=\"1\" param=\"" +
        gbk(u"-after-install -folder:#@#" + folder + u"#@#") +
        "\"/></run>\n"
        "</root>\n";
    m_server.WriteFile("seminstall/222/716.xml", xml);
    RecordingWindow window;
    KMain driver(1);
    driver.SetWindow(&window);
    EXPECT_EQ(RunAsWorker(driver), 0);

    // The leaf found its file: the package was fetched into the folder,
    // started with its parameter, and the run item found it there.
    EXPECT_EQ(Steps({31, 41, 51}),
              (std::vector<Step>{{31, 0, 1, 0, ""}, {41, 0, 1, 0, ""}, {51, 0, 1, 0, ""}}));
    EXPECT_TRUE(fs::exists(HostTemp() / "泽斐安装" / "ZephSetup_core.exe"));
    // The memo holds the resolved UTF-16 path, not the GBK text of the document.
    EXPECT_EQ(ReadPackagePathMemo(222, 716, 1).value_or(u""), folder + u"\\ZephSetup_core.exe");
    const std::vector<std::string> lines = PackageLines(2);
    EXPECT_EQ(lines.size(), 2u);
    for (const std::string& expected :
         {std::string("ZephSetup_core.exe [-rs:5] [-folder:泽斐安装]"),
          "ZephSetup_core.exe [-after-install] [-folder:" + U8(folder) + "]"}) {
        EXPECT_TRUE(test::AnyLineHas(lines, expected)) << expected << "\n"
                                                       << test::ReadFile(m_record);
    }
    // The dlfile's UTF-8 title reaches the window unchanged.
    EXPECT_NE(std::find(window.notes.begin(), window.notes.end(), "1007 组件"), window.notes.end());
    const std::string log = test::ReadFile(HostTemp() / "vudaz.log");
    // The log is written in GBK, so the expected text is converted before searching.
    EXPECT_NE(log.find(gbk(u"path = " + folder + u"\\ZephSetup_core.exe")), std::string::npos);
}

// The launch-provenance report goes out on its own thread. When its server
// is slow and the driver ends, the driver waits for it (its request has its
// own limit) rather than leave it running while the process tears down what
// it uses: when Uninit returns, its request has been answered.
TEST_F(DriverTest, TheProvenanceTaskEndsBeforeTheDriverDoes) {
    constexpr uint16_t kProvenanceTable = 3769;
    // The hold must outlast what a bounded wait of the driver might allow.
    constexpr auto kHold = 2500ms;
    std::mutex mutex;
    std::condition_variable changed;
    bool held = false;
    bool answered = false;
    test::LoopbackServer telemetry;
    // Only the provenance record is held: the handler sets held, wakes the test, and waits up to
    // kHold before answering. Other records are answered at once.
    telemetry.Handle("/c/", [&](const test::SeenRequest& request) {
        const DecodeResult decoded = DecodeRecord(request.body);
        if (decoded.Ok() && decoded.record.tableNumber == kProvenanceTable) {
            std::unique_lock lock(mutex);
            held = true;
            changed.notify_all();
            // wait_for releases the mutex while it waits, so the test thread can read held;
            // nothing notifies again, so it normally sleeps for the whole kHold.
            changed.wait_for(lock, kHold);
            answered = true;
        }
        return test::Reply{};
    });
    net::Endpoints endpoints = net::GetEndpoints();
    // The driver's reports go to the local server, so the handler sees the provenance request.
    endpoints.telemetry = U16(telemetry.HostPort());
    net::SetEndpoints(endpoints);

    KMain driver(1);
    ASSERT_EQ(driver.Init(222, 716), 0);
    {
        std::unique_lock lock(mutex);
        // Uninit is called only once the request is known to be held on the server.
        ASSERT_TRUE(changed.wait_for(lock, 10s, [&] { return held; }));
    }
    driver.Uninit();
    std::lock_guard lock(mutex);
    // answered is set only after the handler's wait, so a true value shows Uninit did not return
    // before the held request was answered.
    EXPECT_TRUE(answered);
}

// A user name that code page 936 cannot write: the package's folder under
// %TEMP% is still that folder (the resolved path is never put back through
// the code page).
class ThaiUserTest : public DriverTest {
  protected:
    // The system ini sets a Thai user name, which puts it into the temporary path.
    ThaiUserTest()
        : DriverTest("[C]\npath=drive_c\ntype=fixed\nbus=sata\nfree_mb=50000\n", {},
                     "[system]\nuser_name=สมชาย\n") {}
};

TEST_F(ThaiUserTest, APackageFolderTheCodePageCannotWriteIsStillThatFolder) {
    ASSERT_NE(Temp().find(u"สมชาย"), std::u16string::npos) << U8(Temp());
    EXPECT_EQ(RunOnce(kActionDownload | kActionVerify), 0);
    EXPECT_TRUE(fs::exists(HostTemp() / "ZephSetup/ZephSetup_core.exe"));
    // The memo and the file on disk both use the path with the Thai name.
    EXPECT_EQ(ReadPackagePathMemo(222, 716, 1).value_or(u""),
              Temp() + u"\\ZephSetup\\ZephSetup_core.exe");
}

}  // namespace
}  // namespace zeph
