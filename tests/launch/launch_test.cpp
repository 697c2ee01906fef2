// Package verification and launch: digests, the composed parameter text,
// the paramex encoding, and starting real packages (a script run as an
// executable, a shared object entered through its export).
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include "base/install_settings.h"
#include "base/md5.h"
#include "base/strings.h"
#include "launch/md5_check.h"
#include "launch/package_launch.h"
#include "launch/package_params.h"
#include "platform/machine/files.h"
#include "rules/install_config.h"
#include "tests/support/profile_fixture.h"
#include "tests/support/temp_dir.h"

namespace zeph {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Settings and flags of a fresh process, restored after each test.
class SettingsGuard {
  public:
    // Copies the process-wide settings and flags, then resets both to default-constructed values
    // so the code under test sees fresh-process state. The destructor writes the copies back, so a
    // guard declared inside a loop body undoes each case's changes before the next case.
    SettingsGuard() : m_settings(Settings()), m_flags(Flags()) {
        Settings() = InstallSettings{};
        Flags() = ProcessFlags{};
    }
    ~SettingsGuard() {
        Settings() = m_settings;
        Flags() = m_flags;
    }

  private:
    InstallSettings m_settings;
    ProcessFlags m_flags;
};

// Hex case is ignored but nothing else is, so a trailing blank fails. An empty expected digest
// fails even for an empty file, and an empty path, a missing file and a folder each give false.
TEST(CheckFileMd5, ComparesTheDigestIgnoringCaseAndRefusesEmptyInputs) {
    test::ProfileFixture profile;
    profile.Scratch().Write("unused", "");
    fs::create_directories(profile.DriveC() / "pkg");
    std::ofstream(profile.DriveC() / "pkg" / "a.bin") << "package bytes";
    std::ofstream(profile.DriveC() / "pkg" / "empty.bin");
    // Expected digests come from the same Md5 helper, so no literal digest is needed. The
    // empty-input digest doubles as a wrong digest for a.bin.
    const std::u16string upper = ToHexW(Md5("package bytes"), HexCase::Upper);
    const std::u16string lower = ToHexW(Md5("package bytes"), HexCase::Lower);
    const std::u16string emptyDigest = ToHexW(Md5(""), HexCase::Upper);

    struct Case {
        const char* name;
        std::u16string path;
        std::u16string expected;
        bool matches;
    } cases[] = {
        {"upper-case digest", u"C:\\pkg\\a.bin", upper, true},
        {"lower-case digest", u"C:\\pkg\\a.bin", lower, true},
        {"other digest", u"C:\\pkg\\a.bin", emptyDigest, false},
        {"digest with a trailing blank", u"C:\\pkg\\a.bin", upper + u" ", false},
        {"empty file, its digest", u"C:\\pkg\\empty.bin", emptyDigest, true},
        {"empty expected digest, empty file", u"C:\\pkg\\empty.bin", u"", false},
        {"empty path", u"", upper, false},
        {"missing file", u"C:\\pkg\\missing.bin", upper, false},
        {"a folder", u"C:\\pkg", upper, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CheckFileMd5(c.path, c.expected), c.matches) << c.name;
    }
}

TEST(CheckFileMd5, ReadsFilesLargerThanOneBlock) {
    test::ProfileFixture profile;
    std::string bytes;
    // kReadBlock * 3 + 17 bytes make the reader take three full blocks and a 17-byte tail. The
    // pattern i * 131 % 251 varies the bytes, starting with a zero byte, and binary mode keeps
    // them exact.
    for (size_t i = 0; i < KMD5::kReadBlock * 3 + 17; ++i) {
        bytes += static_cast<char>(i * 131 % 251);
    }
    fs::create_directories(profile.DriveC() / "pkg");
    std::ofstream(profile.DriveC() / "pkg" / "big.bin", std::ios::binary) << bytes;
    KMD5 md5;
    const auto digest = md5.FileDigest(u"C:\\pkg\\big.bin");
    ASSERT_TRUE(digest.has_value());
    EXPECT_EQ(*digest, Md5(bytes));
    EXPECT_FALSE(md5.FileDigest(u"C:\\pkg\\none.bin").has_value());
}

// Every field a launch reads is set to something non-empty; the failure test clears md5 alone to
// get an entry that counts as invalid.
KDlFileNode DlFile(const char* moduletype, const char* param, int32_t zephpack = 1) {
    KDlFileNode node;
    node.url = "http://127.0.0.1/p";
    node.md5 = "00";
    node.moduletype = moduletype;
    node.path = "C:\\pkg\\p.exe";
    node.downloadtype = "1";
    node.param = param;
    node.zephpack = zephpack;
    return node;
}

TEST(ComposePackageParams, AddsTheChannelAndTheSoftwareId) {
    // Traced with PackageChannel{716, 1}: a dll entry, of any case, gets " -tod1:716 -tod2:1"
    // appended. A switch is left out when its name already appears, matched case-sensitively and
    // with or without a dash. Any other module type gets "&" in front and " tod1=716 tod2=1"
    // after. An empty param, zephpack 0, or source 1 or 3 add no tod switches.
    struct Case {
        const char* name;
        const char* moduletype;
        int32_t zephpack;
        int source;
        const char16_t* softId;
        const char* param;
        const char* expected;
    } cases[] = {
        {"dll gets switches", "dll", 1, 0, u"", "-a", "-a -tod1:716 -tod2:1"},
        {"dll type ignores case", "DLL", 1, 0, u"", "-a", "-a -tod1:716 -tod2:1"},
        {"dll with tod1 gets only tod2", "dll", 1, 0, u"", "-a -tod1:9", "-a -tod1:9 -tod2:1"},
        {"dll with tod2 gets only tod1", "dll", 1, 0, u"", "tod2", "tod2 -tod1:716"},
        {"tod search is case-sensitive", "dll", 1, 0, u"", "-TOD1:9", "-TOD1:9 -tod1:716 -tod2:1"},
        {"dll with empty param stays empty", "dll", 1, 0, u"", "", ""},
        {"exe gets the ampersand form", "exe", 1, 0, u"", "abc", "&abc tod1=716 tod2=1"},
        {"other type gets the ampersand form", "msi", 1, 0, u"", "abc", "&abc tod1=716 tod2=1"},
        {"exe with empty param stays empty", "exe", 1, 0, u"", "", ""},
        {"not the suite's package", "exe", 0, 0, u"", "abc", "abc"},
        {"partner source leaves it", "exe", 1, 1, u"", "abc", "abc"},
        {"software id replaces the rs value", "exe", 0, 0, u"77", "-rs:5 -x", "-rs:77 -x"},
        {"rs value at the end", "exe", 0, 0, u"77", "-rs:5", "-rs:77"},
        {"only the first rs", "exe", 0, 0, u"77", "-rs:5 -rs:6", "-rs:77 -rs:6"},
        {"rs after the ampersand form", "exe", 1, 0, u"77", "-rs:5 -c:s",
         "&-rs:77 -c:s tod1=716 tod2=1"},
        {"no rs switch", "exe", 0, 0, u"77", "-x:5", "-x:5"},
        {"source 2 keeps the rs value", "exe", 0, 2, u"77", "-rs:5 -x", "-rs:5 -x"},
        {"source 3 replaces it", "exe", 1, 3, u"77", "-rs:5 -x", "-rs:77 -x"},
    };
    // A non-empty softId replaces the value of the first -rs: switch up to the next blank, on top
    // of the tod rule. Source 2 keeps the old value, while sources 0 and 3 replace it.
    for (const auto& c : cases) {
        SettingsGuard guard;
        Settings().source = c.source;
        Settings().softId = c.softId;
        KDlFileNode node = DlFile(c.moduletype, c.param, c.zephpack);
        ComposePackageParams(node, PackageChannel{716, 1});
        EXPECT_EQ(node.param, c.expected) << c.name;
    }
}

// Only the first integer conversion is filled. Flags and width (%05d gives 00042), a long modifier
// and %x (42 gives 2a) are honoured. %s, %n, %% and a second %d stay as written. A lone trailing %
// or a width of 9999999999 leaves the text unchanged.
TEST(FillIntegerConversion, PutsTheNumberInPlaceAndKeepsEverythingElse) {
    struct Case {
        const char16_t* text;
        const char16_t* expected;
    } cases[] = {
        {u"-sd:%d", u"-sd:42"},
        {u"-sd:%i -x", u"-sd:42 -x"},
        {u"-sd:%05d", u"-sd:00042"},
        {u"-sd:%ld", u"-sd:42"},
        {u"-sd:%x", u"-sd:2a"},
        {u"%s %n -sd:%d", u"%s %n -sd:42"},
        {u"100%% -sd:%d", u"100%% -sd:42"},
        {u"%d and %d", u"42 and %d"},
        {u"no conversion", u"no conversion"},
        {u"ends in %", u"ends in %"},
        {u"%9999999999d", u"%9999999999d"},
        {u"", u""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(FillIntegerConversion(c.text, 42), c.expected) << U8(c.text);
    }
}

// Lengths 0 to 3 meet every size of last group, and each encoding is a whole number of
// four-character groups. The two fixed encodings pin the alphabet and the short-group padding,
// which round trips alone would not catch.
TEST(Paramex, EncodesAndDecodesEveryLength) {
    for (const std::string text :
         {"", "a", "ab", "abc", "-key:value with blanks", "中文 \x01\xFF"}) {
        const std::string encoded = ParamexEncode(text);
        EXPECT_EQ(encoded.size() % 4, 0u);
        const auto decoded = ParamexDecode(encoded);
        ASSERT_TRUE(decoded.has_value()) << encoded;
        EXPECT_EQ(*decoded, text);
    }
    EXPECT_EQ(ParamexEncode("abc"), "OM9Z");
    EXPECT_EQ(ParamexEncode("a"), "OG@@");
}

// A case passes if decoding fails or gives anything but "abc". The two checks after the loop
// demand outright refusal for a character outside the alphabet and for padding before the last
// group.
TEST(Paramex, RefusesWhatItsWriterNeverMakes) {
    struct Case {
        const char* name;
        const char* text;
    } cases[] = {
        {"character outside the alphabet", "OM9+"},
        {"incomplete group", "OM9"},
        {"padding before the last group", "OG@@OM9Z"},
        {"padding only in the third place", "OG@Z"},
        {"base64's own alphabet", "YWJj"},  // decodes, but to other bytes
    };
    for (const auto& c : cases) {
        const auto decoded = ParamexDecode(c.text);
        EXPECT_TRUE(!decoded.has_value() || *decoded != "abc") << c.name;
    }
    EXPECT_FALSE(ParamexDecode("OM9+").has_value());
    EXPECT_FALSE(ParamexDecode("OG@@OM9Z").has_value());
}

TEST(Paramex, DecodesAtMost65Groups) {
    const std::string text(200, 'x');
    // 200 bytes need 67 groups, 66 of three bytes and one of two. Decoding keeps 65 groups, 65 × 3
    // = 195 bytes, and drops the rest without failing.
    const std::string encoded = ParamexEncode(text);  // 67 groups
    const auto decoded = ParamexDecode(encoded);
    ASSERT_TRUE(decoded.has_value());
    EXPECT_EQ(*decoded, std::string(195, 'x'));
}

// An empty param gives an empty result whatever paramex holds. Otherwise a decodable paramex is
// appended after one blank, and an undecodable one is dropped. With productcmdtype 1, the first
// integer conversion of the joined text gets sysDoctorId, so a %d inside paramex is filled too.
TEST(BuildLaunchParams, AddsTheDecodedParamexAndTheSystemDoctorId) {
    struct Case {
        const char* name;
        const char* param;
        std::string paramex;
        int32_t productcmdtype;
        const char16_t* expected;
    } cases[] = {
        {"param only", "-a", "", 0, u"-a"},
        {"empty param ignores paramex", "", ParamexEncode("-x"), 0, u""},
        {"paramex follows after a blank", "-a", ParamexEncode("-x:1"), 0, u"-a -x:1"},
        {"undecodable paramex is left out", "-a", "OM9+", 0, u"-a"},
        {"system doctor id", "-a -sd:%d", "", 1, u"-a -sd:31"},
        {"system doctor id in paramex", "-a", ParamexEncode("-sd:%d"), 1, u"-a -sd:31"},
        {"percent signs stay without type 1", "-a -sd:%d", "", 0, u"-a -sd:%d"},
        {"type 1 never reads other conversions", "-a %s%n %d", "", 1, u"-a %s%n 31"},
    };
    for (const auto& c : cases) {
        SettingsGuard guard;
        Settings().sysDoctorId = 31;
        KDlFileNode node = DlFile("exe", c.param);
        node.paramex = c.paramex;
        node.productcmdtype = c.productcmdtype;
        EXPECT_EQ(BuildLaunchParams(node), c.expected) << c.name;
    }
}

// Records the four numbers of each report for comparison with an expected list, and fails the test
// on any non-empty text.
class RecordingReporter : public ILaunchReporter {
  public:
    void SendCondition(int32_t code, int32_t subcode, int32_t number1, int32_t number2,
                       const std::u16string& text) override {
        calls.push_back({code, subcode, number1, number2});
        EXPECT_TRUE(text.empty());
    }
    std::vector<std::array<int32_t, 4>> calls;
};

fs::path RepoRoot() {
    return test::DataDir().parent_path().parent_path();
}

// The line a recording package wrote, once it is there.
std::string WaitForLine(const fs::path& file) {
    // Polls up to 500 × 20 ms, 10 seconds, because an executable package runs on its own and may
    // write after LaunchPackage returns. On time-out, whatever is there is returned so the failed
    // expectation prints it.
    for (int i = 0; i < 500; ++i) {
        const std::string text = test::ReadFile(file);
        if (!text.empty() && text.back() == '\n') {
            return text;
        }
        std::this_thread::sleep_for(20ms);
    }
    return test::ReadFile(file);
}

class LaunchTest : public ::testing::Test {
  protected:
    void SetUp() override {
        fs::create_directories(m_profile.DriveC() / "pkg");
        // Both variables name one record file, so the line lands there whichever kind of package
        // runs.
        m_record = m_profile.Scratch().Path() / "record.txt";
        ::setenv("ZEPH_DEMO_PACKAGE_LOG", m_record.c_str(), 1);
        ::setenv("ZEPH_TEST_PACKAGE_OUT", m_record.c_str(), 1);
    }
    void TearDown() override {
        ::unsetenv("ZEPH_DEMO_PACKAGE_LOG");
        ::unsetenv("ZEPH_TEST_PACKAGE_OUT");
    }

    // The sample channel's recording package as C:\pkg\<name>.
    KDlFileNode ExePackage(const char* name, const char* param) {
        fs::copy_file(RepoRoot() / "resources/sample-channel/sem/installer/ZephSetup_core.exe",
                      m_profile.DriveC() / "pkg" / name, fs::copy_options::overwrite_existing);
        KDlFileNode node = DlFile("exe", param);
        node.path = std::string("C:\\pkg\\") + name;
        return node;
    }
    KDlFileNode DllPackage(const char* funcname, const char* param) {
        // Always copied to p.dll; callers needing another path change node.path afterwards.
        fs::copy_file(ZEPH_TEST_PACKAGE_DLL, m_profile.DriveC() / "pkg" / "p.dll",
                      fs::copy_options::overwrite_existing);
        KDlFileNode node = DlFile("dll", param);
        node.path = "C:\\pkg\\p.dll";
        node.funcname = funcname;
        return node;
    }

    // Declared first, so settings are reset before the profile is made and restored only after it
    // is gone.
    SettingsGuard m_guard;
    test::ProfileFixture m_profile;
    fs::path m_record;
};

// The recording executable writes its name, then each argument in brackets. semtype 1 adds
// -semtype:1 under source 0 and -semtype:2 under source 3, but nothing under source 2. A visitor
// adds -bdvid:<visitor>, and the optimize flag adds -optimize:1 only when the text has -rs:.
TEST_F(LaunchTest, AnExecutableStartsWithItsParametersAndTheAddedSwitches) {
    struct Case {
        const char* name;
        int source;
        int32_t semtype;
        bool optimize;
        const char16_t* visitor;
        const char* param;
        const char* args;
    } cases[] = {
        {"as given", 0, 0, false, u"", "-rs:5 -x", " [-rs:5] [-x]"},
        {"semtype for source 0", 0, 1, false, u"", "-a", " [-a] [-semtype:1]"},
        {"semtype for source 3", 3, 1, false, u"", "-a", " [-a] [-semtype:2]"},
        {"no semtype for source 2", 2, 1, false, u"", "-a", " [-a]"},
        {"visitor id", 0, 0, false, u"abc123", "-a", " [-a] [-bdvid:abc123]"},
        {"optimize with rs", 0, 0, true, u"", "-rs:5", " [-rs:5] [-optimize:1]"},
        {"no optimize without rs", 0, 0, true, u"", "-a", " [-a]"},
    };
    for (const auto& c : cases) {
        Settings().source = c.source;
        Flags().optimizeFlag = c.optimize;
        fs::remove(m_record);
        KDlFileNode node = ExePackage("core.exe", c.param);
        node.semtype = c.semtype;
        EXPECT_EQ(LaunchPackage(nullptr, &node, 1, U16(c.param), c.visitor), LaunchResult::Ok)
            << c.name;
        const std::string line = WaitForLine(m_record);
        EXPECT_NE(line.find(std::string("core.exe") + c.args + "\n"), std::string::npos)
            << c.name << ": " << line;
    }
}

// Only the shared-object path reports: both dll cases send (60, 1, 2, 0), with 2 being the number
// passed to LaunchPackage. The case that loaded also sends (60, 2, 2, 0). No case writes the
// record file.
TEST_F(LaunchTest, FailuresGiveTheirCodes) {
    RecordingReporter reporter;
    KDlFileNode invalid = DlFile("exe", "");
    invalid.md5.clear();
    KDlFileNode otherType = ExePackage("other.exe", "");
    otherType.moduletype = "com";
    KDlFileNode missing = DlFile("exe", "");
    missing.path = "C:\\pkg\\missing.exe";
    // Built from the real package so its dll fields are valid, then pointed at a text file so
    // loading itself fails.
    KDlFileNode notLoadable = DllPackage("ZephPackageMain", "-a");
    std::ofstream(m_profile.DriveC() / "pkg" / "text.dll") << "not a shared object";
    notLoadable.path = "C:\\pkg\\text.dll";
    KDlFileNode noExport = DllPackage("NoSuchExport", "-a");

    struct Case {
        const char* name;
        const KDlFileNode* node;
        LaunchResult expected;
    } cases[] = {
        {"no entry", nullptr, LaunchResult::NoDlFile},
        {"invalid entry", &invalid, LaunchResult::NoDlFile},
        {"unknown module type", &otherType, LaunchResult::BadModuleType},
        {"missing executable", &missing, LaunchResult::FileMissing},
        {"not a shared object", &notLoadable, LaunchResult::LoadFailed},
        {"no such export", &noExport, LaunchResult::NoExport},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(LaunchPackage(&reporter, c.node, 2, u"", u""), c.expected) << c.name;
    }
    // The library that failed to load reported only its attempt.
    const std::vector<std::array<int32_t, 4>> expected = {
        {60, 1, 2, 0}, {60, 1, 2, 0}, {60, 2, 2, 0}};
    EXPECT_EQ(reporter.calls, expected);
    EXPECT_TRUE(test::ReadFile(m_record).empty());
}

TEST_F(LaunchTest, ADllWithoutFuncnameIsDeletedUnstarted) {
    RecordingReporter reporter;
    const KDlFileNode node = DllPackage("", "-a");
    // An empty funcname is refused before any load or report, and the package file is deleted.
    EXPECT_EQ(LaunchPackage(&reporter, &node, 1, u"-a", u""), LaunchResult::InvalidRequest);
    EXPECT_FALSE(fs::exists(m_profile.DriveC() / "pkg" / "p.dll"));
    EXPECT_TRUE(reporter.calls.empty());
}

TEST_F(LaunchTest, ASharedObjectsExportIsCalledWithTheParameterText) {
    RecordingReporter reporter;
    Settings().source = 0;
    KDlFileNode node = DllPackage("ZephPackageMain", "-a");
    node.semtype = 1;
    // The export gets the given text plus the -semtype and -bdvid switches an executable would
    // get, written as UTF-8. The 3 passed in is the third value of both reports.
    EXPECT_EQ(LaunchPackage(&reporter, &node, 3, u"-a -tod1:716 中文", u"v1"), LaunchResult::Ok);
    // The call returns only after the export did: no waiting.
    EXPECT_EQ(test::ReadFile(m_record), "-a -tod1:716 中文 -semtype:1 -bdvid:v1\n");
    const std::vector<std::array<int32_t, 4>> expected = {{60, 1, 3, 0}, {60, 2, 3, 0}};
    EXPECT_EQ(reporter.calls, expected);
    EXPECT_TRUE(fs::exists(m_profile.DriveC() / "pkg" / "p.dll"));
}

}  // namespace
}  // namespace zeph
