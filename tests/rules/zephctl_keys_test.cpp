// zephctl keygen, encode and decode, run as the operator runs them.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "base/base64.h"
#include "base/strings.h"
#include "rules/config_text.h"
#include "rules/install_config.h"
#include "rules/signed_document.h"
#include "tests/support/profile_fixture.h"
#include "tests/support/temp_dir.h"
#include "tests/support/tool_run.h"

namespace zeph {
namespace {

using test::ToolRun;

// Fixture that runs the zephctl binary as a child process. Each test gets a fresh fixture, so
// every test has its own empty temporary folder for keys, documents and bodies.
class ZephctlKeysTest : public ::testing::Test {
  protected:
    // Runs zephctl with a shell-quoted argument text.
    ToolRun Zephctl(const std::string& arguments, const std::string& input = "") {
        // The optional input goes to the tool's standard input, which the pipe cases rely on. The
        // returned ToolRun holds the exit code and the captured standard output and standard
        // error.
        return test::RunTool(ZEPHCTL_PATH, arguments, dir.Path(), input);
    }

    // Joins a name onto the temporary folder. Names may hold a subfolder, as in
    // "keys/private.pem".
    std::string Path(const char* name) const { return (dir.Path() / name).string(); }

    test::TempDir dir;
};

TEST_F(ZephctlKeysTest, KeygenWritesAPairAndKeepsThePrivateHalfPrivate) {
    // keygen --out writes private.pem and public.pem into the named folder. Single quotes keep a
    // temporary path with spaces as one argument.
    const ToolRun run = Zephctl("keygen --out '" + Path("keys") + "'");
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const auto privateKey = RsaKey::FromPemFile(Path("keys/private.pem"));
    const auto publicKey = RsaKey::FromPemFile(Path("keys/public.pem"));
    ASSERT_TRUE(privateKey && publicKey);
    EXPECT_TRUE(privateKey->HasPrivate());
    EXPECT_FALSE(publicKey->HasPrivate());
    // Without --bits, keygen makes a 1024-bit key.
    EXPECT_EQ(privateKey->Bits(), 1024);
    // Both files describe the same key pair.
    EXPECT_EQ(privateKey->PublicPem(), publicKey->PublicPem());
    // Only the owner may touch the private half: the group and others bits, masked together, must
    // all be clear.
    const auto perms = std::filesystem::status(Path("keys/private.pem")).permissions();
    EXPECT_EQ(perms & (std::filesystem::perms::group_all | std::filesystem::perms::others_all),
              std::filesystem::perms::none);

    // An existing pair is never replaced by accident.
    const ToolRun again = Zephctl("keygen --out '" + Path("keys") + "'");
    // A second keygen into the same folder fails with exit code 1 and says the pair already
    // exists, leaving the old private key unchanged.
    EXPECT_EQ(again.exitCode, 1);
    EXPECT_NE(again.err.find("already exist"), std::string::npos) << again.err;
    EXPECT_EQ(RsaKey::FromPemFile(Path("keys/private.pem"))->PrivatePem(),
              privateKey->PrivatePem());
    // --force overrides that refusal, and a newly generated key replaces the old one.
    EXPECT_EQ(Zephctl("keygen --out '" + Path("keys") + "' --force").exitCode, 0);
    EXPECT_NE(RsaKey::FromPemFile(Path("keys/private.pem"))->PrivatePem(),
              privateKey->PrivatePem());
}

TEST_F(ZephctlKeysTest, EncodeAndDecodeRoundTripThroughFilesAndPipes) {
    ASSERT_EQ(Zephctl("keygen --out '" + Path("keys") + "'").exitCode, 0);
    // The document starts with a root element holding check and install.
    std::string document =
        "<root><check/><install><company id=\"1\" version=\"1\"/></install></root>\n";
    // Twenty non-ASCII padding lines make the text longer than one RSA block, so the multi-block
    // path and UTF-8 bytes are both exercised.
    for (int i = 0; i < 20; ++i) {
        document += "<!-- 泽斐 padding so that the text spans several blocks -->\n";
    }
    dir.Write("doc.xml", document);

    // Reads the document from a named file and writes the body to --out.
    const ToolRun encoded = Zephctl("encode --key '" + Path("keys/private.pem") + "' '" +
                                    Path("doc.xml") + "' --out '" + Path("doc.dat") + "'");
    ASSERT_EQ(encoded.exitCode, 0) << encoded.err;
    const std::string body = test::ReadFile(Path("doc.dat"));
    // The body must be one unbroken Base64 line.
    EXPECT_EQ(body.find_first_of("\r\n"), std::string::npos);
    // The decoded body is whole blocks of 128 bytes, which is the modulus size of a 1024-bit key.
    EXPECT_EQ(Base64Decode(body).size() % 128, 0u);
    // Decoding in-process with only the public key gives back the exact original bytes.
    EXPECT_EQ(DecodeConfigBody(body, *RsaKey::FromPemFile(Path("keys/public.pem"))), document);

    // decode with no file argument reads the body from standard input and prints the document to
    // standard output.
    const ToolRun decoded = Zephctl("decode --key '" + Path("keys/public.pem") + "'", body);
    ASSERT_EQ(decoded.exitCode, 0) << decoded.err;
    EXPECT_EQ(decoded.out, document);

    // Standard input to standard output works for encode too.
    const ToolRun piped = Zephctl("encode --key '" + Path("keys/private.pem") + "' -", document);
    ASSERT_EQ(piped.exitCode, 0) << piped.err;
    // decode also accepts the private key file, which carries the public half.
    EXPECT_EQ(Zephctl("decode --key '" + Path("keys/private.pem") + "'", piped.out).out, document);
}

// An operator writes the document in UTF-8; with --code-page the installer
// on a machine of that code page reads the folder in a package path and in
// a leaf as written, and the softname and title as written.
TEST_F(ZephctlKeysTest, EncodeWithACodePageGivesTheInstallerItsTexts) {
    ASSERT_EQ(Zephctl("keygen --out '" + Path("keys") + "'").exitCode, 0);
    const std::string document =
        "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<root>\n"
        "<check><item id=\"1\" name=\"有目录\" value=\"1\"><leaf id=\"1\" mode=\"fullpathfile\" "
        "path=\"C:\\泽斐安装\" name=\"a.txt\"/></item></check>\n"
        "<install><company id=\"1\" version=\"1\"><tryno id=\"7\" version=\"1\" Interval=\"0\" "
        "softname=\"塔威泽斐\">\n"
        "<dlfile url=\"http://h/a.exe\" md5=\"00\" moduletype=\"exe\" "
        "path=\"%TEMP%\\泽斐安装\\a.exe\" param=\"-folder:泽斐安装 &amp; more\" "
        "downloadtype=\"1\" title=\"组件\"/>\n"
        "</tryno></company></install>\n</root>\n";
    // --code-page 936 turns the UTF-8 document into that code page's bytes before signing.
    const ToolRun encoded =
        Zephctl("encode --code-page 936 --key '" + Path("keys/private.pem") + "'", document);
    ASSERT_EQ(encoded.exitCode, 0) << encoded.err;
    const std::string text =
        DecodeConfigBody(encoded.out, *RsaKey::FromPemFile(Path("keys/public.pem")));

    // The fixture makes the test machine use code page 936 while it is in scope, so the config
    // reader interprets the bytes the way such an installer would.
    test::ProfileFixture profile;  // code page 936
    KInstallConfigMgr config;
    ASSERT_EQ(config.ParseInstallConfig(text), ConfigResult::Ok) << text;
    const KTrynoNode* tryno = config.FindTryno(7);
    ASSERT_NE(tryno, nullptr);
    EXPECT_EQ(ConfigTextToWide(tryno->softname, ConfigText::Display), u"塔威泽斐");
    const KDlFileNode* file = tryno->GetDlFile(0);
    ASSERT_NE(file, nullptr);
    // Paths and parameters are read as Machine text, while softname and title are read as Display
    // text.
    EXPECT_EQ(ConfigTextToWide(file->path, ConfigText::Machine), u"%TEMP%\\泽斐安装\\a.exe");
    // The XML entity &amp; is unescaped to a plain & by parsing.
    EXPECT_EQ(ConfigTextToWide(file->param, ConfigText::Machine), u"-folder:泽斐安装 & more");
    EXPECT_EQ(ConfigTextToWide(file->title, ConfigText::Display), u"组件");
    // The raw decoded bytes hold the check leaf's path in GBK. This shows the conversion reached
    // parts that ParseInstallConfig does not expose as fields.
    EXPECT_NE(text.find(Utf16ToCodePage(u"path=\"C:\\泽斐安装\"", kCodePageGbk)), std::string::npos)
        << text;

    // Without the option the bytes are signed as they are.
    const ToolRun plain = Zephctl("encode --key '" + Path("keys/private.pem") + "'", document);
    ASSERT_EQ(plain.exitCode, 0) << plain.err;
    EXPECT_EQ(DecodeConfigBody(plain.out, *RsaKey::FromPemFile(Path("keys/public.pem"))), document);
}

TEST_F(ZephctlKeysTest, DecodeNamesWhyTheInstallerWouldRefuseABody) {
    ASSERT_EQ(Zephctl("keygen --out '" + Path("keys") + "'").exitCode, 0);
    ASSERT_EQ(Zephctl("keygen --out '" + Path("other") + "'").exitCode, 0);
    const std::string key = " --key '" + Path("keys/public.pem") + "'";
    // Two bodies of the same 300 bytes, one signed with each key, so the only difference between
    // them is the key.
    const std::string body =
        Zephctl("encode --key '" + Path("keys/private.pem") + "'", std::string(300, 'x')).out;
    const std::string otherBody =
        Zephctl("encode --key '" + Path("other/private.pem") + "'", std::string(300, 'x')).out;
    struct Case {
        const char* what;
        std::string input;
        const char* reason;
    };
    // Each case fails a different check. A trailing newline is refused. Raw XML is not Base64. 100
    // decoded bytes are not a multiple of 128. A body signed with the other key fails at its first
    // block.
    const Case cases[] = {
        {"line break", body + "\n", "line break"},
        {"plain text", "<root/>", "not Base64"},
        {"length", Base64Encode(std::string(100, 'x')), "not a multiple of 128"},
        {"another key", otherBody, "block 1 does not open"},
    };
    for (const auto& c : cases) {
        const ToolRun run = Zephctl("decode" + key, c.input);
        // A refused body prints nothing on standard output. The reason goes to standard error with
        // exit code 1.
        EXPECT_EQ(run.exitCode, 1) << c.what;
        EXPECT_EQ(run.out, "") << c.what;
        EXPECT_NE(run.err.find(c.reason), std::string::npos) << c.what << ": " << run.err;
    }
}

TEST_F(ZephctlKeysTest, RefusesWhatCannotWork) {
    ASSERT_EQ(Zephctl("keygen --out '" + Path("keys") + "'").exitCode, 0);
    struct Case {
        std::string arguments;
        std::string input;
        const char* reason;
    };
    // Bad options, keys and inputs for all three commands. decode rejects --code-page as an
    // unknown option. Text that code page 936 cannot represent, bytes that are not UTF-8, and
    // unclosed XML are refused only when converting. --code-page and --bits must be whole numbers,
    // without trailing letters or leading spaces.
    const Case cases[] = {
        {"encode", "x", "missing --key"},
        {"encode --key '" + Path("keys/public.pem") + "'", "x", "public key"},
        {"encode --key '" + Path("nothing.pem") + "'", "x", "no RSA key"},
        {"encode --key '" + Path("keys/private.pem") + "'", "", "empty"},
        {"encode --key '" + Path("keys/private.pem") + "'", std::string("a\0b", 3), "NUL"},
        {"encode --key '" + Path("keys/private.pem") + "' --bogus", "x", "unknown option"},
        {"encode --key '" + Path("keys/private.pem") + "' a b", "x", "unexpected argument"},
        {"encode --code-page 936 --key '" + Path("keys/private.pem") + "'",
         "<root><run><item path=\"C:\\สมชาย\\a.exe\"/></run></root>", "cannot carry"},
        {"encode --code-page 936 --key '" + Path("keys/private.pem") + "'", "<root>\xB0\xB2</root>",
         "not UTF-8"},
        {"encode --code-page 936 --key '" + Path("keys/private.pem") + "'", "<root>", "not XML"},
        {"encode --code-page x --key '" + Path("keys/private.pem") + "'", "<root/>", "--code-page"},
        // A typo once converted as Latin-1 without a word.
        {"encode --code-page 93600 --key '" + Path("keys/private.pem") + "'", "<root/>",
         "does not know that code page"},
        {"decode --code-page 936 --key '" + Path("keys/public.pem") + "'", "x", "unknown option"},
        {"decode --key '" + Path("keys/public.pem") + "' '" + Path("missing.dat") + "'", "",
         "cannot read"},
        {"keygen", "", "--out"},
        {"keygen --out '" + Path("k2") + "' --bits 12", "", "--bits"},
        // A number is the whole text, not its leading digits.
        {"keygen --out '" + Path("k3") + "' --bits 1024abc", "", "--bits"},
        {"keygen --out '" + Path("k4") + "' --bits ' 1024'", "", "--bits"},
    };
    // Each case must exit with 1 and name its reason on standard error.
    for (const auto& c : cases) {
        const ToolRun run = Zephctl(c.arguments, c.input);
        EXPECT_EQ(run.exitCode, 1) << c.arguments;
        EXPECT_NE(run.err.find(c.reason), std::string::npos) << c.arguments << ": " << run.err;
    }
    // --help on each command succeeds and prints that command's usage line to standard output.
    for (const char* command : {"keygen", "encode", "decode"}) {
        const ToolRun help = Zephctl(std::string(command) + " --help");
        EXPECT_EQ(help.exitCode, 0) << command;
        EXPECT_NE(help.out.find(std::string("usage: zephctl ") + command), std::string::npos)
            << command;
    }
}

}  // namespace
}  // namespace zeph
