/*
 * Tests that a table of server entries, once installed with SetEndpoints, yields each server URL
 * by putting the entry's host in front of a fixed path, that an entry with its own scheme keeps it
 * while a bare host gets plain http, and that an ini file changes only the entries its [endpoints]
 * section names. Keys match without regard to case, spaces around '=' are trimmed, unknown keys
 * raise a warning, and other sections are skipped. The last test names the file through the
 * ZEPH_ENDPOINTS variable and falls back to the built-in table when that file is missing.
 */
#include "net/endpoints.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include "base/strings.h"
#include "tests/support/temp_dir.h"

namespace zeph::net {
namespace {

// Each entry gets a different host, so a URL built on the wrong entry fails its comparison. The
// ports and bare addresses show that an entry is copied into the URL unchanged.
Endpoints Sample() {
    Endpoints e;
    e.config = u"conf.test:8080";
    e.pictures = u"pic.test";
    e.catalogue = u"soft.test";
    e.update = u"up.test";
    e.city1 = u"city.test";
    e.city2 = u"10.1.1.1:81";
    e.city3 = u"10.1.1.2:82";
    e.cityid = u"cityid.test";
    e.telemetry = u"stat.test:9000";
    e.probe = u"probe.test";
    e.website = u"https://www.example.test";
    return e;
}

TEST(Endpoints, UrlsAreFormedOnTheirHosts) {
    // The URL functions take no table argument, so they read the one installed here; each test
    // that builds URLs installs its table first.
    SetEndpoints(Sample());
    // The ConfigDocumentUrl rows show that a third argument of 0 adds no suffix while 3 adds "_3",
    // and that the last argument is printed as a signed number, -5 included.
    const struct {
        std::u16string url;
        std::u16string_view expected;
    } cases[] = {
        {ConfigDocumentUrl(222, 716, 0, 1700000000),
         u"http://conf.test:8080/seminstall/222/716.xml?time=1700000000"},
        {ConfigDocumentUrl(222, 716, 3, -5),
         u"http://conf.test:8080/seminstall/222/716_3.xml?time=-5"},
        {PartnerOfferUrl(), u"http://conf.test:8080/aldconfig/qqpcmgr.dat"},
        {AreaListUrl(), u"http://conf.test:8080/aldconfig/area.dat"},
        {PopupPictureUrl(), u"http://conf.test:8080/aldconfig/resource.png"},
        {SoftDetailUrl(u"123"), u"http://soft.test/softmgr_v2/softdetail/123.json?ver=1"},
        {UpdateDocumentUrl(), u"http://up.test/defend/o1/jcqgx.ini"},
        {ScreenPictureUrl(ScreenPicture::Main, 716), u"http://pic.test/sem/installer/716.png"},
        {ScreenPictureUrl(ScreenPicture::Partner, 716),
         u"http://pic.test/sem/installer/ald_716.png"},
        {ScreenPictureUrl(ScreenPicture::PartnerOtherArea, 716),
         u"http://pic.test/sem/installer/ald2_716.png"},
        {CityInfoUrls()[0], u"http://city.test/cityinfo"},
        {CityInfoUrls()[2], u"http://10.1.1.2:82/cityinfo"},
        {CityIdUrl(), u"http://cityid.test/ip/cityid"},
        {TelemetryUrl(), u"http://stat.test:9000/c/"},
        {ProbeHost(), u"probe.test"},
        {WebsitePageUrl(u"/privacy/zephPrivacy.html"),
         u"https://www.example.test/privacy/zephPrivacy.html"},
    };
    for (const auto& c : cases) {
        // Both sides are compared as UTF-8 so a failure prints readable text.
        EXPECT_EQ(U8(c.url), U8(c.expected));
    }
}

TEST(Endpoints, AnEntryThatNamesItsSchemeKeepsIt) {
    Endpoints e = Sample();
    e.update = u"https://up.test:8443";
    e.catalogue = u"HTTPS://soft.test/";
    e.config = u"http://conf.test";
    SetEndpoints(e);
    EXPECT_EQ(U8(UpdateDocumentUrl()), "https://up.test:8443/defend/o1/jcqgx.ini");
    EXPECT_EQ(U8(SoftDetailUrl(u"7")), "HTTPS://soft.test/softmgr_v2/softdetail/7.json?ver=1");
    EXPECT_EQ(U8(PartnerOfferUrl()), "http://conf.test/aldconfig/qqpcmgr.dat");
    EXPECT_EQ(U8(TelemetryUrl()), "http://stat.test:9000/c/");  // a bare host stays plain HTTP
}

TEST(Endpoints, FileReplacesTheEntriesItNames) {
    test::TempDir dir;
    // The file mixes a ';' comment line, a key in another case with spaces around '=', an empty
    // value, an unknown key and a second section, so each parsing rule is exercised.
    const auto file = dir.Write("endpoints.ini",
                                "; local servers\n"
                                "[endpoints]\n"
                                "Config = 127.0.0.1:8123\n"
                                "telemetry=127.0.0.1:8124\n"
                                "city2=\n"
                                "cdn=somewhere\n"
                                "[other]\n"
                                "pictures=ignored\n");
    Endpoints e = BuiltInEndpoints();
    // A copy of the built-in table shows that entries the file does not name stay as they were.
    const Endpoints builtIn = e;
    std::string error;
    std::vector<std::string> warnings;
    ASSERT_TRUE(ApplyEndpointsFile(file.string(), e, error, warnings)) << error;
    EXPECT_EQ(e.config, u"127.0.0.1:8123");
    EXPECT_EQ(e.telemetry, u"127.0.0.1:8124");
    EXPECT_EQ(e.city2, u"");  // explicitly no server
    EXPECT_EQ(e.pictures, builtIn.pictures);
    EXPECT_EQ(e.catalogue, builtIn.catalogue);
    // There is one warning because "cdn" is unknown in [endpoints], while "pictures" under [other]
    // is skipped without a warning.
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_NE(warnings[0].find("\"cdn\""), std::string::npos) << warnings[0];
}

TEST(Endpoints, EnvironmentNamesTheFile) {
    test::TempDir dir;
    const auto file = dir.Write("e.ini", "[endpoints]\nupdate=127.0.0.1:9\n");
    std::vector<std::string> messages;

    ::setenv("ZEPH_ENDPOINTS", file.c_str(), 1);
    EXPECT_EQ(EndpointsFromEnvironment(messages).update, u"127.0.0.1:9");
    // A file that reads cleanly adds no message.
    EXPECT_TRUE(messages.empty());

    ::setenv("ZEPH_ENDPOINTS", (dir.Str() + "/missing.ini").c_str(), 1);
    // The same vector is reused, so a size of 1 afterwards shows that this second call alone added
    // the message.
    const Endpoints fallback = EndpointsFromEnvironment(messages);
    EXPECT_EQ(fallback.update, BuiltInEndpoints().update);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_NE(messages[0].find("missing.ini"), std::string::npos) << messages[0];

    ::unsetenv("ZEPH_ENDPOINTS");
}

}  // namespace
}  // namespace zeph::net
