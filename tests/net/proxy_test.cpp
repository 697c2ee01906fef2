/*
 * Tests how the network code chooses a proxy. ParseSystemProxy reads a Windows-style ProxyServer
 * string for one request scheme, and ReadProxySettings reads the suite's registry values.
 * ApplyProxy is checked end to end by sending real requests to a loopback server through a forward
 * proxy that counts what passes it. Each case opens a fresh ScopedProfile so registry values
 * seeded for one case cannot reach the next, while the server and proxy outlive the cases, so
 * counts are compared with their values from before the request. Further tests cover credentials,
 * every transfer function, and how the desktop's proxy variables rank against the registry.
 */
#include "net/proxy.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "base/base64.h"
#include "net/downloader.h"
#include "net/http_request.h"
#include "tests/net/net_test_util.h"
#include "tests/support/forward_proxy.h"
#include "tests/support/loopback_server.h"
#include "tests/support/session_bus.h"

namespace zeph::net {
namespace {

using platform::Hive;
using platform::RegKey;
using test::ForwardProxy;
using test::LoopbackServer;
using test::ScopedProfile;

// Holds the suite's Proxy Mode, Host, Port, Authorization, User and Password values.
constexpr std::u16string_view kSuiteKey = u"Software\\Tarnwell\\Zandrel\\0";
// Read when the suite's mode is 1: ProxyEnable switches the proxy on and ProxyServer names it.
constexpr std::u16string_view kInternetSettings =
    u"Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings";

TEST(ParseSystemProxy, TakesTheEntryOfTheRequestsScheme) {
    constexpr auto kHttp = RequestScheme::Http;
    constexpr auto kHttps = RequestScheme::Https;
    // The rows show a socks entry winning over an http entry, scheme names matching without regard
    // to case, a bare "host:port" serving both schemes, a missing port or port 0 becoming 80, and
    // spaces around entries and '=' being trimmed.
    const struct {
        std::u16string_view text;
        RequestScheme scheme;
        ProxyMode type;
        std::u16string_view host;  // empty: no proxy
        int port;
    } cases[] = {
        {u"http=10.0.0.1:8080;https=10.0.0.1:8443", kHttp, ProxyMode::Http, u"10.0.0.1", 8080},
        {u"http=10.0.0.1:8080;https=10.0.0.1:8443", kHttps, ProxyMode::Http, u"10.0.0.1", 8443},
        {u"socks=10.0.0.2:1080", kHttp, ProxyMode::Socks, u"10.0.0.2", 1080},
        {u"socks=10.0.0.2:1080", kHttps, ProxyMode::Socks, u"10.0.0.2", 1080},
        {u"HTTP=Proxy.Corp:3128;SOCKS=10.0.0.3:1081", kHttp, ProxyMode::Socks, u"10.0.0.3", 1081},
        {u"proxy.corp:8000", kHttp, ProxyMode::Http, u"proxy.corp", 8000},
        {u"proxy.corp:8000", kHttps, ProxyMode::Http, u"proxy.corp", 8000},
        {u"proxy.corp", kHttp, ProxyMode::Http, u"proxy.corp", 80},
        {u"proxy.corp:0", kHttp, ProxyMode::Http, u"proxy.corp", 80},
        // A list without an entry for the scheme: that scheme goes direct.
        {u"https=10.0.0.9:443;ftp=10.0.0.8:21", kHttp, ProxyMode::None, u"", 80},
        {u"https=10.0.0.9:443;ftp=10.0.0.8:21", kHttps, ProxyMode::Http, u"10.0.0.9", 443},
        {u"ftp=10.0.0.8:21; http = 10.0.0.7:81", kHttp, ProxyMode::Http, u"10.0.0.7", 81},
    };
    for (const auto& c : cases) {
        const ProxySettings s = ParseSystemProxy(c.text, c.scheme);
        const std::string what = U8(c.text) + (c.scheme == kHttps ? " (https)" : " (http)");
        EXPECT_EQ(s.type, c.type) << what;
        EXPECT_EQ(U8(s.host), U8(c.host)) << what;
        EXPECT_EQ(s.port, c.port) << what;
    }
    // The scheme is recognised without regard to case.
    EXPECT_EQ(SchemeOf("HTTPS://a/b"), kHttps);
    EXPECT_EQ(SchemeOf("http://a/b"), kHttp);
}

TEST(ReadProxySettings, DefaultsAndTypes) {
    {
        ScopedProfile profile;
        // With no suite key at all, the host stays empty, which means no proxy.
        EXPECT_TRUE(ReadProxySettings().host.empty()) << "no key, no proxy";
    }
    {
        ScopedProfile profile;
        RegKey suite = ScopedProfile::Key(Hive::CurrentUser, kSuiteKey);
        // Mode 2 reads as an HTTP proxy.
        suite.SetDword(u"Proxy Mode", 2);
        suite.SetString(u"Proxy Host", u"gateway");
        const ProxySettings s = ReadProxySettings();
        EXPECT_EQ(s.type, ProxyMode::Http);
        EXPECT_EQ(s.host, u"gateway");
        EXPECT_EQ(s.port, 80) << "a missing port is 80";
        EXPECT_FALSE(s.authorization);
    }
    {
        ScopedProfile profile;
        RegKey suite = ScopedProfile::Key(Hive::CurrentUser, kSuiteKey);
        // Mode 3 reads as SOCKS. A port stored as a string counts as missing, and so does the
        // absent user value, which reads as empty.
        suite.SetDword(u"Proxy Mode", 3);
        suite.SetString(u"Proxy Host", u"gateway");
        suite.SetString(u"Proxy Port", u"1080");  // not a DWORD: missing
        suite.SetDword(u"Proxy Authorization", 1);
        suite.SetString(u"Proxy Password", std::u16string(300, u'p'));
        const ProxySettings s = ReadProxySettings();
        EXPECT_EQ(s.type, ProxyMode::Socks);
        EXPECT_EQ(s.port, 80);
        EXPECT_TRUE(s.authorization);
        EXPECT_EQ(s.user, u"");
        EXPECT_EQ(s.password.size(), 259u) << "read into a 260-character buffer";
    }
}

// Where the request went.
enum class Via { Direct, Http, Socks };

TEST(ApplyProxy, EveryModeIsProvedByItsTraffic) {
    LoopbackServer server;
    server.ServeBytes("/f", "payload");
    ForwardProxy proxy;
    const std::u16string proxyPort = U16(std::to_string(proxy.Port()));

    using Seed = std::function<void(RegKey & suite, RegKey & internet)>;
    // Seeds the given mode with the proxy's address. The port is written as a DWORD, the only type
    // ReadProxySettings accepts.
    auto mode = [&](uint32_t m) {
        return [m, &proxyPort](RegKey& suite, RegKey&) {
            suite.SetDword(u"Proxy Mode", m);
            suite.SetString(u"Proxy Host", u"127.0.0.1");
            suite.SetDword(u"Proxy Port", static_cast<uint32_t>(std::stoi(U8(proxyPort))));
        };
    };
    // Mode 1 defers to Internet Settings, so only ProxyEnable and ProxyServer decide the route.
    auto system = [&](uint32_t enable, std::u16string server_) {
        return [enable, server_](RegKey& suite, RegKey& internet) {
            suite.SetDword(u"Proxy Mode", 1);
            internet.SetDword(u"ProxyEnable", enable);
            internet.SetString(u"ProxyServer", server_);
        };
    };
    // The table maps the modes this way: 0 and 5 go direct, 2 and 4 go through HTTP, and 3 goes
    // through SOCKS. An empty host or a mode stored as text also goes direct.
    const struct {
        const char* name;
        Seed seed;
        Via via;
    } cases[] = {
        {"no settings", [](RegKey&, RegKey&) {}, Via::Direct},
        {"mode 0", mode(0), Via::Direct},
        {"mode 1, http entry", system(1, u"http=127.0.0.1:" + proxyPort + u";https=127.0.0.1:1"),
         Via::Http},
        {"mode 1, socks entry", system(1, u"socks=127.0.0.1:" + proxyPort), Via::Socks},
        {"mode 1, plain text", system(1, u"127.0.0.1:" + proxyPort), Via::Http},
        {"mode 1, https entry only", system(1, u"https=127.0.0.1:" + proxyPort), Via::Direct},
        {"mode 1, disabled", system(0, u"127.0.0.1:" + proxyPort), Via::Direct},
        {"mode 2", mode(2), Via::Http},
        {"mode 3", mode(3), Via::Socks},
        {"mode 4", mode(4), Via::Http},
        {"mode 5", mode(5), Via::Direct},
        {"mode 2 without host",
         [&](RegKey& suite, RegKey& internet) {
             mode(2)(suite, internet);
             suite.SetString(u"Proxy Host", u"");
         },
         Via::Direct},
        {"mode as text",
         [&](RegKey& suite, RegKey& internet) {
             mode(2)(suite, internet);
             suite.SetString(u"Proxy Mode", u"2");
         },
         Via::Direct},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScopedProfile profile;
        RegKey suite = ScopedProfile::Key(Hive::CurrentUser, kSuiteKey);
        RegKey internet = ScopedProfile::Key(Hive::CurrentUser, kInternetSettings);
        c.seed(suite, internet);
        // The server and proxy serve every case, so their counts are taken as a baseline before
        // the request.
        const size_t http = proxy.Count(ForwardProxy::Protocol::Http);
        const size_t socks = proxy.Count(ForwardProxy::Protocol::Socks5);
        const size_t direct = server.Count("/f");

        std::string body;
        EXPECT_EQ(HttpGet(U16(server.Url("/f")), body), 0);
        EXPECT_EQ(body, "payload");
        // The server sees the request in every case, because the proxy forwards what it receives.
        EXPECT_EQ(server.Count("/f"), direct + 1);
        EXPECT_EQ(proxy.Count(ForwardProxy::Protocol::Http), http + (c.via == Via::Http ? 1 : 0));
        EXPECT_EQ(proxy.Count(ForwardProxy::Protocol::Socks5),
                  socks + (c.via == Via::Socks ? 1 : 0));
    }
}

TEST(ApplyProxy, CredentialsReachTheProxy) {
    LoopbackServer server;
    server.ServeBytes("/f", "payload");
    // The guarded proxy expects these credentials. The open one serves the empty-user case, where
    // credentials are still sent.
    ForwardProxy guarded({.user = "zeph", .password = "s3cret"});
    ForwardProxy open;
    const struct {
        const char* name;
        ForwardProxy* proxy;
        uint32_t mode;
        std::u16string_view user;
        ForwardProxy::Protocol protocol;
    } cases[] = {
        {"http", &guarded, 2, u"zeph", ForwardProxy::Protocol::Http},
        {"socks", &guarded, 3, u"zeph", ForwardProxy::Protocol::Socks5},
        {"empty user", &open, 2, u"", ForwardProxy::Protocol::Http},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScopedProfile profile;
        RegKey suite = ScopedProfile::Key(Hive::CurrentUser, kSuiteKey);
        suite.SetDword(u"Proxy Mode", c.mode);
        suite.SetString(u"Proxy Host", u"127.0.0.1");
        suite.SetDword(u"Proxy Port", static_cast<uint32_t>(c.proxy->Port()));
        suite.SetDword(u"Proxy Authorization", 1);
        suite.SetString(u"Proxy User", c.user);
        suite.SetString(u"Proxy Password", u"s3cret");

        std::string body;
        EXPECT_EQ(HttpGet(U16(server.Url("/f")), body), 0);
        EXPECT_EQ(body, "payload");
        // The last request this proxy saw is the one just made.
        const ForwardProxy::Seen seen = c.proxy->Requests().back();
        EXPECT_EQ(seen.protocol, c.protocol);
        EXPECT_TRUE(seen.authenticated);
        if (c.protocol == ForwardProxy::Protocol::Http) {
            // "%s:%s" of user and password, even with an empty user.
            EXPECT_EQ(seen.proxyAuthorization, "Basic " + Base64Encode(U8(c.user) + ":s3cret"));
        } else {
            EXPECT_EQ(seen.socksUser, U8(c.user));
            EXPECT_EQ(seen.socksPassword, "s3cret");
        }
    }
}

// On a network where only the proxy leads out, a request that went direct
// would wait for its time-out: every transfer takes the proxy.
TEST(ApplyProxy, EveryTransferUsesIt) {
    ScopedProfile profile;
    LoopbackServer server;
    server.ServeBytes("/f", "payload");
    server.Handle("/post", [](const test::SeenRequest&) { return test::Reply{.body = "ok"}; });
    ForwardProxy proxy;
    RegKey suite = ScopedProfile::Key(Hive::CurrentUser, kSuiteKey);
    suite.SetDword(u"Proxy Mode", 2);
    suite.SetString(u"Proxy Host", u"127.0.0.1");
    suite.SetDword(u"Proxy Port", static_cast<uint32_t>(proxy.Port()));
    auto methods = [&] {
        std::vector<std::string> seen;
        for (const auto& request : proxy.Requests()) {
            seen.push_back(request.method);
        }
        return seen;
    };

    std::string reply;
    // HttpPost reports success as 0, whereas HttpPostBytes and HttpPostEmpty below return the HTTP
    // status.
    EXPECT_EQ(HttpPost(U16(server.Url("/post")), "r", 1, reply), 0);
    EXPECT_EQ(methods(), (std::vector<std::string>{"POST"}));
    int aux = -1;
    // DownloadUrlToFile sends a HEAD before its GET, which is why two methods are expected next.
    EXPECT_EQ(DownloadUrlToFile(U16(server.Url("/f")), profile.Win("a.bin"), aux, nullptr, 0),
              DownloadCode::Ok);
    EXPECT_EQ(methods(), (std::vector<std::string>{"POST", "HEAD", "GET"}))
        << "the file download and its header probe";
    EXPECT_EQ(HttpPostBytes(U16(server.Url("/post")), "r", 1, reply), 200);
    EXPECT_EQ(HttpPostEmpty(U16(server.Url("/post")), {}, reply), 200);
    int result = -1;
    EXPECT_EQ(
        KCurlDownloader().Download(U16(server.Url("/f")), profile.Win("b.bin"), result, nullptr),
        DownloadCode::Ok);
    // The proxy's log is cumulative, so each expectation extends the previous list.
    EXPECT_EQ(methods(),
              (std::vector<std::string>{"POST", "HEAD", "GET", "POST", "POST", "HEAD", "GET"}))
        << "the city look-ups and the resumable download";
    // Everything the server saw came through the proxy.
    EXPECT_EQ(server.Requests().size(), proxy.Count());
}

// The desktop's variables apply only to a profile that names no proxy, and
// no_proxy is honoured. A variable pointing at a closed port would fail the
// request, so a direct case also proves the variable was not used.
TEST(ApplyProxy, TheDesktopsVariablesApplyWhenTheProfileIsSilent) {
    LoopbackServer server;
    server.ServeBytes("/f", "payload");
    ForwardProxy proxy;
    // Plain http and socks5 URLs to the same proxy let its counts tell the two protocols apart.
    const std::string viaProxy = "http://127.0.0.1:" + std::to_string(proxy.Port());
    const std::string viaSocks = "socks5://127.0.0.1:" + std::to_string(proxy.Port());
    // Nothing listens on port 1, so a request sent there fails; this is how the direct cases prove
    // that a variable was ignored.
    const std::string closed = "http://127.0.0.1:1";
    // The rows show lower-case http_proxy winning over HTTP_PROXY, a socks5 URL choosing SOCKS,
    // https_proxy being ignored for an http URL, and a no_proxy list naming the host sending the
    // request direct. A suite mode that is present, 0 or 2, overrides the variables.
    const struct {
        const char* name;
        const char* httpLower;
        const char* httpUpper;
        const char* httpsLower;
        const char* noProxy;
        int suiteMode;  // -1: no suite value
        Via via;
    } cases[] = {
        {"http_proxy", viaProxy.c_str(), nullptr, nullptr, nullptr, -1, Via::Http},
        {"HTTP_PROXY", nullptr, viaProxy.c_str(), nullptr, nullptr, -1, Via::Http},
        {"lower case first", viaProxy.c_str(), closed.c_str(), nullptr, nullptr, -1, Via::Http},
        {"a SOCKS URL", viaSocks.c_str(), nullptr, nullptr, nullptr, -1, Via::Socks},
        {"https_proxy is not for http", nullptr, nullptr, closed.c_str(), nullptr, -1, Via::Direct},
        {"no_proxy names the host", closed.c_str(), nullptr, nullptr, "localhost,127.0.0.1", -1,
         Via::Direct},
        {"no_proxy names another host", viaProxy.c_str(), nullptr, nullptr, "example.org", -1,
         Via::Http},
        {"the suite's mode 0 keeps priority", closed.c_str(), nullptr, nullptr, nullptr, 0,
         Via::Direct},
        {"the suite's proxy keeps priority", closed.c_str(), nullptr, nullptr, nullptr, 2,
         Via::Http},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScopedProfile profile;
        // A suiteMode of -1 leaves the suite key absent, so the variables decide the route.
        if (c.suiteMode >= 0) {
            RegKey suite = ScopedProfile::Key(Hive::CurrentUser, kSuiteKey);
            suite.SetDword(u"Proxy Mode", static_cast<uint32_t>(c.suiteMode));
            suite.SetString(u"Proxy Host", u"127.0.0.1");
            suite.SetDword(u"Proxy Port", static_cast<uint32_t>(proxy.Port()));
        }
        // All six variables are set for each case, so the surrounding environment's values take no
        // part.
        test::ScopedEnv httpLower("http_proxy", c.httpLower);
        test::ScopedEnv httpUpper("HTTP_PROXY", c.httpUpper);
        test::ScopedEnv httpsLower("https_proxy", c.httpsLower);
        test::ScopedEnv httpsUpper("HTTPS_PROXY", nullptr);
        test::ScopedEnv noProxyLower("no_proxy", c.noProxy);
        test::ScopedEnv noProxyUpper("NO_PROXY", nullptr);
        const size_t http = proxy.Count(ForwardProxy::Protocol::Http);
        const size_t socks = proxy.Count(ForwardProxy::Protocol::Socks5);

        std::string body;
        EXPECT_EQ(HttpGet(U16(server.Url("/f")), body), 0);
        EXPECT_EQ(body, "payload");
        EXPECT_EQ(proxy.Count(ForwardProxy::Protocol::Http), http + (c.via == Via::Http ? 1 : 0));
        EXPECT_EQ(proxy.Count(ForwardProxy::Protocol::Socks5),
                  socks + (c.via == Via::Socks ? 1 : 0));
    }
}

TEST(ApplyProxy, NullHandleIsNoProxy) {
    // A null handle returns 0 before any proxy is chosen.
    EXPECT_EQ(ApplyProxy(nullptr, "http://127.0.0.1/"), 0);
}

}  // namespace
}  // namespace zeph::net
