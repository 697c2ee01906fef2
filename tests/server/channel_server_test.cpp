// The channel server over HTTP on 127.0.0.1: files, signed documents, city
// services, errors and fault rules.
#include "tools/server/channel_server.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>

#include "base/md5.h"
#include "base/strings.h"
#include "rules/city_protocol.h"
#include "rules/signed_document.h"
#include "tests/server/server_test_util.h"
#include "tests/support/temp_dir.h"

namespace zeph::server {
namespace {

using test::BodyOf;
using test::HeadOf;
using test::RawExchange;
using test::RawRequest;

// The {server} placeholder must be replaced by the server's own base address before the document
// is signed.
const char kConfigXml[] =
    "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
    "<root><check/><install><company id=\"222\" version=\"1\">"
    "<tryno id=\"716\" version=\"1\" softname=\"塔威泽斐\">"
    "<dlfile url=\"{server}/sem/installer/pkg.exe\" md5=\"0\" moduletype=\"exe\" "
    "path=\"%TEMP%\\pkg.exe\" downloadtype=\"1\"/></tryno></company></install></root>\n";

// Offer list that the server wraps as a signed config body. Its {server} url is replaced like the
// other plain documents.
const char kOfferXml[] =
    "<root><item><tryno id=\"222_716\" url=\"{server}/sem/installer/pkg.exe\" md5=\"0\"/></item>"
    "<condition><leaf id=\"1\" s360=\"1\"/></condition></root>";

// Each test gets a fresh temporary folder whose "channel" subfolder is served. secret.txt sits one
// level above, so path escapes can be caught, and the signing key starts out as the private sample
// key.
class ChannelServerTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // 3 MiB plus 17 bytes, which is 3145745 bytes, so range ends such as the 745 bytes after
        // offset 3145000 fall off any round boundary.
        m_package = test::PseudoRandomBytes(3 * 1024 * 1024 + 17, 7);
        Write("seminstall/222/716.xml", kConfigXml);
        Write("aldconfig/qqpcmgr.dat", kOfferXml);
        Write("aldconfig/area.dat", "{\"popstyle\":1,\"area\":\"北京,上海\"}");
        // The length 18 is given because the bytes include NULs, and a plain C string would stop
        // at the first one.
        Write("aldconfig/resource.png", std::string("\x89PNG\r\n\x1a\n\0\0{server}", 18));
        Write("sem/installer/pkg.exe", m_package);
        Write("softmgr_v2/softdetail/1001.json",
              "{\"downurl\":\"{server}/sem/installer/pkg.exe\",\"softname\":\"x\"}");
        Write("defend/o1/jcqgx.ini", "[UiExe]\r\nurl={server}/sem/installer/pkg.exe\r\n");
        // City table: both the [cityinfo] and [cityid] sections give one answer for every client
        // via the '*' key. The private folder itself must never be served.
        Write("private/city.ini", "[cityinfo]\n*={\"cityid\":\"310100\"}\n[cityid]\n*=310100\n");
        Write(".hidden", "hidden");
        m_dir.Write("secret.txt", "outside the channel");
        m_server.Options().keyPath = test::SampleKeyPath(true);
    }

    // All served files go under "channel/", the folder the server treats as its root.
    void Write(const std::string& relative, std::string_view bytes) {
        m_dir.Write("channel/" + relative, bytes);
    }

    // Sets the fault rule file on the options. Every test calls this before Start.
    void WriteFaults(std::string_view rules) {
        m_server.Options().faultsPath = m_dir.Write("faults.txt", rules).string();
    }

    // A new client for each call site, with a 10 second read timeout so a stuck server fails the
    // test instead of hanging it.
    httplib::Client Client() {
        httplib::Client client("127.0.0.1", m_server.Port());
        client.set_read_timeout(10, 0);
        return client;
    }

    std::string Base() const { return "http://127.0.0.1:" + std::to_string(m_server.Port()); }

    zeph::test::TempDir m_dir;
    test::TestServer m_server{m_dir};
    std::string m_package;
};

// On a load failure this records a test failure and returns a default key, so later decoding fails
// instead of dereferencing an empty optional.
RsaKey PublicKey() {
    auto key = RsaKey::FromPemFile(test::SampleKeyPath(false));
    EXPECT_TRUE(key);
    return key.value_or(RsaKey());
}

TEST_F(ChannelServerTest, SignsPlainDocumentsWithThePlaceholderReplaced) {
    // An already encoded document goes out exactly as stored.
    const auto encoded = EncodeSignedDocument("<root>already signed</root>",
                                              *RsaKey::FromPemFile(test::SampleKeyPath(true)));
    ASSERT_TRUE(encoded);
    Write("seminstall/222/716_3.xml", *encoded);
    ASSERT_TRUE(m_server.Start());
    auto client = Client();

    // The time query parameter must not stop the document from being found. A signed config must
    // also carry Cache-Control: no-store.
    auto config = client.Get("/seminstall/222/716.xml?time=1700000000");
    ASSERT_TRUE(config);
    EXPECT_EQ(config->status, 200);
    EXPECT_EQ(config->get_header_value("Cache-Control"), "no-store");
    const DecodedDocument decoded = DecodeSignedDocument(config->body, PublicKey());
    EXPECT_EQ(decoded.status, DecodeStatus::Ok);
    std::string expected = kConfigXml;
    // 8 is the length of "{server}", so only the first placeholder is replaced.
    expected.replace(expected.find("{server}"), 8, Base());
    EXPECT_EQ(decoded.text, expected);
    EXPECT_GT(config->body.size(), 2u * 172) << "the document spans several blocks";

    // The _3 document was stored already encoded, so it must go out byte for byte with no second
    // signing.
    auto scene = client.Get("/seminstall/222/716_3.xml?time=1");
    ASSERT_TRUE(scene);
    EXPECT_EQ(scene->body, *encoded);

    auto offers = client.Get("/aldconfig/qqpcmgr.dat");
    ASSERT_TRUE(offers);
    EXPECT_NE(DecodeConfigBody(offers->body, PublicKey()).find("url=\"" + Base() + "/sem/"),
              std::string::npos);

    auto missing = client.Get("/seminstall/222/999.xml?time=1");
    ASSERT_TRUE(missing);
    EXPECT_EQ(missing->status, 404);
}

// With no key the server cannot sign plain documents: it answers 500 and logs a note pointing at
// --key.
TEST_F(ChannelServerTest, WithoutAKeyPlainDocumentsAreRefused) {
    m_server.Options().keyPath.clear();
    ASSERT_TRUE(m_server.Start());
    auto res = Client().Get("/seminstall/222/716.xml?time=1");
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 500);
    EXPECT_EQ(res->body, "this document needs the server's signing key\n");
    const auto log = m_server.WaitForLogLines(1);
    ASSERT_EQ(log.size(), 1u);
    EXPECT_NE(log[0].find("note=\"no signing key (--key)"), std::string::npos) << log[0];
}

// Content-Type follows the extension. Text formats have {server} replaced, while the PNG keeps its
// placeholder bytes untouched.
TEST_F(ChannelServerTest, ServesDocumentsAndPicturesOfEveryPath) {
    ASSERT_TRUE(m_server.Start());
    auto client = Client();
    struct Case {
        const char* target;
        std::string body;
        const char* type;
    } cases[] = {
        {"/aldconfig/area.dat", "{\"popstyle\":1,\"area\":\"北京,上海\"}",
         "application/octet-stream"},
        // Pictures go out byte for byte, placeholder text included.
        {"/aldconfig/resource.png", std::string("\x89PNG\r\n\x1a\n\0\0{server}", 18), "image/png"},
        {"/softmgr_v2/softdetail/1001.json?ver=1",
         "{\"downurl\":\"" + Base() + "/sem/installer/pkg.exe\",\"softname\":\"x\"}",
         "application/json"},
        {"/defend/o1/jcqgx.ini", "[UiExe]\r\nurl=" + Base() + "/sem/installer/pkg.exe\r\n",
         "text/plain; charset=utf-8"},
    };
    for (const auto& c : cases) {
        auto res = client.Get(c.target);
        ASSERT_TRUE(res) << c.target;
        EXPECT_EQ(res->status, 200) << c.target;
        EXPECT_EQ(res->body, c.body) << c.target;
        EXPECT_EQ(res->get_header_value("Content-Type"), c.type) << c.target;
    }
}

TEST_F(ChannelServerTest, PackagesAnswerHeadAndRanges) {
    ASSERT_TRUE(m_server.Start());
    auto client = Client();
    const std::string size = std::to_string(m_package.size());

    // HEAD reports the full size and Accept-Ranges with an empty body, so clients can plan resumed
    // downloads.
    auto head = client.Head("/sem/installer/pkg.exe");
    ASSERT_TRUE(head);
    EXPECT_EQ(head->status, 200);
    EXPECT_EQ(head->get_header_value("Content-Length"), size);
    EXPECT_EQ(head->get_header_value("Accept-Ranges"), "bytes");
    EXPECT_TRUE(head->body.empty());

    auto whole = client.Get("/sem/installer/pkg.exe");
    ASSERT_TRUE(whole);
    EXPECT_EQ(whole->status, 200);
    EXPECT_EQ(Md5(whole->body), Md5(m_package));

    struct Case {
        const char* range;
        int status;
        size_t first;
        size_t length;
        std::string contentRange;
    } cases[] = {
        {"bytes=1000-70999", 206, 1000, 70000, "bytes 1000-70999/" + size},
        {"bytes=3145000-", 206, 3145000, m_package.size() - 3145000,
         "bytes 3145000-" + std::to_string(m_package.size() - 1) + "/" + size},
        {"bytes=-5", 206, m_package.size() - 5, 5,
         "bytes " + std::to_string(m_package.size() - 5) + "-" +
             std::to_string(m_package.size() - 1) + "/" + size},
        {"bytes=0-1,5-6", 200, 0, m_package.size(), ""},
    };
    for (const auto& c : cases) {
        auto res = client.Get("/sem/installer/pkg.exe", {{"Range", c.range}});
        ASSERT_TRUE(res) << c.range;
        EXPECT_EQ(res->status, c.status) << c.range;
        EXPECT_EQ(res->get_header_value("Content-Range"), c.contentRange) << c.range;
        EXPECT_TRUE(res->body == m_package.substr(c.first, c.length)) << c.range;
    }
    auto beyond = client.Get("/sem/installer/pkg.exe", {{"Range", "bytes=" + size + "-"}});
    ASSERT_TRUE(beyond);
    EXPECT_EQ(beyond->status, 416);
    EXPECT_EQ(beyond->get_header_value("Content-Range"), "bytes */" + size);
}

// Every target must give 404, whether it escapes the channel (with dots, encoded dots, encoded
// slashes or backslashes), is hidden, is private, is a folder, or is missing. Requests are sent
// raw so each path reaches the server exactly as written.
TEST_F(ChannelServerTest, NothingOutsideTheChannelIsServed) {
    ASSERT_TRUE(m_server.Start());
    const char* targets[] = {
        "/../secret.txt",
        "/%2e%2e/secret.txt",
        "/sem/%2e%2e/%2e%2e/secret.txt",
        "/sem/..%2f..%2fsecret.txt",
        "/.hidden",
        "/private/city.ini",
        "/sem\\..\\..\\secret.txt",
        "/sem/installer/",
        "/sem/installer",
        "/",
        "/nonexistent.png",
    };
    for (const char* target : targets) {
        const auto exchange =
            RawRequest(m_server.Port(), std::string("GET ") + target +
                                            " HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
        EXPECT_TRUE(exchange.received.starts_with("HTTP/1.1 404")) << target << "\n"
                                                                   << exchange.received;
        // Even a 404 page must not contain the secret file's text.
        EXPECT_EQ(exchange.received.find("outside the channel"), std::string::npos) << target;
    }
}

// Allow lists the methods the path accepts: POST alone for the city services, GET and HEAD for
// files. A method the server does not handle at all lists all three, while a POST to an
// unresolvable path gives 404 with the file methods.
TEST_F(ChannelServerTest, MethodsThatDoNotFitThePath) {
    ASSERT_TRUE(m_server.Start());
    auto client = Client();
    struct Case {
        std::function<httplib::Result()> send;
        int status;
        const char* allow;
    } cases[] = {
        {[&] { return client.Get("/c/"); }, 405, "POST"},
        {[&] { return client.Get("/cityinfo"); }, 405, "POST"},
        {[&] { return client.Post("/sem/installer/pkg.exe", "x", "text/plain"); }, 405,
         "GET, HEAD"},
        {[&] { return client.Post("/nowhere/..", "x", "text/plain"); }, 404, "GET, HEAD"},
        {[&] { return client.Put("/sem/installer/pkg.exe", "x", "text/plain"); }, 405,
         "GET, HEAD, POST"},
        {[&] { return client.Delete("/sem/installer/pkg.exe"); }, 405, "GET, HEAD, POST"},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        auto res = cases[i].send();
        ASSERT_TRUE(res) << i;
        EXPECT_EQ(res->status, cases[i].status) << i;
        EXPECT_EQ(res->get_header_value("Allow"), cases[i].allow) << i;
    }
    // The package is still there.
    auto res = client.Get("/sem/installer/pkg.exe");
    ASSERT_TRUE(res);
    EXPECT_EQ(res->body.size(), m_package.size());
}

TEST_F(ChannelServerTest, CityServices) {
    ASSERT_TRUE(m_server.Start());
    auto client = Client();
    // The city request is binary, so it is posted as raw octets and the answer is decoded back to
    // the JSON record from [cityinfo].
    const CityRequest request = EncodeCityRequest("0123456789ABCDEF");
    auto city = client.Post("/cityinfo", std::string(request.begin(), request.end()),
                            "application/octet-stream");
    ASSERT_TRUE(city);
    EXPECT_EQ(city->status, 200);
    EXPECT_EQ(DecodeCityAnswer(city->body).value_or("?"), "{\"cityid\":\"310100\"}");

    auto bad = client.Post("/cityinfo", "garbage", "application/octet-stream");
    ASSERT_TRUE(bad);
    EXPECT_EQ(bad->status, 400);
    // A malformed request still gets an encoded answer, with status 400 and the "1#bad request"
    // text.
    EXPECT_EQ(DecodeCityAnswer(bad->body).value_or("?"), "1#bad request");

    // As the installer sends it: an empty body and its header lines.
    auto id = client.Post(
        "/ip/cityid",
        {{"uniqid", "ABC"}, {"from", "zeph"}, {"version", "1"}, {"lnt", "0"}, {"lat", "0"}}, "",
        "text/plain");
    ASSERT_TRUE(id);
    EXPECT_EQ(id->status, 200);
    EXPECT_EQ(id->body, "{\"code\":0,\"data\":\"310100\"}");
}

TEST_F(ChannelServerTest, AccessLogHasOneLinePerRequest) {
    // The one-shot 503 fault lets the test check that fault use is logged on the request it hit.
    WriteFaults("/aldconfig/area.dat times=1 status=503\n");
    ASSERT_TRUE(m_server.Start());
    auto client = Client();
    ASSERT_TRUE(client.Get("/aldconfig/area.dat"));
    ASSERT_TRUE(client.Get("/sem/installer/pkg.exe", {{"Range", "bytes=0-9"}}));
    ASSERT_TRUE(client.Head("/sem/installer/pkg.exe"));
    ASSERT_TRUE(client.Get("/missing?x=\"1\""));
    // Waits until four lines have been logged, since logging may lag behind the replies.
    const auto log = m_server.WaitForLogLines(4);
    ASSERT_EQ(log.size(), 4u);
    // Lines of different connections may come in any order.
    auto lineWith = [&](std::string_view text) {
        const auto it = std::find_if(log.begin(), log.end(), [&](const std::string& line) {
            return line.find(text) != std::string::npos;
        });
        return it == log.end() ? std::string() : *it;
    };
    // Each expected line quotes the request line, then the status and byte count: for example 10
    // for the range 0-9 and 0 for HEAD. The double quotes in the query are logged as \x22, so a
    // line never holds an unescaped quote.
    const char* expected[] = {
        "\"GET /aldconfig/area.dat HTTP/1.1\" 503 10 ",
        "\"GET /sem/installer/pkg.exe HTTP/1.1\" 206 10 ",
        "\"HEAD /sem/installer/pkg.exe HTTP/1.1\" 200 0 ",
        "\"GET /missing?x=\\x221\\x22 HTTP/1.1\" 404 10 ",
    };
    for (const char* text : expected) {
        const std::string line = lineWith(text);
        EXPECT_NE(line, "") << text;
        // The UTC time stamp fills the first 23 characters, so 'Z' must sit at index 23, followed
        // by the client address and port.
        EXPECT_TRUE(line.find("Z 127.0.0.1:") == 23) << line;  // after the UTC time stamp
        EXPECT_EQ(line.find('\n'), std::string::npos);
    }
    EXPECT_NE(lineWith("area.dat").find("fault=\"/aldconfig/area.dat times=1 status=503\""),
              std::string::npos);
    // Only a request that hit a fault carries a fault= field.
    EXPECT_EQ(lineWith("206").find("fault="), std::string::npos);
}

// ---- fault rules ----

TEST_F(ChannelServerTest, StatusFaultExpiresAfterItsTimes) {
    WriteFaults(
        "/aldconfig/area.dat times=2 status=503\n"
        "/sem/* method=HEAD status=404\n");
    ASSERT_TRUE(m_server.Start());
    auto client = Client();
    EXPECT_EQ(client.Get("/aldconfig/area.dat")->status, 503);
    EXPECT_EQ(client.Get("/aldconfig/area.dat")->status, 503);
    EXPECT_EQ(client.Get("/aldconfig/area.dat")->status, 200);
    EXPECT_EQ(client.Head("/sem/installer/pkg.exe")->status, 404);
    EXPECT_EQ(client.Get("/sem/installer/pkg.exe", {{"Range", "bytes=0-0"}})->status, 206);
}

TEST_F(ChannelServerTest, DelayFaultHoldsTheAnswerBack) {
    // The answer is unchanged. Only its arrival is held back by at least the 300 ms delay.
    WriteFaults("/aldconfig/area.dat delay=300ms\n");
    ASSERT_TRUE(m_server.Start());
    const auto start = std::chrono::steady_clock::now();
    auto res = Client().Get("/aldconfig/area.dat");
    const auto waited = std::chrono::steady_clock::now() - start;
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 200);
    EXPECT_GE(waited, std::chrono::milliseconds(300));
}

TEST_F(ChannelServerTest, NoLengthAndIgnoredRangeFaults) {
    // The first rule covers HEAD and the second GET. ignore-range makes the GET return 200 with
    // the full package despite its Range header.
    WriteFaults(
        "/sem/installer/pkg.exe method=HEAD no-length\n"
        "/sem/installer/pkg.exe no-length ignore-range\n");
    ASSERT_TRUE(m_server.Start());
    const auto head = RawRequest(m_server.Port(),
                                 "HEAD /sem/installer/pkg.exe HTTP/1.1\r\nHost: x\r\n"
                                 "Connection: close\r\n\r\n");
    EXPECT_TRUE(head.received.starts_with("HTTP/1.1 200")) << head.received;
    EXPECT_EQ(HeadOf(head.received).find("Content-Length"), std::string::npos) << head.received;

    const auto get = RawRequest(m_server.Port(),
                                "GET /sem/installer/pkg.exe HTTP/1.1\r\nHost: x\r\n"
                                "Range: bytes=10-19\r\n\r\n");
    EXPECT_TRUE(get.received.starts_with("HTTP/1.1 200")) << HeadOf(get.received);
    EXPECT_EQ(HeadOf(get.received).find("Content-Length"), std::string::npos);
    EXPECT_EQ(HeadOf(get.received).find("Transfer-Encoding"), std::string::npos);
    EXPECT_EQ(get.error, 0);
    EXPECT_TRUE(BodyOf(get.received) == m_package) << "the close ends the whole body";
}

TEST_F(ChannelServerTest, StallFaultSendsPartThenCloses) {
    // After 100000 body bytes the server pauses 200 ms and closes, while Content-Length still
    // declares the whole package.
    WriteFaults("/sem/installer/pkg.exe stall-after=100000 stall-for=200ms\n");
    ASSERT_TRUE(m_server.Start());
    const auto res =
        RawRequest(m_server.Port(), "GET /sem/installer/pkg.exe HTTP/1.1\r\nHost: x\r\n\r\n");
    EXPECT_NE(HeadOf(res.received).find("Content-Length: " + std::to_string(m_package.size())),
              std::string::npos);
    EXPECT_EQ(BodyOf(res.received), m_package.substr(0, 100000));
}

TEST_F(ChannelServerTest, ResetFaultsAbortTheConnection) {
    // reset-after=5000 aborts after at most 5000 body bytes, and a bare reset aborts before
    // sending anything. Both show up as ECONNRESET on the client.
    WriteFaults(
        "/sem/installer/pkg.exe reset-after=5000\n"
        "/aldconfig/area.dat reset\n");
    ASSERT_TRUE(m_server.Start());
    const auto partial =
        RawRequest(m_server.Port(), "GET /sem/installer/pkg.exe HTTP/1.1\r\nHost: x\r\n\r\n");
    EXPECT_EQ(partial.error, ECONNRESET);
    EXPECT_LE(BodyOf(partial.received).size(), 5000u);

    const auto none =
        RawRequest(m_server.Port(), "GET /aldconfig/area.dat HTTP/1.1\r\nHost: x\r\n\r\n");
    EXPECT_EQ(none.error, ECONNRESET);
    EXPECT_EQ(none.received, "");

    // Other paths are unharmed, and the log says what happened.
    EXPECT_EQ(Client().Get("/defend/o1/jcqgx.ini")->status, 200);
    // Three lines are expected: the two reset requests and the normal one. Each reset is logged
    // with "reset" after the quoted request line.
    const auto log = m_server.WaitForLogLines(3);
    ASSERT_EQ(log.size(), 3u);
    for (const char* target : {"/sem/installer/pkg.exe", "/aldconfig/area.dat"}) {
        const auto line = std::find_if(log.begin(), log.end(), [&](const std::string& l) {
            return l.find(target) != std::string::npos;
        });
        ASSERT_NE(line, log.end()) << target;
        EXPECT_NE(line->find("\" reset "), std::string::npos) << *line;
    }
}

TEST_F(ChannelServerTest, WrongLengthTrickleAndRedirectFaults) {
    // The method=HEAD rule answers the HEAD request. The two times=1 rules then serve the first
    // and second GET in turn: first a declared 5 MiB, then a declared 10 bytes.
    WriteFaults(
        "/sem/installer/pkg.exe method=HEAD length=5m\n"
        "/sem/installer/pkg.exe times=1 length=5m\n"
        "/sem/installer/pkg.exe times=1 length=10\n"
        "/aldconfig/area.dat rate=40\n"
        "/loop redirect=/loop\n");
    ASSERT_TRUE(m_server.Start());
    const std::string request =
        "GET /sem/installer/pkg.exe HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n";

    const auto head = RawRequest(m_server.Port(),
                                 "HEAD /sem/installer/pkg.exe HTTP/1.1\r\nHost: x\r\n"
                                 "Connection: close\r\n\r\n");
    // 5m means 5 × 1024 × 1024 = 5242880 bytes, which is more than the 3145745-byte package.
    EXPECT_NE(HeadOf(head.received).find("Content-Length: 5242880"), std::string::npos);

    // Longer than the body: all of it, then the close.
    const auto longer = RawRequest(m_server.Port(), request);
    EXPECT_NE(HeadOf(longer.received).find("Content-Length: 5242880"), std::string::npos);
    EXPECT_TRUE(BodyOf(longer.received) == m_package);
    // Shorter: the body is cut at the declared length.
    const auto shorter = RawRequest(m_server.Port(), request);
    EXPECT_NE(HeadOf(shorter.received).find("Content-Length: 10"), std::string::npos);
    EXPECT_EQ(BodyOf(shorter.received), m_package.substr(0, 10));

    // 40 bytes a second: the area list's bytes take their time, all arrive.
    const auto start = std::chrono::steady_clock::now();
    auto area = Client().Get("/aldconfig/area.dat");
    ASSERT_TRUE(area);
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(area->status, 200);
    const size_t size = area->body.size();
    ASSERT_GT(size, 20u);
    // 40 bytes a second is 10 bytes per 250 ms, and the first slice need not wait. A 50-byte body
    // must therefore take at least 250 × (5 − 1) = 1000 ms.
    EXPECT_GE(took, std::chrono::milliseconds(250 * (size / 10 - 1)));

    // A self-redirect rule answers 302 pointing at the same path. The client is expected to stop
    // there rather than loop.
    auto loop = Client().Get("/loop");
    ASSERT_TRUE(loop);
    EXPECT_EQ(loop->status, 302);
    EXPECT_EQ(loop->get_header_value("Location"), "/loop");
}

// A stalled transfer holds its connection until the server stops; the stop
// cuts it, and 64 of them at once do not block each other.
TEST_F(ChannelServerTest, SixtyFourStalledConnectionsAtOnceAndAStopThatCutsThem) {
    // stall-after with no stall-for holds each transfer after 1000 bytes until the server stops.
    WriteFaults("/sem/installer/pkg.exe stall-after=1000\n");
    ASSERT_TRUE(m_server.Start());
    constexpr int kConnections = 64;
    std::atomic<int> stalled{0};
    std::vector<std::thread> clients;
    std::vector<RawExchange> results(kConnections);
    for (int i = 0; i < kConnections; ++i) {
        clients.emplace_back([&, i] {
            bool counted = false;
            // 60000 is the per-request timeout. The callback sees the received bytes as they grow
            // and counts each connection once, when its first 1000 body bytes have arrived.
            results[static_cast<size_t>(i)] = RawRequest(
                m_server.Port(), "GET /sem/installer/pkg.exe HTTP/1.1\r\nHost: x\r\n\r\n", 60000,
                [&](const std::string& received) {
                    if (!counted && BodyOf(received).size() >= 1000) {
                        counted = true;
                        stalled.fetch_add(1);
                    }
                });
        });
    }
    // Each connection holds a worker until the stop: all 64 have their
    // first bytes only when 64 are served at the same time.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    // Polls every 20 ms for up to 60 seconds until all 64 connections have stalled.
    while (stalled.load() < kConnections && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_EQ(stalled.load(), kConnections);
    // Stop must cut the held connections, or the joins below would wait for the 60 second client
    // timeouts.
    m_server.Server().Stop();
    for (auto& t : clients) {
        t.join();
    }
    for (const auto& r : results) {
        // Each client must have received exactly the 1000 bytes sent before the stall.
        EXPECT_EQ(BodyOf(r.received), m_package.substr(0, 1000));
    }
    const auto log = m_server.WaitForLogLines(kConnections);
    ASSERT_EQ(log.size(), size_t{kConnections});
    // A connection ended by the stop is logged with cut-by-stop.
    EXPECT_NE(log[0].find(" cut-by-stop"), std::string::npos) << log[0];
}

// ---- start-up ----

TEST(ChannelServerStart, RefusesWhatItCannotServe) {
    zeph::test::TempDir dir;
    const auto junk = dir.Write("junk.pem", "not a key");
    const auto faults = dir.Write("faults.txt", "/c/ status=700\n");
    // The channel folder exists, so each case fails only on the option it changes.
    std::filesystem::create_directories(dir.Path() / "channel");
    struct Case {
        std::function<void(ServerOptions&)> change;
        std::string error;
    } cases[] = {
        {[](ServerOptions& o) { o.listenHost = "0.0.0.0"; },
         "refusing to listen on '0.0.0.0': not a loopback address (add --public to serve other "
         "machines)"},
        {[](ServerOptions& o) { o.listenHost = "192.0.2.1"; },
         "refusing to listen on '192.0.2.1': not a loopback address (add --public to serve "
         "other machines)"},
        {[&](ServerOptions& o) { o.root = (dir.Path() / "nothing").string(); },
         "channel folder '" + (dir.Path() / "nothing").string() + "' is not a folder"},
        {[&](ServerOptions& o) { o.keyPath = junk.string(); },
         junk.string() + ": not a PEM file with an RSA key"},
        {[](ServerOptions& o) { o.keyPath = test::SampleKeyPath(false); },
         test::SampleKeyPath(false) + ": holds only a public key; signing needs the private key"},
        {[&](ServerOptions& o) { o.faultsPath = faults.string(); },
         faults.string() + ": line 1: status must be 200 to 599 in 'status=700'"},
        {[&](ServerOptions& o) { o.db = (dir.Path() / "no/dir/t.sqlite").string(); }, ""},
        {[&](ServerOptions& o) { o.tlsCert = junk.string(); },
         "TLS needs both a certificate (--tls-cert) and its key (--tls-key)"},
        {[&](ServerOptions& o) {
             o.tlsCert = junk.string();
             o.tlsKey = junk.string();
         },
         "cannot serve TLS with certificate " + junk.string() + " and key " + junk.string() +
             " (not PEM, or the key does not belong to the certificate)"},
        // Last: the bad city table stays in the folder.
        {[&](ServerOptions&) { dir.Write("channel/private/city.ini", "[cityinfo]\n*=\n"); },
         (dir.Path() / "channel/private/city.ini").string() +
             ":2: the city record of '*' is empty"},
    };
    // Each case uses a new server on the same folder, so only the last case's city file stays
    // behind. The database case checks only that the error names the bad path.
    for (const auto& c : cases) {
        test::TestServer server(dir);
        c.change(server.Options());
        std::string error;
        EXPECT_FALSE(server.Start(error)) << c.error;
        if (!c.error.empty()) {
            EXPECT_EQ(error, c.error);
        } else {
            EXPECT_NE(error.find("no/dir/t.sqlite"), std::string::npos) << error;
        }
    }
}

TEST(ChannelServerStart, PortInUseIsAnError) {
    zeph::test::TempDir dir;
    // The second server asks for the port the first one already holds, and starting it must fail
    // with a "cannot listen" message.
    test::TestServer first(dir);
    ASSERT_TRUE(first.Start());
    zeph::test::TempDir other;
    test::TestServer second(other);
    second.Options().port = first.Port();
    std::string error;
    EXPECT_FALSE(second.Start(error));
    EXPECT_EQ(error, "cannot listen on 127.0.0.1:" + std::to_string(first.Port()));
}

TEST(ListenAddress, LoopbackAndHostPort) {
    struct Case {
        const char* host;
        bool loopback;
    } hosts[] = {
        {"127.0.0.1", true},  {"127.1.2.3", true},    {"localhost", true}, {"::1", true},
        {"0.0.0.0", false},   {"::", false},          {"127.0.0", false},  {"127.0.0.256", false},
        {"128.0.0.1", false}, {"127.0.0.1.5", false}, {"", false}};
    for (const auto& c : hosts) {
        EXPECT_EQ(IsLoopbackHost(c.host), c.loopback) << c.host;
    }
    struct Split {
        const char* text;
        bool ok;
        const char* host;
        int port;
    } splits[] = {
        {"127.0.0.1:8080", true, "127.0.0.1", 8080},
        {"127.0.0.1:0", true, "127.0.0.1", 0},
        {"[::1]:443", true, "::1", 443},
        {"localhost:1", true, "localhost", 1},
        {"127.0.0.1", false, "", 0},
        {":80", false, "", 0},
        {"127.0.0.1:", false, "", 0},
        {"127.0.0.1:65536", false, "", 0},
        {"127.0.0.1:-1", false, "", 0},
        {"::1:80", false, "", 0},
        {"[::1]80", false, "", 0},
    };
    for (const auto& c : splits) {
        std::string host;
        int port = -1;
        EXPECT_EQ(SplitHostPort(c.text, host, port), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(host, c.host);
            EXPECT_EQ(port, c.port);
        }
    }
}

}  // namespace
}  // namespace zeph::server
