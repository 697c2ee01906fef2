#include "app/command_line.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "app/entry.h"
#include "base/strings.h"

namespace zeph {
namespace {

using Switches = std::map<std::string, std::string>;

Switches Parsed(std::u16string_view text, const std::vector<std::string>& names) {
    const CommandLineArgs args = ParseCommandLine(text);
    Switches out;
    for (const auto& name : names) {
        if (auto value = args.Get(U16(name))) {
            out[name] = U8(*value);
        }
    }
    EXPECT_EQ(args.Size(), out.size()) << "unexpected switches in " << U8(text);
    return out;
}

TEST(CommandLineGrammar, Table) {
    struct Case {
        std::u16string text;
        Switches expected;
    };
    const Case cases[] = {
        {u"-cid:222", {{"cid", "222"}}},
        {u"--cid=222", {{"cid", "222"}}},
        {u"/cid:222", {{"cid", "222"}}},
        {u"-cid:\"222\"", {{"cid", "222"}}},
        {u"/SILENT", {{"silent", "1"}}},
        {u"-silent:0", {{"silent", "0"}}},
        {u"-scene", {{"scene", "1"}}},
        {u"-cid:1 -tid:2 -kid:3", {{"cid", "1"}, {"tid", "2"}, {"kid", "3"}}},
        // A quoted value keeps its blanks; the scan goes on after the quote.
        {u"-dir:\"C:\\a b\" -kid:3", {{"dir", "C:\\a b"}, {"kid", "3"}}},
        // A quoted stretch outside a switch is skipped whole.
        {u"\"-cid:1 -tid:2\" -kid:3", {{"kid", "3"}}},
        {u"setup.exe /silent", {{"silent", "1"}}},
        // Names ignore case; the later occurrence wins.
        {u"-cid:1 -CID:2", {{"cid", "2"}}},
        {u"-cid: -tid:5", {{"cid", ""}, {"tid", "5"}}},
        {u"-cid:\"open", {{"cid", "open"}}},
        // A value runs to the next blank, whatever it holds.
        {u"-cid:1-tid:2", {{"cid", "1-tid:2"}}},
        {u"-name:a\"b", {{"name", "a\"b"}}},
        {u"", {}},
        {u"plain words -", {}},
    };
    for (const auto& c : cases) {
        std::vector<std::string> names;
        for (const auto& [name, value] : c.expected) {
            names.push_back(name);
        }
        EXPECT_EQ(Parsed(c.text, names), c.expected) << U8(c.text);
    }
}

TEST(CommandLineGrammar, NamesIgnoreCaseAndNumbersFollowStrToInt) {
    const CommandLineArgs args = ParseCommandLine(u"/CiD:0222x -Update:0 -kid:abc");
    EXPECT_TRUE(args.Has(u"cid"));
    EXPECT_TRUE(args.Has(u"UPDATE"));
    EXPECT_EQ(args.GetInt(u"cid"), 222);
    EXPECT_EQ(args.GetInt(u"kid"), 0);
    EXPECT_EQ(args.GetInt(u"tid"), 0);
    EXPECT_FALSE(args.Has(u"tid"));
}

TEST(ChannelId, Table) {
    struct Case {
        std::u16string text;
        bool ok;
        ChannelIds ids;  // cid, tid, kid, scene, sysdoctorid
    };
    const Case cases[] = {
        {u"_222_f716_k0001_ch0", true, {222, 716, 1, 0, 0}},
        {u"setup_222_f716_k0001_ch3", true, {222, 716, 1, 3, 0}},
        {u"_222_f716_k0001_ch0_sd88", true, {222, 716, 1, 0, 88}},
        {u"_222_f716_sd5_k1_ch2", true, {222, 716, 1, 2, 5}},
        {u"_222_f716_k7", true, {222, 716, 7, 0, 0}},
        // The first "_f" lies at the first "_": the cid reads as 0.
        {u"222_f716_k1", true, {0, 716, 1, 0, 0}},
        {u"_222_f716_ch0", false, {}},
        {u"_222_k1_ch0", false, {}},
        {u"", false, {}},
    };
    for (const auto& c : cases) {
        const ChannelIds before{9, 9, 9, 9, 9};
        ChannelIds ids = before;
        EXPECT_EQ(ParseChannelId(c.text, ids), c.ok) << U8(c.text);
        // A failed parse writes nothing.
        EXPECT_EQ(ids, c.ok ? c.ids : before) << U8(c.text);
    }
}

TEST(ChannelId, FromTheInstallersFileName) {
    struct Case {
        std::u16string path;
        bool ok;
    };
    const Case cases[] = {
        {u"Z:\\home\\u\\setup_222_f716_k0001_ch0.exe", true},
        {u"C:\\dl\\setup_222_f716_k0001_ch0.exe.part", true},
        {u"C:\\dl\\setup_222_f716_k0001_ch0.EXE", false},  // ".exe" is case-sensitive
        {u"C:\\dl\\setup_222_f716_ch0.exe", false},
        {u"C:\\dl_1_f2_k3\\.exe", false},  // nothing before ".exe"
        {u"C:\\dl\\zephsetup", false},
    };
    for (const auto& c : cases) {
        ChannelIds ids;
        EXPECT_EQ(ChannelIdFromFileName(c.path, ids), c.ok) << U8(c.path);
        if (c.ok) {
            EXPECT_EQ(ids, (ChannelIds{222, 716, 1, 0, 0}));
        }
    }
}

TEST(FileName, SilentPiece) {
    struct Case {
        std::u16string path;
        bool silent;
    };
    const Case cases[] = {
        {u"C:\\dl\\setup_silent.exe", true},
        {u"C:\\dl\\silent_setup.exe", false},  // the first piece is never tested
        {u"C:\\dl\\setup_SILENT_222_f716_k1.exe", true},
        {u"C:\\dl\\setup_silentx.exe", false},
        {u"C:\\dl\\setup_222_silent", true},
        {u"C:\\dl\\setup_silent.EXE", false},
        {u"C:\\dl_silent\\setup.exe", false},  // the folder does not count
    };
    for (const auto& c : cases) {
        EXPECT_EQ(FileNameSaysSilent(c.path), c.silent) << U8(c.path);
    }
}

TEST(FileName, SoftId) {
    struct Case {
        std::u16string path;
        std::u16string softId;
    };
    const Case cases[] = {
        {u"C:\\dl\\setup_sm12345e.exe", u"12345"},
        {u"C:\\dl\\setup_sm12345.exe", u""},  // no "e" after the digits
        {u"C:\\dl\\setup_sm12x4e.exe", u""},  // not digits alone
        {u"C:\\dl\\setup_sm123e456.exe", u"123"},
        {u"C:\\dl\\setup_sme.exe", u""},
        {u"C:\\dl\\setup_sm5E.exe", u""},     // the "e" is case-sensitive
        {u"Z:\\a/b/setup_sm77e.exe", u"77"},  // "/" separates too
        {u"C:\\dl_sm9e\\setup.exe", u""},
        {u"C:\\dl\\setup_sm8e.tar.exe", u"8"},  // only the last extension goes
    };
    for (const auto& c : cases) {
        EXPECT_EQ(SoftIdFromFileName(c.path), c.softId) << U8(c.path);
    }
}

TEST(InstallerArguments, BlanksAreQuotedSoTheGrammarReadsThemBack) {
    const std::u16string line = JoinInstallerArguments(
        {u"-cid:222", u"-dir:C:\\Program Files\\x", u"/silent", u"two words"});
    EXPECT_EQ(line, u"-cid:222 -dir:\"C:\\Program Files\\x\" /silent \"two words\"");
    const CommandLineArgs args = ParseCommandLine(line);
    EXPECT_EQ(args.Get(u"dir"), u"C:\\Program Files\\x");
    EXPECT_EQ(args.Get(u"cid"), u"222");
    EXPECT_TRUE(args.Has(u"silent"));
    EXPECT_EQ(args.Size(), 3u);
}

}  // namespace
}  // namespace zeph
