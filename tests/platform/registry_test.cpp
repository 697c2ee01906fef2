/*
 * Tests the registry API on a ProfileFixture whose hives are .reg files under the profile root,
 * such as registry/HKCU.reg. RegKey opens and creates keys by hive, path and view, reads and
 * writes typed values, enumerates, and deletes. DeleteKey, ImportRegText, ExportRegText and
 * HiveProblem work on whole keys, texts and hives. Tests check both what the calls return and what
 * lands in the file, including after Reopen loads it afresh. Cases cover case-insensitive names,
 * WOW64 redirection into Wow6432Node, QueryValue buffer sizes, access rights, concurrent writers
 * in helper processes, a damaged hive, and import and export.
 */
#include "platform/machine/registry.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <set>

#include "base/strings.h"
#include "tests/platform/helper_process.h"
#include "tests/support/profile_fixture.h"

namespace zeph::platform {
namespace {

using zeph::test::ProfileFixture;

TEST(Registry, KeysIgnoreCaseAndKeepTheirCase) {
    ProfileFixture profile;
    RegKey key;
    RegDisposition disposition{};
    // The 64-bit view applies no redirection, so the key is stored under exactly this path.
    ASSERT_EQ(RegKey::Create(Hive::LocalMachine, u"SOFTWARE\\Tarnwell\\Antivirus",
                             RegView::Wow64_64, key, &disposition),
              WinError::Success);
    EXPECT_EQ(disposition, RegDisposition::CreatedNewKey);
    ASSERT_EQ(key.SetString(u"ProgramPath", u"C:\\Zeph"), WinError::Success);

    RegKey again;
    ASSERT_EQ(RegKey::Create(Hive::LocalMachine, u"software\\TARNWELL\\antivirus",
                             RegView::Wow64_64, again, &disposition),
              WinError::Success);
    // A path that differs only in case reaches the same key, so the second Create reports
    // OpenedExistingKey.
    EXPECT_EQ(disposition, RegDisposition::OpenedExistingKey);
    // Value names ignore case as well.
    EXPECT_EQ(again.ReadString(u"programpath"), u"C:\\Zeph");

    RegKey parent;
    ASSERT_EQ(
        RegKey::Open(Hive::LocalMachine, u"Software", RegAccess::Read, RegView::Wow64_64, parent),
        WinError::Success);
    std::vector<std::u16string> names;
    ASSERT_EQ(parent.EnumSubKeys(names), WinError::Success);
    EXPECT_NE(std::find(names.begin(), names.end(), u"Tarnwell"), names.end());  // case as created
}

// A missing key gives FileNotFound and leaves the RegKey closed. A leading backslash or an empty
// component between two backslashes gives BadPathname.
TEST(Registry, OpenReportsWhatIsMissingOrMalformed) {
    ProfileFixture profile;
    RegKey key;
    EXPECT_EQ(RegKey::Open(Hive::LocalMachine, u"SOFTWARE\\Nobody", RegAccess::Read,
                           RegView::Default, key),
              WinError::FileNotFound);
    EXPECT_FALSE(key.IsOpen());
    EXPECT_EQ(
        RegKey::Open(Hive::LocalMachine, u"\\SOFTWARE", RegAccess::Read, RegView::Default, key),
        WinError::BadPathname);
    EXPECT_EQ(RegKey::Create(Hive::LocalMachine, u"SOFTWARE\\\\x", RegView::Default, key),
              WinError::BadPathname);
    EXPECT_EQ(
        RegKey::Open(Hive::LocalMachine, u"SOFTWARE\\", RegAccess::Read, RegView::Wow64_64, key),
        WinError::Success);  // one trailing backslash is fine
    // An empty path opens the hive itself, and its Path is then empty too.
    ASSERT_EQ(RegKey::Open(Hive::Users, u"", RegAccess::Read, RegView::Default, key),
              WinError::Success);
    EXPECT_EQ(key.Path(), u"");
}

// On a 64-bit profile the 32-bit view lives under Wow6432Node; the installer
// (a WOW64 process) sees the 32-bit view by default.
// The hive file is UTF-8, which cannot hold a lone surrogate: such a name
// would come back changed after the next read, so it is refused.
TEST(Registry, NamesTheHiveCannotHoldAreRefused) {
    ProfileFixture profile;
    // 0xDE99 is a low surrogate with no high surrogate before it.
    const std::u16string lone = u"Bad" + std::u16string(1, char16_t{0xDE99});
    RegKey key;
    // The bad name is refused as a key name with BadPathname, and below as a value name with
    // InvalidParameter.
    EXPECT_EQ(RegKey::Create(Hive::CurrentUser, u"Software\\" + lone, RegView::Default, key),
              WinError::BadPathname);
    ASSERT_EQ(RegKey::Create(Hive::CurrentUser, u"Software\\Good", RegView::Default, key),
              WinError::Success);
    EXPECT_EQ(key.SetDword(lone, 1), WinError::InvalidParameter);
    // A pair is a whole character and stays as it is.
    const std::u16string pair = u"Pair\xD83D\xDE00";
    ASSERT_EQ(key.SetDword(pair, 7), WinError::Success);
    EXPECT_EQ(key.ReadDword(pair), 7u);
}

// Each row gives a path opened in the 32-bit view and where it is stored. Under HKLM, SOFTWARE
// gains Wow6432Node, but a path already naming Wow6432Node is not doubled. Classes\CLSID redirects
// inside Classes while Classes\.txt does not, and the CurrentVersion\Fonts key and SYSTEM stay
// shared. Under HKCR, CLSID redirects at the root but Interface does not. Under HKCU, Software
// stays put while Software\Classes\CLSID redirects.
TEST(Registry, ViewsRedirectAsWow64Does) {
    ProfileFixture profile;
    const struct {
        Hive hive;
        std::u16string_view path;    // as opened in the 32-bit view
        std::u16string_view stored;  // where it lives
    } cases[] = {
        {Hive::LocalMachine, u"SOFTWARE\\Tarnwell\\Antivirus",
         u"SOFTWARE\\Wow6432Node\\Tarnwell\\Antivirus"},
        {Hive::LocalMachine, u"SOFTWARE\\Wow6432Node\\Tencent", u"SOFTWARE\\Wow6432Node\\Tencent"},
        {Hive::LocalMachine, u"SOFTWARE\\Classes\\CLSID\\{1}",
         u"SOFTWARE\\Classes\\Wow6432Node\\CLSID\\{1}"},
        {Hive::LocalMachine, u"SOFTWARE\\Classes\\.txt", u"SOFTWARE\\Classes\\.txt"},
        {Hive::LocalMachine, u"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Fonts",
         u"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Fonts"},
        {Hive::LocalMachine, u"SYSTEM\\CurrentControlSet\\Services\\x",
         u"SYSTEM\\CurrentControlSet\\Services\\x"},
        {Hive::ClassesRoot, u"CLSID\\{9B7A98EC}\\Implemented Categories",
         u"Wow6432Node\\CLSID\\{9B7A98EC}\\Implemented Categories"},
        {Hive::ClassesRoot, u"Interface\\{2}", u"Interface\\{2}"},
        {Hive::CurrentUser, u"Software\\Tarnwell\\Zandrel\\0", u"Software\\Tarnwell\\Zandrel\\0"},
        {Hive::CurrentUser, u"Software\\Classes\\CLSID\\{3}",
         u"Software\\Classes\\Wow6432Node\\CLSID\\{3}"},
    };
    for (const auto& c : cases) {
        RegKey created;
        // Creating in the 32-bit view and reading Path shows where the key was actually stored.
        ASSERT_EQ(RegKey::Create(c.hive, c.path, RegView::Wow64_32, created), WinError::Success)
            << U8(c.path);
        EXPECT_EQ(created.Path(), c.stored) << U8(c.path);
        ASSERT_EQ(created.SetDword(u"marker", 7), WinError::Success);

        RegKey byDefault, in64;
        // The Default view reaches the same marker, so this profile's default is the 32-bit view.
        // The stored path opened in the 64-bit view reaches it directly.
        ASSERT_EQ(RegKey::Open(c.hive, c.path, RegAccess::Read, RegView::Default, byDefault),
                  WinError::Success);
        EXPECT_EQ(byDefault.ReadDword(u"marker"), 7u) << U8(c.path);
        ASSERT_EQ(RegKey::Open(c.hive, c.stored, RegAccess::Read, RegView::Wow64_64, in64),
                  WinError::Success)
            << U8(c.stored);
        EXPECT_EQ(in64.ReadDword(u"marker"), 7u) << U8(c.stored);
    }
    // The 64-bit view of a redirected key is another key.
    RegKey key;
    EXPECT_EQ(RegKey::Open(Hive::LocalMachine, u"SOFTWARE\\Tarnwell\\Antivirus", RegAccess::Read,
                           RegView::Wow64_64, key),
              WinError::FileNotFound);

    // A key opened in a view keeps it for paths below it.
    RegKey root, below;
    ASSERT_EQ(RegKey::Open(Hive::ClassesRoot, u"", RegAccess::Read, RegView::Wow64_32, root),
              WinError::Success);
    ASSERT_EQ(root.OpenSubKey(u"CLSID\\{9B7A98EC}", RegAccess::Read, below), WinError::Success);
    // Path is counted from the hive root, so the redirected child reads
    // Wow6432Node\CLSID\{9B7A98EC}.
    EXPECT_EQ(below.Path(), u"Wow6432Node\\CLSID\\{9B7A98EC}");
}

// The [system] section of the profile decides the default view. x64 with wow64=1 redirects to
// Wow6432Node, x64 with wow64=0 does not, and x86 never does.
TEST(Registry, DefaultViewFollowsTheProcessKind) {
    const struct {
        const char* system;
        std::u16string_view stored;
    } cases[] = {
        {"[system]\narchitecture=x64\nwow64=1\n", u"SOFTWARE\\Wow6432Node\\Probe"},
        {"[system]\narchitecture=x64\nwow64=0\n", u"SOFTWARE\\Probe"},
        // A 32-bit system has one view; the view flags are ignored.
        {"[system]\narchitecture=x86\n", u"SOFTWARE\\Probe"},
    };
    for (const auto& c : cases) {
        // Each case gets a fresh profile, so a key created in one case cannot be seen by the next.
        ProfileFixture profile({.systemIni = c.system});
        RegKey key;
        ASSERT_EQ(RegKey::Create(Hive::LocalMachine, u"SOFTWARE\\Probe", RegView::Default, key),
                  WinError::Success);
        EXPECT_EQ(key.Path(), c.stored) << c.system;
        RegKey viaFlag;
        // Opening with the explicit flag that matches where Default stored the key must reach it:
        // Wow64_32 when the stored path names Wow6432Node, and Wow64_64 otherwise.
        ASSERT_EQ(RegKey::Open(Hive::LocalMachine, u"SOFTWARE\\Probe", RegAccess::Read,
                               c.stored.find(u"Wow6432Node") != std::u16string_view::npos
                                   ? RegView::Wow64_32
                                   : RegView::Wow64_64,
                               viaFlag),
                  WinError::Success)
            << c.system;
    }
}

// QueryValue counts size in bytes. When the buffer is too small, it returns MoreData, sets size to
// the bytes needed, reports the type, and leaves the buffer untouched. Null data asks for the size
// only, and null size and data just check that the value exists.
TEST(Registry, QueryIntoTheCallersBuffer) {
    ProfileFixture profile;
    RegKey key;
    ASSERT_EQ(RegKey::Create(Hive::LocalMachine, u"SOFTWARE\\Q", RegView::Default, key),
              WinError::Success);
    const std::u16string text(300, u'x');  // 602 bytes with its NUL: more than 260 units
    ASSERT_EQ(key.SetString(u"long", text), WinError::Success);
    ASSERT_EQ(key.SetString(u"short", u"abc"), WinError::Success);

    char16_t buffer[260];
    std::fill(std::begin(buffer), std::end(buffer), u'#');
    // A buffer of 260 UTF-16 units is 520 bytes, short of the 602 bytes the long value needs.
    uint32_t size = sizeof buffer;
    RegType type = RegType::None;
    EXPECT_EQ(key.QueryValue(u"long", &type, buffer, &size), WinError::MoreData);
    EXPECT_EQ(size, 602u);
    EXPECT_EQ(type, RegType::Sz);
    EXPECT_EQ(buffer[0], u'#');  // left alone

    // "abc" plus its terminator is four UTF-16 units, so 8 bytes fit exactly and 7 bytes fall one
    // short.
    size = 8;  // exactly "abc" and its NUL
    EXPECT_EQ(key.QueryValue(u"short", &type, buffer, &size), WinError::Success);
    EXPECT_EQ(size, 8u);
    EXPECT_EQ(std::u16string(buffer), u"abc");

    size = 7;
    EXPECT_EQ(key.QueryValue(u"short", nullptr, buffer, &size), WinError::MoreData);
    EXPECT_EQ(size, 8u);

    size = 0;
    EXPECT_EQ(key.QueryValue(u"long", nullptr, nullptr, &size),
              WinError::Success);  // the size only
    EXPECT_EQ(size, 602u);
    EXPECT_EQ(key.QueryValue(u"short", &type, nullptr, nullptr), WinError::Success);
    // size still holds 602 from the previous call; a missing value gives FileNotFound whatever the
    // buffer.
    EXPECT_EQ(key.QueryValue(u"absent", &type, buffer, &size), WinError::FileNotFound);
}

// Each typed read accepts only its own type and size and otherwise returns nullopt. ReadString
// takes both Sz and ExpandSz data, and ReadBinary returns the raw bytes of a value of any type.
TEST(Registry, TypedReadsCheckTheType) {
    ProfileFixture profile({.registry = "[HKEY_CURRENT_USER\\Software\\T]\n"
                                        "\"s\"=\"text\"\n"
                                        "\"e\"=hex(2):25,00,54,00,25,00,00,00\n"
                                        "\"d\"=dword:ffffffff\n"
                                        "\"q\"=hex(b):ff,ff,ff,ff,ff,ff,ff,7f\n"
                                        "\"m\"=hex(7):61,00,00,00,62,00,63,00,00,00,00,00\n"
                                        "\"nul\"=hex(1):61,00,00,00,62,00,00,00\n"
                                        "\"short\"=hex(4):01,02\n"});
    RegKey key;
    ASSERT_EQ(
        RegKey::Open(Hive::CurrentUser, u"Software\\T", RegAccess::Read, RegView::Default, key),
        WinError::Success);
    EXPECT_EQ(key.ReadString(u"s"), u"text");
    EXPECT_EQ(key.ReadString(u"e"), u"%T%");  // not expanded
    EXPECT_EQ(key.ReadString(u"nul"), u"a");  // up to the first NUL
    EXPECT_EQ(key.ReadString(u"d"), std::nullopt);
    EXPECT_EQ(key.ReadDword(u"d"), 0xFFFFFFFFu);
    EXPECT_EQ(key.ReadDword(u"s"), std::nullopt);
    EXPECT_EQ(key.ReadDword(u"short"), std::nullopt);  // REG_DWORD of two bytes
    // The eight bytes are little-endian, so the final 7f is the top byte, giving
    // 0x7FFFFFFFFFFFFFFF.
    EXPECT_EQ(key.ReadQword(u"q"), 0x7FFFFFFFFFFFFFFFull);
    // The multi-string splits at each NUL, and the double NUL ends the list, giving "a" and "bc".
    EXPECT_EQ(key.ReadMultiString(u"m"), (std::vector<std::u16string>{u"a", u"bc"}));
    EXPECT_EQ(key.ReadBinary(u"short"), std::string("\x01\x02", 2));
}

// Read access refuses both setting and deleting with AccessDenied. Write access can set a value
// but cannot read it back, while a created key gets both.
TEST(Registry, WritesNeedWriteAccessAndLand) {
    ProfileFixture profile;
    RegKey created;
    ASSERT_EQ(RegKey::Create(Hive::CurrentUser, u"Software\\W", RegView::Default, created),
              WinError::Success);
    RegKey readOnly;
    ASSERT_EQ(RegKey::Open(Hive::CurrentUser, u"Software\\W", RegAccess::Read, RegView::Default,
                           readOnly),
              WinError::Success);
    EXPECT_EQ(readOnly.SetDword(u"x", 1), WinError::AccessDenied);
    EXPECT_EQ(readOnly.DeleteValue(u"x"), WinError::AccessDenied);
    RegKey writeOnly;
    ASSERT_EQ(RegKey::Open(Hive::CurrentUser, u"Software\\W", RegAccess::Write, RegView::Default,
                           writeOnly),
              WinError::Success);
    EXPECT_EQ(writeOnly.SetQword(u"q", 5), WinError::Success);
    EXPECT_EQ(writeOnly.ReadQword(u"q"), std::nullopt);  // KEY_WRITE cannot query
    ASSERT_EQ(created.SetMultiString(u"m", {u"one", u"two"}), WinError::Success);
    ASSERT_EQ(created.SetBinary(u"b", std::string("\0\1", 2)), WinError::Success);
    ASSERT_EQ(created.SetString(u"e", u"%TEMP%", RegType::ExpandSz), WinError::Success);

    // A fresh profile object reads the values back from the file.
    profile.Reopen();
    RegKey fresh;
    ASSERT_EQ(
        RegKey::Open(Hive::CurrentUser, u"Software\\W", RegAccess::Read, RegView::Default, fresh),
        WinError::Success);
    std::vector<RegValueEntry> values;
    ASSERT_EQ(fresh.EnumValues(values), WinError::Success);
    ASSERT_EQ(values.size(), 4u);
    EXPECT_EQ(values[0].name, u"q");  // creation order
    // Each string is stored with its own NUL, plus a final extra NUL: "one", NUL, "two", NUL, NUL
    // makes 9 units.
    EXPECT_EQ(values[1].data, Utf16LeBytes(std::u16string(u"one\0two\0\0", 9)));
    EXPECT_EQ(values[2].type, RegType::Binary);
    EXPECT_EQ(values[3].type, RegType::ExpandSz);
    const std::string text = zeph::test::ReadFile(profile.Root() / "registry" / "HKCU.reg");
    // The qword 5 lands in the file as hex(b) in little-endian byte order, with lines ending in a
    // bare LF.
    EXPECT_NE(text.find("[HKEY_CURRENT_USER\\Software\\W]\n\"q\"=hex(b):05,00,00,00,00,00,00,00\n"),
              std::string::npos)
        << text;
}

// Start-up sets the same values on every run; each rewrite of the hive is
// an fsync the first window waited for.
TEST(Registry, SettingTheStoredValueLeavesTheHiveFileAlone) {
    ProfileFixture profile;
    RegKey key;
    ASSERT_EQ(RegKey::Create(Hive::CurrentUser, u"Software\\Same", RegView::Default, key),
              WinError::Success);
    ASSERT_EQ(key.SetString(u"id", u"abc"), WinError::Success);
    const auto hive = profile.Root() / "registry" / "HKCU.reg";
    struct stat before {};
    ASSERT_EQ(::stat(hive.c_str(), &before), 0);

    // The same data under a name differing only in case counts as no change.
    EXPECT_EQ(key.SetString(u"ID", u"abc"), WinError::Success);  // names ignore case
    struct stat after {};
    ASSERT_EQ(::stat(hive.c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino) << "the hive was replaced";

    // Another type or other data is a change.
    for (const auto& set :
         {+[](RegKey& k) { return k.SetString(u"id", u"abd"); },
          +[](RegKey& k) { return k.SetString(u"id", u"abd", RegType::ExpandSz); }}) {
        ASSERT_EQ(set(key), WinError::Success);
        struct stat changed {};
        ASSERT_EQ(::stat(hive.c_str(), &changed), 0);
        EXPECT_NE(changed.st_ino, after.st_ino);
        after = changed;
    }
    RegValueEntry value;
    ASSERT_EQ(key.GetValue(u"id", value), WinError::Success);
    EXPECT_EQ(value.type, RegType::ExpandSz);
}

// The fixture stores D under Wow6432Node, and the Default view opens it as SOFTWARE\D. The Leaf
// section comes before D's in the text, yet both load.
TEST(Registry, DeletingValuesAndKeys) {
    ProfileFixture profile({.registry =
                                "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Wow6432Node\\D\\Child\\Leaf]\n"
                                "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Wow6432Node\\D]\n\"v\"=\"1\"\n"});
    RegKey d;
    ASSERT_EQ(RegKey::Open(Hive::LocalMachine, u"SOFTWARE\\D", RegAccess::All, RegView::Default, d),
              WinError::Success);
    // Value names ignore case, so deleting V removes v, and a second delete finds nothing.
    EXPECT_EQ(d.DeleteValue(u"V"), WinError::Success);
    EXPECT_EQ(d.DeleteValue(u"v"), WinError::FileNotFound);
    EXPECT_EQ(d.DeleteSubKey(u"Child"), WinError::AccessDenied);  // it has a subkey
    EXPECT_EQ(d.DeleteSubKey(u"Missing"), WinError::FileNotFound);

    RegKey child;
    ASSERT_EQ(d.OpenSubKey(u"child", RegAccess::All, child), WinError::Success);
    EXPECT_EQ(d.DeleteSubKeyTree(u"CHILD"), WinError::Success);
    // A RegKey still open on a key removed through another handle gets KeyDeleted on write and
    // nullopt on read.
    EXPECT_EQ(child.SetDword(u"x", 1), WinError::KeyDeleted);  // a handle to a deleted key
    EXPECT_EQ(child.ReadDword(u"x"), std::nullopt);

    // D has no children left, so KeyOnly removes it. A later Tree delete of the missing key gives
    // FileNotFound, and deleting the hive root is refused.
    EXPECT_EQ(DeleteKey(Hive::LocalMachine, u"SOFTWARE\\D", RegView::Default, DeleteMode::KeyOnly),
              WinError::Success);
    EXPECT_EQ(DeleteKey(Hive::LocalMachine, u"SOFTWARE\\D", RegView::Default, DeleteMode::Tree),
              WinError::FileNotFound);
    EXPECT_EQ(DeleteKey(Hive::LocalMachine, u"", RegView::Default, DeleteMode::Tree),
              WinError::AccessDenied);
}

// Two programs that write at the same time both keep their values.
TEST(Registry, ProcessesWritingAtOnceLoseNothing) {
    ProfileFixture profile;
    constexpr int kCount = 40;
    Process a, b;
    ASSERT_EQ(helper::StartHelper("reg-set Software\\Shared a " + std::to_string(kCount), a),
              WinError::Success);
    ASSERT_EQ(helper::StartHelper("reg-set Software\\Shared b " + std::to_string(kCount), b),
              WinError::Success);
    // And this process as a third writer into the same hive.
    RegKey mine;
    ASSERT_EQ(RegKey::Create(Hive::CurrentUser, u"Software\\Shared", RegView::Default, mine),
              WinError::Success);
    for (int i = 0; i < kCount; ++i) {
        ASSERT_EQ(mine.SetDword(U16("c" + std::to_string(i)), static_cast<uint32_t>(i)),
                  WinError::Success);
    }
    // Both helpers must finish and exit with code 0 before the key is enumerated.
    ASSERT_EQ(a.Wait(60000), WaitResult::Signaled);
    ASSERT_EQ(b.Wait(60000), WaitResult::Signaled);
    EXPECT_EQ(a.ExitCode(), 0u);
    EXPECT_EQ(b.ExitCode(), 0u);

    std::vector<RegValueEntry> values;
    ASSERT_EQ(mine.EnumValues(values), WinError::Success);
    std::set<std::u16string> names;
    for (const auto& v : values) {
        names.insert(v.name);
    }
    // 3 writers times 40 values gives 120 distinct names.
    EXPECT_EQ(names.size(), 3u * kCount);
    for (const char* prefix : {"a", "b", "c"}) {
        for (int i = 0; i < kCount; ++i) {
            EXPECT_TRUE(names.count(U16(prefix + std::to_string(i)))) << prefix << i;
        }
    }
}

TEST(Registry, DamagedHiveIsReportedAndLeftAlone) {
    ProfileFixture profile;
    const std::string damaged =
        "Windows Registry Editor Version "
        "5.00\n\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\A]\n\"v\"=dword:zz\n";
    const auto path = profile.Write("registry/HKLM.reg", damaged);
    profile.Reopen();

    RegKey key;
    EXPECT_EQ(
        RegKey::Open(Hive::LocalMachine, u"SOFTWARE", RegAccess::Read, RegView::Wow64_64, key),
        WinError::RegistryCorrupt);
    EXPECT_EQ(RegKey::Create(Hive::LocalMachine, u"SOFTWARE\\B", RegView::Wow64_64, key),
              WinError::RegistryCorrupt);
    std::string error;
    EXPECT_EQ(ImportRegText("Windows Registry Editor Version 5.00\n[HKLM\\SOFTWARE\\C]\n",
                            RegView::Wow64_64, error),
              WinError::RegistryCorrupt);
    const std::string problem = HiveProblem(Hive::LocalMachine);
    EXPECT_NE(problem.find("HKLM.reg:4:"), std::string::npos) << problem;
    EXPECT_EQ(zeph::test::ReadFile(path), damaged);  // never rewritten

    // The other hives are not affected.
    EXPECT_EQ(RegKey::Create(Hive::CurrentUser, u"Software\\Fine", RegView::Default, key),
              WinError::Success);
    // A hive with no problem reports an empty string.
    EXPECT_EQ(HiveProblem(Hive::CurrentUser), "");
}

// The import text removes Software\Old with [-...] and removes "gone" with =-. It also adds "new",
// plus an HKLM key that is imported in the 32-bit view together with its missing parent Imported.
TEST(Registry, ImportAndExportRoundTrip) {
    ProfileFixture profile(
        {.registry = "[HKEY_CURRENT_USER\\Software\\Old]\n\"x\"=\"1\"\n"
                     "[HKEY_CURRENT_USER\\Software\\Keep]\n\"gone\"=\"1\"\n\"stay\"=\"2\"\n"});
    std::string error;
    ASSERT_EQ(
        ImportRegText("Windows Registry Editor Version 5.00\n"
                      "[-HKEY_CURRENT_USER\\Software\\Old]\n"
                      "[HKEY_CURRENT_USER\\Software\\Keep]\n\"gone\"=-\n\"new\"=dword:00000002\n"
                      "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Imported\\Deep]\n@=\"d\"\n",
                      RegView::Wow64_32, error),
        WinError::Success)
        << error;
    RegKey key;
    EXPECT_EQ(
        RegKey::Open(Hive::CurrentUser, u"Software\\Old", RegAccess::Read, RegView::Default, key),
        WinError::FileNotFound);
    ASSERT_EQ(
        RegKey::Open(Hive::CurrentUser, u"Software\\Keep", RegAccess::Read, RegView::Default, key),
        WinError::Success);
    EXPECT_EQ(key.ReadString(u"gone"), std::nullopt);
    EXPECT_EQ(key.ReadString(u"stay"), u"2");
    EXPECT_EQ(key.ReadDword(u"new"), 2u);
    // Imported in the 32-bit view: redirected.
    ASSERT_EQ(RegKey::Open(Hive::LocalMachine, u"SOFTWARE\\Wow6432Node\\Imported\\Deep",
                           RegAccess::Read, RegView::Wow64_64, key),
              WinError::Success);
    // The empty name reads the default value written as @.
    EXPECT_EQ(key.ReadString(u""), u"d");

    std::string exported;
    // Export accepts the path in any case but writes the key's stored case, with a blank line
    // after the version header. Values appear in stored order: "stay" first, then the newly added
    // "new".
    ASSERT_EQ(ExportRegText(Hive::CurrentUser, u"software\\keep", RegView::Default, exported),
              WinError::Success);
    EXPECT_EQ(exported,
              "Windows Registry Editor Version 5.00\n\n[HKEY_CURRENT_USER\\Software\\Keep]\n"
              "\"stay\"=\"2\"\n\"new\"=dword:00000002\n");
    EXPECT_EQ(ExportRegText(Hive::CurrentUser, u"Software\\None", RegView::Default, exported),
              WinError::FileNotFound);

    // A malformed text changes nothing, not even its valid first part.
    EXPECT_EQ(
        ImportRegText(
            "Windows Registry Editor Version 5.00\n[HKCU\\Software\\Half]\n\"a\"=\"1\"\nbad\n",
            RegView::Default, error),
        WinError::InvalidData);
    EXPECT_NE(error.find("line 4"), std::string::npos) << error;
    EXPECT_EQ(
        RegKey::Open(Hive::CurrentUser, u"Software\\Half", RegAccess::Read, RegView::Default, key),
        WinError::FileNotFound);
}

}  // namespace
}  // namespace zeph::platform
