// The sample channel as the installer's own code reads it from the channel
// server: the configuration and its packages, the partner offer, the
// catalogue entry, the update document, pictures, the area list, the city
// services and the pages of the endpoint links. Every MD5 a document names
// must match the file the server hands out.
#include <gtest/gtest.h>
#include <json/json.h>
#include <spawn.h>
#include <sys/wait.h>

#include <memory>

#include "base/ascii.h"
#include "base/ini.h"
#include "base/md5.h"
#include "base/strings.h"
#include "net/endpoints.h"
#include "net/http_request.h"
#include "net/soft_detail.h"
#include "rules/city.h"
#include "rules/install_config.h"
#include "rules/partner_offer.h"
#include "rules/signed_document.h"
#include "tests/server/server_test_util.h"
#include "tests/support/temp_dir.h"
#include "tools/server/endpoints_ini.h"

extern char** environ;

namespace zeph::server {
namespace {

namespace fs = std::filesystem;

// Serves the repository's sample channel folder, signed with the sample private key, and points
// the installer's endpoint table at that server so the installer's URL helpers reach it.
class SampleChannelTest : public ::testing::Test {
  protected:
    void SetUp() override {
        const auto sampleKey = RsaKey::FromPemFile(test::SampleKeyPath(false));
        ASSERT_TRUE(sampleKey);
        // If the build's document key is not the sample public key, documents signed with the
        // sample private key could not be opened, so the tests skip rather than fail.
        if (ConfigPublicKey().PublicPem() != sampleKey->PublicPem()) {
            GTEST_SKIP() << "this build opens documents with another key than the sample one";
        }
        // Set after TestServer's constructor filled its defaults, replacing its empty channel
        // folder with the sample one.
        m_server.Options().root = (test::RepoRoot() / "resources" / "sample-channel").string();
        m_server.Options().keyPath = test::SampleKeyPath(true);
        ASSERT_TRUE(m_server.Start());
        // The installer's endpoint table, exactly as zephctl endpoints writes it.
        const auto ini = m_dir.Write("endpoints.ini", EndpointsIni(HostPort()));
        // The endpoints file is applied over the built-in table and the result installed for the
        // net helpers the tests call; warnings are gathered but not checked.
        net::Endpoints endpoints = net::BuiltInEndpoints();
        std::string error;
        std::vector<std::string> warnings;
        ASSERT_TRUE(net::ApplyEndpointsFile(ini.string(), endpoints, error, warnings)) << error;
        net::SetEndpoints(endpoints);
    }

    // Valid only after Start, since the server was configured with port 0 and learns its real port
    // on starting.
    std::string HostPort() const { return "127.0.0.1:" + std::to_string(m_server.Port()); }

    // GET through the installer's small-request helper.
    std::string Get(const std::u16string& url) {
        std::string body;
        // A nonzero result fails the test, but the body is still returned to the caller.
        EXPECT_EQ(net::HttpGet(url, body), 0) << U8(url);
        return body;
    }

    // Checks that a URL points at this server, then downloads it and compares the lowercase hex
    // MD5 of its bytes with the expected one, ignoring case.
    void ExpectMd5(const std::u16string& url, std::string_view md5) {
        EXPECT_TRUE(url.starts_with(U16("http://" + HostPort() + "/"))) << U8(url);
        const std::string bytes = Get(url);
        EXPECT_FALSE(bytes.empty()) << U8(url);
        EXPECT_TRUE(AsciiEqualsIgnoreCase(ToHex(Md5(bytes), HexCase::Lower), md5)) << U8(url);
    }

    zeph::test::TempDir m_dir;
    // Declared after m_dir so the folder exists when the server is built and is destroyed only
    // after the server, members going in reverse order.
    test::TestServer m_server{m_dir};
};

TEST_F(SampleChannelTest, ConfigurationLoadsAndItsPackagesMatchTheirMd5) {
    KInstallConfigMgr config;
    // Loads the configuration for 222/716 from the server; the tryno found by 716 must be valid
    // and carry two packages, each checked against the served bytes.
    ASSERT_EQ(config.LoadInstallConfig(222, 716), ConfigResult::Ok);
    const KTrynoNode* tryno = config.FindTryno(716);
    ASSERT_NE(tryno, nullptr);
    EXPECT_TRUE(tryno->IsValid());
    ASSERT_EQ(tryno->GetDlFileCount(), 2);
    for (int32_t i = 0; i < tryno->GetDlFileCount(); ++i) {
        const KDlFileNode* file = tryno->GetDlFile(i);
        ASSERT_NE(file, nullptr);
        ExpectMd5(U16(file->url), file->md5);
    }
    EXPECT_EQ(config.GetRunItems().size(), 2u);
    // The first run item's parameter must hold the quoted %TEMP%\ZephSetup path with the variable
    // left as written.
    EXPECT_NE(config.GetRunItems()[0]->param.find("\"%TEMP%\\ZephSetup\""), std::string::npos);
}

TEST_F(SampleChannelTest, PartnerOfferCatalogueEntryAndUpdateDocument) {
    // The offer body is decoded before parsing; exactly one offer is expected, and the one keyed
    // 222_716 must name a served file whose MD5 matches.
    const std::string offers = DecodeConfigBody(Get(net::PartnerOfferUrl()));
    KPartnerOfferList list;
    ASSERT_EQ(list.ParsePartnerOfferList(offers), 1) << offers;
    std::u16string url, md5;
    int32_t condition = 0;
    ASSERT_TRUE(list.FindPartnerOffer("222_716", url, md5, condition));
    ExpectMd5(url, U8(md5));

    std::u16string json;
    ASSERT_TRUE(net::FetchSoftDetail(u"1001", json));
    net::SoftDetail detail;
    ASSERT_TRUE(net::ParseSoftDetail(detail, json)) << U8(json);
    EXPECT_EQ(detail.fileName, u"zephsetup_core.exe");
    ExpectMd5(detail.downurl, U8(detail.filemd5));
    EXPECT_TRUE(Get(detail.logo).starts_with("\x89PNG"));

    // The UiExe section of the update document must give a matching URL and MD5 and a non-empty
    // dir; the probability default of -1 makes a missing key fail the check for 0.
    const IniDocument update = IniDocument::ParseBytes(Get(net::UpdateDocumentUrl()), 936);
    ExpectMd5(update.GetString(u"UiExe", u"url", u"", 1024),
              U8(update.GetString(u"UiExe", u"md5", u"", 260)));
    EXPECT_FALSE(update.GetString(u"UiExe", u"dir", u"", 260).empty());
    EXPECT_EQ(update.GetInt(u"UiExe", u"probability", -1), 0);
}

TEST_F(SampleChannelTest, PicturesAreaListCityAndPages) {
    for (const std::u16string& url :
         {net::ScreenPictureUrl(net::ScreenPicture::Main, 716),
          net::ScreenPictureUrl(net::ScreenPicture::Partner, 716),
          net::ScreenPictureUrl(net::ScreenPicture::PartnerOtherArea, 716),
          net::PopupPictureUrl()}) {
        // Each picture must begin with the eight-byte PNG signature.
        EXPECT_TRUE(Get(url).starts_with("\x89PNG\r\n\x1a\n")) << U8(url);
    }

    const std::string area = Get(net::AreaListUrl());
    Json::Value value;
    std::string errors;
    std::unique_ptr<Json::CharReader> reader(Json::CharReaderBuilder().newCharReader());
    // The area list must be JSON with an integer popstyle and a string area.
    ASSERT_TRUE(reader->parse(area.data(), area.data() + area.size(), &value, &errors)) << area;
    EXPECT_TRUE(value["popstyle"].isInt());
    EXPECT_TRUE(value["area"].isString());

    // The city record cache is reset first so the record is read from this test's server.
    ResetCityRecordCache();
    std::u16string record;
    ASSERT_TRUE(CityRecord(record));
    EXPECT_NE(record.find(u"\"cityid\":\"310100\""), std::u16string::npos) << U8(record);
    EXPECT_NE(record.find(u"上海"), std::u16string::npos) << U8(record);
    std::u16string cityId;
    // The return value is not checked; only the id left in cityId is compared with the record's
    // 310100.
    LookupCityId(cityId);
    EXPECT_EQ(cityId, u"310100");

    const net::Endpoints& endpoints = net::GetEndpoints();
    // The privacy page and three pages from the endpoint table installed in SetUp must each
    // contain an HTML tag.
    for (const std::u16string& page :
         {net::WebsitePageUrl(u"/privacy/zephPrivacy.html"), endpoints.download_site,
          endpoints.chat, endpoints.vip_chat}) {
        EXPECT_NE(Get(page).find("<html"), std::string::npos) << U8(page);
    }
}

// Runs each sample package with a minimal environment whose log variable tells it where to write;
// the log must show the program path and each argument in brackets, proving an argument with a
// space arrives as one.
TEST(SampleChannelPackage, RecordsItsCommandLineAndExitsZero) {
    zeph::test::TempDir dir;
    for (const char* name : {"ZephSetup_core.exe", "ZephSetup_guard.exe"}) {
        const fs::path package =
            test::RepoRoot() / "resources" / "sample-channel" / "sem" / "installer" / name;
        const fs::path log = dir.Path() / (std::string(name) + ".log");
        std::string program = package.string();
        std::string a = "&-rs:5 tod1=716 tod2=1", b = "two words";
        // argv points into the strings above, which outlive the spawn; posix_spawn takes non-const
        // char pointers, hence data().
        char* argv[] = {program.data(), a.data(), b.data(), nullptr};
        std::vector<std::string> env = {"ZEPH_DEMO_PACKAGE_LOG=" + log.string(),
                                        "PATH=/usr/bin:/bin"};
        std::vector<char*> envp;
        for (auto& e : env) {
            envp.push_back(e.data());
        }
        envp.push_back(nullptr);
        pid_t pid = -1;
        // No file actions or attributes, and argv[0] is used as the path, so no PATH search takes
        // place.
        ASSERT_EQ(posix_spawn(&pid, argv[0], nullptr, nullptr, argv, envp.data()), 0) << name;
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << name;
        EXPECT_EQ(zeph::test::ReadFile(log),
                  package.string() + " [&-rs:5 tod1=716 tod2=1] [two words]\n");
    }
}

}  // namespace
}  // namespace zeph::server
