/*
 * Tests locating a packet attached to an installer image, reading its CRC-checked entries and
 * extracting the 7z archive held in entry 0. A PacketReader is used in order: Open, then
 * LocateByHeader (an offset field in an ELF or PE header) or LocateByMarker (a trailer near the
 * file's end), then GetPacketData or ExtractTo; UnpackPacket runs that whole path and logs each
 * step. Further tests cover refusing item names that leave the output folder, replacing files in
 * use through pending renames, copying a .SYS item into the drivers folder, extracting into memory
 * first, and packing an already packed image again. Installers are written into the test profile's
 * drive C and reached through Windows paths.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "app/packet_reader.h"
#include "app/packet_writer.h"
#include "app/seven_zip_extract.h"
#include "base/crc32.h"
#include "base/strings.h"
#include "platform/machine/files.h"
#include "platform/machine/system_info.h"
#include "tests/app/packet_test_support.h"
#include "tests/support/log_capture.h"
#include "tests/support/profile_fixture.h"

namespace zeph {
namespace {

namespace fs = std::filesystem;
using platform::WinError;

// Three items: two text files and a binary one with 3000 filler bytes, so extraction is checked on
// non-text content as well.
const std::vector<PacketFile> kChannelFiles = {
    {"install_res/installconfig.ini", "[install]\r\nID=_222_f716_k0001_ch0\r\nsource=0\r\n"},
    {"install_res/6000.xml", "<string><s id=\"0\">x</s></string>"},
    {"install_res/100.png", std::string("\x89PNG\r\n\x1a\n", 8) + std::string(3000, '\x42')},
};

// Stores `value` little-endian at `at`: 0x01020304 becomes the bytes 04 03 02 01. The image must
// already hold at + 4 bytes.
void PutU32(std::string& image, size_t at, uint32_t value) {
    for (int i = 0; i < 4; ++i) {
        image[at + static_cast<size_t>(i)] = static_cast<char>((value >> (8 * i)) & 0xFF);
    }
}

// Installers are written under drive C of the profile, and results are read back relative to that
// drive.
class PacketTest : public ::testing::Test {
  protected:
    // Writes `bytes` as C:\pkt\<name> and returns its Windows path.
    std::u16string Installer(const std::string& bytes, const std::string& name = "setup.exe") {
        profile.Write("drive_c/pkt/" + name, bytes);
        return u"C:\\pkt\\" + U16(name);
    }

    std::string Read(const std::string& relative) const {
        return test::ReadFile(profile.DriveC() / relative);
    }

    bool Exists(const std::string& relative) const {
        return fs::exists(profile.DriveC() / relative);
    }

    test::ProfileFixture profile;
};

TEST_F(PacketTest, FoundThroughTheHeaderOfElfAndPeFiles) {
    struct Case {
        const char* kind;
        std::string image;
    };
    const Case cases[] = {{"elf", test::FakeElf()}, {"pe", test::FakePe()}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind);
        const std::string packed = test::Packed(c.image, kChannelFiles);
        PacketReader reader;
        ASSERT_TRUE(reader.Open(Installer(packed)));
        ASSERT_TRUE(reader.LocateByHeader());
        // In what test::Packed builds, the reader's position ends up 4 bytes past the end of the
        // bare image.
        EXPECT_EQ(reader.Position(), c.image.size() + 4);
        uint32_t length = 0;
        const uint8_t* entry = reader.GetPacketData(0, length);
        ASSERT_NE(entry, nullptr);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(entry), length),
                  test::Archive(kChannelFiles));
        // The packet has one entry; index 1 gives null and sets length to 0.
        EXPECT_EQ(reader.GetPacketData(1, length), nullptr);
        EXPECT_EQ(length, 0u);

        ASSERT_TRUE(reader.ExtractTo(U16(std::string("C:\\out_") + c.kind)));
        for (const auto& file : kChannelFiles) {
            EXPECT_EQ(Read(std::string("out_") + c.kind + "/" + file.name), file.bytes)
                << file.name;
        }
    }
}

TEST_F(PacketTest, MarkerFallback) {
    // A file with no header field, and an ELF file whose field points past
    // the end, are both found through the marker.
    std::string broken = test::Packed(test::FakeElf(), kChannelFiles);
    // The header field now points 100 bytes past the end, so the header route fails and the
    // trailer must be used.
    PutU32(broken, kElfOffsetField, static_cast<uint32_t>(broken.size() + 100));
    const std::string plain = test::Packed(std::string(5000, 'p'), kChannelFiles);
    for (const std::string* image : {static_cast<const std::string*>(&broken), &plain}) {
        PacketReader reader;
        ASSERT_TRUE(reader.Open(Installer(*image)));
        EXPECT_FALSE(reader.LocateByHeader());
        ASSERT_TRUE(reader.LocateByMarker());
        uint32_t length = 0;
        EXPECT_NE(reader.GetPacketData(0, length), nullptr);
    }
}

TEST_F(PacketTest, MarkerIsSearchedOnlyInTheLast100KiB) {
    std::string packed = test::Packed(std::string(100, 'p'), kChannelFiles);
    const std::string near =
        packed + std::string(kMarkerSearchBytes - PacketMarker().size() - 5 - 1, 'n');
    // A full window of filler after the trailer pushes the marker outside the searched bytes.
    const std::string far = packed + std::string(kMarkerSearchBytes, 'f');
    PacketReader reader;
    ASSERT_TRUE(reader.Open(Installer(near, "near.exe")));
    EXPECT_TRUE(reader.LocateByMarker());
    ASSERT_TRUE(reader.Open(Installer(far, "far.exe")));
    EXPECT_FALSE(reader.LocateByMarker());
}

// A raw packet after 16 bytes of filler with a marker trailer pointing at it.
std::string RawPacketFile(const std::string& packet, uint32_t offsetInTrailer = 16) {
    std::string file(16, 'f');
    file += packet;
    file += PacketMarker();
    file.push_back('\0');
    file += std::string(4, '\0');
    PutU32(file, file.size() - 4, offsetInTrailer);
    return file;
}

// An 8-byte entry header, length then CRC, followed by the data; both are given separately, so
// cases can make them disagree with the data.
std::string Entry(const std::string& data, uint32_t crc, uint32_t length) {
    std::string entry(8, '\0');
    PutU32(entry, 0, length);
    PutU32(entry, 4, crc);
    return entry + data;
}

TEST_F(PacketTest, DamagedPacketsYieldNoData) {
    const std::string data = "0123456789";
    const uint32_t crc = Crc32(data.data(), data.size());
    // A packet is the "zzd." magic, a 16-bit little-endian entry count, then the entries.
    auto packet = [](uint16_t count, const std::string& entries) {
        std::string p = "zzd.";
        p.push_back(static_cast<char>(count & 0xFF));
        p.push_back(static_cast<char>(count >> 8));
        return p + entries;
    };
    struct Case {
        const char* name;
        std::string file;
        bool located;
    };
    // located true means the trailer is accepted and only reading the entry fails; false means
    // LocateByMarker itself refuses the trailer.
    const Case cases[] = {
        {"crc mismatch", RawPacketFile(packet(1, Entry(data, crc ^ 1, 10))), true},
        {"count 0", RawPacketFile(packet(0, Entry(data, crc, 10))), true},
        {"entry runs past the end", RawPacketFile(packet(1, Entry(data, crc, 0x7FFFFFFF))), true},
        {"entry header cut short", RawPacketFile(packet(2, Entry(data, crc, 10))), true},
        {"wrong magic", RawPacketFile("zzx." + packet(1, Entry(data, crc, 10)).substr(4)), false},
        {"offset 0", RawPacketFile(packet(1, Entry(data, crc, 10)), 0), false},
        {"offset past the end", RawPacketFile(packet(1, Entry(data, crc, 10)), 0x10000000), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PacketReader reader;
        ASSERT_TRUE(reader.Open(Installer(c.file)));
        EXPECT_FALSE(reader.LocateByHeader());
        ASSERT_EQ(reader.LocateByMarker(), c.located);
        // Starts at 7 to show that a failed read sets the length to 0.
        uint32_t length = 7;
        // Entry 1 of "entry header cut short" has no room for its header.
        EXPECT_EQ(
            reader.GetPacketData(std::string(c.name) == "entry header cut short" ? 1 : 0, length),
            nullptr);
        EXPECT_EQ(length, 0u);
    }
    // The same packet with the right CRC is read.
    PacketReader reader;
    ASSERT_TRUE(reader.Open(Installer(RawPacketFile(packet(1, Entry(data, crc, 10))))));
    ASSERT_TRUE(reader.LocateByMarker());
    uint32_t length = 0;
    const uint8_t* entry = reader.GetPacketData(0, length);
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(entry), length), data);
}

TEST_F(PacketTest, ExtractionLogsItsStepsAndACrcMismatchWritesNothing) {
    std::string packed = test::Packed(test::FakeElf(), kChannelFiles);
    {
        test::LogCapture log;
        ASSERT_TRUE(UnpackPacket(Installer(packed), u"C:\\good"));
        EXPECT_EQ(log.Lines(),
                  (std::vector<std::string>{"GetPacketData 0", "GetPacketData return:1",
                                            "Extract...", "Extract return:1"}));
    }
    // One flipped byte in the archive.
    packed[test::FakeElf().size() + 6 + 8 + 40] ^= 0x5A;
    test::LogCapture log;
    EXPECT_FALSE(UnpackPacket(Installer(packed, "bad.exe"), u"C:\\bad"));
    // Extraction is never reached after a CRC failure, and the output folder is not created.
    EXPECT_EQ(log.Lines(), (std::vector<std::string>{"GetPacketData 0", "GetPacketData return:0"}));
    EXPECT_FALSE(Exists("bad"));
}

TEST_F(PacketTest, EntryThatIsNoArchiveFailsTheExtraction) {
    std::string error;
    const auto packed =
        AttachPacket(test::FakeElf(), BuildPacket({std::string(500, 'x')}), nullptr, error);
    ASSERT_TRUE(packed);
    test::LogCapture log;
    EXPECT_FALSE(UnpackPacket(Installer(*packed), u"C:\\none"));
    EXPECT_TRUE(log.Contains("Extract return:0"));
}

TEST_F(PacketTest, OpenFailuresAreLogged) {
    test::LogCapture log;
    PacketReader reader;
    const std::u16string empty = Installer("", "empty.exe");
    EXPECT_FALSE(reader.Open(u"C:\\pkt\\missing.exe"));
    EXPECT_FALSE(reader.Open(empty));
    EXPECT_FALSE(reader.LocateByHeader());
    EXPECT_FALSE(reader.LocateByMarker());
    // The missing file fails at CreateFile (error 2); the empty one opens but cannot be mapped
    // (error 1006). The Locate calls after a failed Open add nothing to the log.
    EXPECT_EQ(log.Lines(),
              (std::vector<std::string>{
                  "LoadImageToMem CreateFile error:2, path:C:\\pkt\\missing.exe",
                  "CreateFileByMem CreateFileMapping error:1006, path:C:\\pkt\\empty.exe"}));
}

TEST(ItemNames, OnlyNamesInsideTheOutputFolderAreSafe) {
    struct Case {
        std::u16string name;
        bool safe;
    };
    // Both slash kinds separate parts and "." parts pass; a name part made only of dots and blanks
    // beyond ".", an absolute or drive path, a colon or an empty name is refused. "..file" passes
    // because its part is more than dots.
    const Case cases[] = {
        {u"install_res/6000.xml", true},
        {u"install_res\\6000.xml", true},
        {u"a/./b.txt", true},
        {u"..file", true},
        {u"../evil.txt", false},
        {u"..\\evil.txt", false},
        {u"a/../../evil.txt", false},
        {u"a/..", false},
        {u"/etc/passwd", false},
        {u"\\evil.txt", false},
        {u"C:\\evil.txt", false},
        {u"C:evil.txt", false},
        {u"file.txt:stream", false},
        {u"...\\evil.txt", false},
        {u". .\\evil.txt", false},
        {u"", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(IsSafeItemName(c.name), c.safe) << U8(c.name);
    }
}

TEST_F(PacketTest, UnsafeItemNamesAreSkippedAndLogged) {
    const std::vector<PacketFile> files = {
        {"../evil1.txt", "1"},
        {"..\\evil2.txt", "2"},
        {"/evil3.txt", "3"},
        {"C:\\evil4.txt", "4"},
        {"ok/inner.txt", "5"},
        {"ok/a/../climbs.txt", "c"},  // stays inside, but ".." is refused anywhere
        {"ok/../../evil6.txt", "6"},
        {"ok/after.txt", "7"},
    };
    test::LogCapture log;
    // Skipping unsafe items does not fail the extraction; the safe items around them are still
    // written.
    ASSERT_TRUE(UnpackPacket(Installer(test::Packed(test::FakeElf(), files)), u"C:\\deep\\out"));
    EXPECT_EQ(Read("deep/out/ok/inner.txt"), "5");
    EXPECT_EQ(Read("deep/out/ok/after.txt"), "7");
    for (const char* evil : {"deep/evil1.txt", "deep/evil2.txt", "evil3.txt", "evil4.txt",
                             "deep/evil6.txt", "deep/out/evil6.txt", "deep/out/ok/climbs.txt"}) {
        EXPECT_FALSE(Exists(evil)) << evil;
    }
    EXPECT_TRUE(log.Contains("OnNewFile skip unsafe name:../evil1.txt"));
    EXPECT_TRUE(log.Contains("OnNewFile skip unsafe name:C:\\evil4.txt"));
    EXPECT_TRUE(log.Contains("OnNewFile skip unsafe name:ok/../../evil6.txt"));
}

TEST_F(PacketTest, ExtractingAgainOverwritesEveryFile) {
    ASSERT_TRUE(UnpackPacket(
        Installer(test::Packed(test::FakeElf(), {{"a.txt", "long first content"}})), u"C:\\o"));
    ASSERT_TRUE(UnpackPacket(
        Installer(test::Packed(test::FakeElf(), {{"a.txt", "short"}}), "2.exe"), u"C:\\o"));
    // The second, shorter content leaves no tail of the longer first one.
    EXPECT_EQ(Read("o/a.txt"), "short");
}

TEST_F(PacketTest, FolderItemsBecomeFolders) {
    // The third field marks an item as a folder; an empty folder is still created.
    const std::vector<PacketFile> files = {
        {"install_res", "", true},
        {"install_res/empty", "", true},
        {"install_res/a.txt", "a"},
    };
    ASSERT_TRUE(UnpackPacket(Installer(test::Packed(test::FakeElf(), files)), u"C:\\f"));
    EXPECT_TRUE(fs::is_directory(profile.DriveC() / "f/install_res/empty"));
    EXPECT_EQ(Read("f/install_res/a.txt"), "a");
}

TEST_F(PacketTest, BusyTargetIsWrittenUnderTheZeroNameAndScheduled) {
    profile.Write("drive_c/o/res.xml", "old");
    platform::File held;
    // Opened without sharing, so the old file can be neither replaced nor moved aside.
    ASSERT_EQ(
        platform::File::Open(u"C:\\o\\res.xml", platform::FileAccess::Read,
                             platform::FileShare::None, platform::Disposition::OpenExisting, held),
        WinError::Success);
    test::LogCapture log;
    ASSERT_TRUE(
        UnpackPacket(Installer(test::Packed(test::FakeElf(), {{"res.xml", "new"}})), u"C:\\o"));
    EXPECT_EQ(Read("o/res.xml"), "old");
    // The new content goes to the name plus "0", and a rename with replace is registered for it.
    EXPECT_EQ(Read("o/res.xml0"), "new");
    EXPECT_TRUE(log.Contains("MoveFileEx Rename file fail, error:32"));
    const auto pending = platform::GetPendingRenames();
    ASSERT_EQ(pending.size(), 1u);
    EXPECT_EQ(pending[0].from, u"C:\\o\\res.xml0");
    EXPECT_EQ(pending[0].to, u"C:\\o\\res.xml");
    EXPECT_TRUE(pending[0].replace);

    held.Close();
    // Carrying out the pending renames stands in for a restart, after which the new content takes
    // the real name.
    platform::CarryOutPendingRenames();
    EXPECT_EQ(Read("o/res.xml"), "new");
    EXPECT_FALSE(Exists("o/res.xml0"));
}

TEST_F(PacketTest, FileInUseThatMayMoveIsMovedAsideAndDeletedAtRestart) {
    profile.Write("drive_c/o/res.xml", "old");
    platform::File held;
    // Sharing read and delete lets the old file be moved aside while still open.
    ASSERT_EQ(platform::File::Open(u"C:\\o\\res.xml", platform::FileAccess::Read,
                                   platform::FileShare::Read | platform::FileShare::Delete,
                                   platform::Disposition::OpenExisting, held),
              WinError::Success);
    ASSERT_TRUE(
        UnpackPacket(Installer(test::Packed(test::FakeElf(), {{"res.xml", "new"}})), u"C:\\o"));
    EXPECT_EQ(Read("o/res.xml"), "new");
    const auto pending = platform::GetPendingRenames();
    ASSERT_EQ(pending.size(), 1u);
    // The old file now has a name starting with "res.xml_d_"; a pending entry with an empty target
    // deletes it.
    EXPECT_EQ(pending[0].from.rfind(u"C:\\o\\res.xml_d_", 0), 0u);
    EXPECT_TRUE(pending[0].to.empty());
    held.Close();
    platform::CarryOutPendingRenames();
    EXPECT_EQ(
        std::distance(fs::directory_iterator(profile.DriveC() / "o"), fs::directory_iterator()), 1);
}

TEST_F(PacketTest, DriverFilesAreCopiedIntoTheDriversFolder) {
    // The drivers folder must exist before extraction copies into it.
    platform::CreateDirectories(DriversFolder());
    ASSERT_TRUE(UnpackPacket(Installer(test::Packed(test::FakeElf(), {{"drv/zfilter.SYS", "driver"},
                                                                      {"drv/b.txt", "b"}})),
                             u"C:\\o"));
    std::string copied;
    ASSERT_EQ(platform::ReadWholeFile(DriversFolder() + u"zfilter.SYS", copied), WinError::Success);
    EXPECT_EQ(copied, "driver");
    // Only the .SYS item is copied; the .txt beside it stays in the output folder alone.
    EXPECT_FALSE(platform::FileExists(DriversFolder() + u"b.txt"));
}

TEST_F(PacketTest, MemoryModeCollectsThenWrites) {
    const std::vector<PacketFile> files = {
        {"top.txt", "t"},
        {"install_res/a.txt", std::string(200000, 'a')},
        {"install_res/sub/b.txt", "b"},
        {"../evil.txt", "e"},
    };
    const std::string archive = test::Archive(files);
    C7zExtractImpl extractor;
    // 0 means success. The files are only collected here, keyed by folder ("." for the top level,
    // backslashes inside) and then by name.
    ASSERT_EQ(extractor.ExtractToMemory(archive.data(), archive.size()), 0);
    const auto& store = extractor.Store();
    // Three folders: "../evil.txt" is not stored at all.
    ASSERT_EQ(store.size(), 3u);
    EXPECT_TRUE(store.at(u".").count(u"top.txt"));
    EXPECT_TRUE(store.at(u"install_res").count(u"a.txt"));
    EXPECT_TRUE(store.at(u"install_res\\sub").count(u"b.txt"));

    // Writes the collected files under the given folder, again returning 0 on success.
    EXPECT_EQ(extractor.ExtractMemoryFiles(u"C:\\mem"), 0);
    EXPECT_EQ(Read("mem/top.txt"), "t");
    EXPECT_EQ(Read("mem/install_res/a.txt"), files[1].bytes);
    EXPECT_EQ(Read("mem/install_res/sub/b.txt"), "b");
    EXPECT_FALSE(Exists("evil.txt"));
}

TEST(PacketWriter, PackingAgainReplacesThePacket) {
    std::string error;
    const std::string once = test::Packed(test::FakeElf(), {{"a.txt", "first"}});
    // Packing an image that already carries a packet gives the same bytes as packing the bare
    // image: the old packet is replaced, not stacked.
    const std::string twice = test::Packed(once, {{"a.txt", "second"}});
    const std::string fresh = test::Packed(test::FakeElf(), {{"a.txt", "second"}});
    EXPECT_EQ(twice, fresh);
    // Also for a file found only through the trailer.
    const std::string plainOnce = test::Packed(std::string(300, 'p'), {{"a.txt", "first"}});
    EXPECT_EQ(test::Packed(plainOnce, {{"a.txt", "second"}}),
              test::Packed(std::string(300, 'p'), {{"a.txt", "second"}}));
}

}  // namespace
}  // namespace zeph
