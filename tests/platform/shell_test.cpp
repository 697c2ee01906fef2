/*
 * Tests the shell, clipboard, firewall, ICMP and hardware calls against a temporary profile.
 * ShellOpen is driven through a script put first on PATH, which logs each argument it gets and
 * exits with a chosen code. The clipboard tests register provider and writer callbacks for the
 * whole process, so each test sets them back to nullptr before it ends. Firewall and hardware
 * facts are read from and written to files under the ProfileFixture root. Tests that depend on the
 * host machine, such as root under sudo, socket rights or CPUID, either skip or only check that
 * results are well formed.
 */
#include "platform/processes/shell.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "platform/machine/firewall.h"
#include "platform/machine/hardware.h"
#include "platform/processes/icmp.h"
#include "tests/support/profile_fixture.h"

namespace zeph::platform {
namespace {

using zeph::test::ProfileFixture;
using zeph::test::ReadFile;

// Points PATH at a folder with a stand-in xdg-open for the test's length.
class FakeOpener {
  public:
    // Writes bin/xdg-open under dir and makes it executable. The script appends its first argument
    // and a newline to opened.txt, then exits with exitCode. PATH is then replaced by that bin
    // folder alone, so ShellOpen can find no other opener.
    FakeOpener(const zeph::test::TempDir& dir, int exitCode) {
        m_log = dir.Path() / "opened.txt";
        const auto script =
            dir.Write("bin/xdg-open", "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" + m_log.string() +
                                          "'\nexit " + std::to_string(exitCode) + "\n");
        ::chmod(script.c_str(), 0755);
        // PATH may be unset. In that case m_oldPath stays empty, and the destructor unsets PATH
        // instead of setting it to an empty string.
        if (const char* old = std::getenv("PATH")) {
            m_oldPath = old;
        }
        ::setenv("PATH", (dir.Path() / "bin").c_str(), 1);
    }
    ~FakeOpener() {
        if (m_oldPath) {
            ::setenv("PATH", m_oldPath->c_str(), 1);
        } else {
            ::unsetenv("PATH");
        }
    }
    // Returns every argument the script has received so far, one per line, in call order.
    std::string Opened() const { return ReadFile(m_log); }

  private:
    std::filesystem::path m_log;
    std::optional<std::string> m_oldPath;
};

TEST(Shell, OpensUrlsAndFilesThroughXdgOpen) {
    // The check is an effective uid of root together with SUDO_UID or PKEXEC_UID naming an
    // invoking user. Then ShellOpen would open as that user, and the log checks below could not
    // hold.
    if (::geteuid() == 0 && (std::getenv("SUDO_UID") || std::getenv("PKEXEC_UID"))) {
        GTEST_SKIP() << "would open as the sudo user";
    }
    ProfileFixture profile;
    // licence.html exists on drive C and missing.html does not. Only two lines reach the log
    // below, so the FileNotFound case is answered before any opener runs.
    profile.Write("drive_c/licence.html", "<html/>");
    {
        FakeOpener opener(profile.Scratch(), 0);
        EXPECT_EQ(ShellOpen(u"https://example.invalid/privacy/a.html"), WinError::Success);
        EXPECT_EQ(ShellOpen(u"C:\\licence.html"), WinError::Success);
        EXPECT_EQ(ShellOpen(u"C:\\missing.html"), WinError::FileNotFound);
        // The URL is passed on unchanged. The C: path arrives translated to its host path under
        // DriveC().
        EXPECT_EQ(opener.Opened(), "https://example.invalid/privacy/a.html\n" +
                                       (profile.DriveC() / "licence.html").string() + "\n");
    }
    {
        // An opener exit code of 4 is reported as NoAssociation.
        FakeOpener failing(profile.Scratch(), 4);  // xdg-open: the action failed
        EXPECT_EQ(ShellOpen(u"https://example.invalid/"), WinError::NoAssociation);
    }
    // PATH points at the scratch folder itself, not at its bin subfolder, so no xdg-open can be
    // found. A missing opener is also reported as NoAssociation.
    const char* old = std::getenv("PATH");
    const std::string saved = old ? old : "";
    ::setenv("PATH", profile.Scratch().Str().c_str(), 1);  // no xdg-open at all
    EXPECT_EQ(ShellOpen(u"https://example.invalid/"), WinError::NoAssociation);
    ::setenv("PATH", saved.c_str(), 1);
}

TEST(Shell, ClipboardTextComesFromTheRegisteredProvider) {
    // With no provider registered and nothing set by the process, the result is empty.
    EXPECT_EQ(GetClipboardText(), u"");  // headless: no provider
    SetClipboardProvider([] { return std::u16string(u"{\"cfBdVid\":\"abc\"}"); });
    EXPECT_EQ(GetClipboardText(), u"{\"cfBdVid\":\"abc\"}");
    SetClipboardProvider(nullptr);
    EXPECT_EQ(GetClipboardText(), u"");
}

TEST(Shell, WithoutADesktopClipboardTheProcessKeepsItsOwn) {
    // With no writer registered, the text is kept inside the process, and non-ASCII characters
    // come back unchanged.
    EXPECT_TRUE(SetClipboardText(u"C:\\Program Files\\路径"));
    EXPECT_EQ(GetClipboardText(), u"C:\\Program Files\\路径");

    // A registered desktop clipboard takes over both ways.
    std::u16string desktop;
    // The writer and the provider are separate registrations. Here both point at the local string,
    // so Set goes out through the writer and Get comes back through the provider.
    SetClipboardWriter([&](std::u16string_view t) {
        desktop = t;
        return true;
    });
    SetClipboardProvider([&] { return desktop; });
    EXPECT_TRUE(SetClipboardText(u"abc"));
    EXPECT_EQ(desktop, u"abc");
    EXPECT_EQ(GetClipboardText(), u"abc");
    SetClipboardWriter(nullptr);
    SetClipboardProvider(nullptr);
    // Once both are cleared, the process's own copy from before is read again. The "abc" written
    // while the writer was set did not replace it.
    EXPECT_EQ(GetClipboardText(), u"C:\\Program Files\\路径");
}

TEST(Firewall, AuthorisedApplications) {
    ProfileFixture profile;
    EXPECT_TRUE(AuthorizedApps().empty());
    ASSERT_EQ(AddAuthorizedApp(u"Z:\\home\\u\\setup.exe", u"ZEdozureRare"), WinError::Success);
    ASSERT_EQ(AddAuthorizedApp(u"C:\\other.exe", u"Other"), WinError::Success);
    const auto found =
        FindAuthorizedApp(u"z:/HOME/u/setup.exe");  // the same path, written otherwise
    ASSERT_TRUE(found.has_value());
    EXPECT_EQ(found->name, u"ZEdozureRare");
    EXPECT_TRUE(found->enabled);
    // Adding a path that is already listed succeeds but adds no entry, so the count stays at 2.
    ASSERT_EQ(AddAuthorizedApp(u"Z:\\home\\u\\setup.exe", u"Again"), WinError::Success);
    EXPECT_EQ(AuthorizedApps().size(), 2u);
    EXPECT_EQ(RemoveAuthorizedApp(u"Z:\\home\\u\\setup.exe"), WinError::Success);
    // Removing an entry that is already gone reports FileNotFound.
    EXPECT_EQ(RemoveAuthorizedApp(u"Z:\\home\\u\\setup.exe"), WinError::FileNotFound);
    EXPECT_FALSE(FindAuthorizedApp(u"Z:\\home\\u\\setup.exe").has_value());

    // enabled=maybe cannot be read as a flag. AddAuthorizedApp therefore refuses with InvalidData
    // and leaves the file byte for byte as it was.
    const std::string damaged = "[app1]\npath=C:\\a.exe\nenabled=maybe\n";
    profile.Write("firewall.ini", damaged);
    EXPECT_EQ(AddAuthorizedApp(u"C:\\b.exe", u"b"), WinError::InvalidData);
    EXPECT_EQ(ReadFile(profile.Root() / "firewall.ini"), damaged);
}

TEST(Icmp, EchoFromTheLoopback) {
    const PingResult result = Ping("127.0.0.1", 2000);
    // NotPermitted means neither kind of socket could be opened. The test skips rather than fails,
    // because no reply could be expected.
    if (result.status == PingStatus::NotPermitted) {
        GTEST_SKIP() << "neither an ICMP nor a raw socket may be opened here";
    }
    EXPECT_EQ(result.status, PingStatus::Reply);
    EXPECT_LT(result.roundTripMs, 2000u);
}

TEST(Hardware, FactsFixedInTheProfile) {
    // Every fact comes from the [hardware] section, not from the host. The cpuid values are parsed
    // as hex 32-bit numbers, mac as 12 hex digits, and vpn=1 as true.
    ProfileFixture profile({.systemIni =
                                "[hardware]\ncpuid_eax=000906EA\ncpuid_edx=BFEBFBFF\n"
                                "disk_model=VBOX HARDDISK\ndisk_serial=VB123\n"
                                "board_serial=Board-1\nmac=0800271A2B3C\nsound=HD Audio\nvpn=1\n"});
    const auto cpuid = CpuidLeaf1();
    ASSERT_TRUE(cpuid.has_value());
    EXPECT_EQ(cpuid->eax, 0x000906EAu);
    EXPECT_EQ(cpuid->edx, 0xBFEBFBFFu);
    const auto disks = PhysicalDisks();
    // One disk_model and disk_serial pair gives exactly one disk.
    ASSERT_EQ(disks.size(), 1u);
    EXPECT_EQ(disks[0].model, "VBOX HARDDISK");
    EXPECT_EQ(disks[0].serial, "VB123");
    EXPECT_EQ(BoardSerial(), "Board-1");
    const auto adapters = NetworkAdapters();
    ASSERT_EQ(adapters.size(), 1u);
    // The mac digits are split into pairs, so 0800271A2B3C becomes the six bytes 08 00 27 1A 2B
    // 3C.
    EXPECT_EQ(adapters[0].permanentMac, (std::vector<uint8_t>{0x08, 0x00, 0x27, 0x1A, 0x2B, 0x3C}));
    EXPECT_EQ(SoundCardName(), "HD Audio");
    EXPECT_TRUE(IsVpnConnected());
}

TEST(Hardware, FactsReadFromThisMachine) {
    // No systemIni is given, so the facts are read from the host.
    ProfileFixture profile;
    // Whatever this machine has, each fact reads without failing and is well formed.
    for (const auto& adapter : NetworkAdapters()) {
        EXPECT_EQ(adapter.permanentMac.size(), 6u) << adapter.name;
        // Only PCI and USB adapters are expected, each with a 6-byte permanent address.
        EXPECT_TRUE(adapter.bus == "pci" || adapter.bus == "usb") << adapter.name;
    }
    for (const auto& disk : PhysicalDisks()) {
        // A disk must have a model or a serial, and a model must carry no trailing space.
        EXPECT_FALSE(disk.model.empty() && disk.serial.empty());
        EXPECT_TRUE(disk.model.empty() || disk.model.back() != ' ');
    }
#if defined(__x86_64__)
    // CPUID is only required on x86_64 builds.
    EXPECT_TRUE(CpuidLeaf1().has_value());
#endif
}

}  // namespace
}  // namespace zeph::platform
