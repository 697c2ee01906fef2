/*
 * Chooses the proxy for each libcurl transfer and sets it on the handle. ApplyProxy first reads
 * the suite's per-user registry settings through ReadProxySettings. In System mode those defer to
 * the Internet Settings ProxyServer text, which ParseSystemProxy reads for the request's scheme.
 * Only when no host results and ProfileNamesAProxy finds nothing does ApplyProxy fall back to the
 * http(s)_proxy environment variables. The registry is read again on every call, so a changed
 * setting applies to the next transfer. A key or value that cannot be opened or read means no
 * proxy, never an error.
 */
#include "net/proxy.h"

#include <initializer_list>
#include <optional>

#include "base/ascii.h"
#include "base/format.h"
#include "base/numbers.h"
#include "net/curl_easy.h"
#include "platform/machine/registry.h"
#include "platform/processes/process.h"

namespace zeph::net {
namespace {

// Strings are read into 260-character buffers.
constexpr size_t kMaxText = 259;

// %d is filled with kProductNumber, so the path ends in "\0".
constexpr std::u16string_view kSuiteKey = u"Software\\Tarnwell\\Zandrel\\%d";
constexpr int kProductNumber = 0;  // this installer never sets a product number
constexpr std::u16string_view kInternetSettings =
    u"Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings";

// A missing or unreadable value reads as empty; longer text is cut to 259 characters to match the
// fixed buffers.
std::u16string ReadText(const platform::RegKey& key, std::u16string_view name) {
    std::u16string text = key.ReadString(name).value_or(u"");
    if (text.size() > kMaxText) {
        text.resize(kMaxText);
    }
    return text;
}

// A key that cannot be opened, a ProxyEnable that is missing or 0, or an empty ProxyServer all
// give the default settings: type None and an empty host.
ProxySettings ReadSystemProxy(RequestScheme scheme) {
    platform::RegKey key;
    if (platform::RegKey::Open(platform::Hive::CurrentUser, kInternetSettings,
                               platform::RegAccess::Read, platform::RegView::Default,
                               key) != platform::WinError::Success) {
        return {};
    }
    if (key.ReadDword(u"ProxyEnable").value_or(0) == 0) {
        return {};
    }
    const std::u16string server = ReadText(key, u"ProxyServer");
    if (server.empty()) {
        return {};
    }
    return ParseSystemProxy(server, scheme);
}

// Whether the profile says anything about a proxy: a suite mode (even one
// that means none) or an enabled system proxy. Only a profile silent on
// both leaves the choice to the desktop's environment.
bool ProfileNamesAProxy() {
    platform::RegKey suite;
    const std::u16string path = FormatW(std::u16string(kSuiteKey).c_str(), kProductNumber);
    if (platform::RegKey::Open(platform::Hive::CurrentUser, path, platform::RegAccess::Read,
                               platform::RegView::Default, suite) == platform::WinError::Success &&
        suite.QueryValue(u"Proxy Mode", nullptr, nullptr, nullptr) == platform::WinError::Success) {
        return true;
    }
    platform::RegKey internet;
    // An enabled system proxy counts even when its list has no entry for the request's scheme.
    return platform::RegKey::Open(platform::Hive::CurrentUser, kInternetSettings,
                                  platform::RegAccess::Read, platform::RegView::Default,
                                  internet) == platform::WinError::Success &&
           internet.ReadDword(u"ProxyEnable").value_or(0) != 0;
}

// The first of `names` set in this process's environment.
std::optional<std::string> FirstVariable(std::initializer_list<const char*> names) {
    // The order of `names` decides precedence, so the lower-case variable wins over the upper-case
    // one.
    for (const char* name : names) {
        if (auto value = platform::GetProcessEnvironmentVariable(name)) {
            return value;
        }
    }
    return std::nullopt;
}

// Splits "host:port" (the port's leading digits; 0 or none is 80).
void SetHostAndPort(std::u16string_view text, ProxySettings& settings) {
    // "proxy:8080" gives host "proxy" and port 8080; "proxy" alone gives port 80.
    if (const size_t colon = text.find(u':'); colon != std::u16string_view::npos) {
        settings.host = std::u16string(text.substr(0, colon));
        settings.port = StrToIntW(text.substr(colon + 1));
    } else {
        settings.host = std::u16string(text);
        settings.port = 0;
    }
    if (settings.port == 0) {
        settings.port = 80;
    }
}

// Only spaces are trimmed, not tabs.
std::u16string_view TrimBlanks(std::u16string_view text) {
    while (!text.empty() && text.front() == u' ') {
        text.remove_prefix(1);
    }
    while (!text.empty() && text.back() == u' ') {
        text.remove_suffix(1);
    }
    return text;
}

}  // namespace

RequestScheme SchemeOf(std::string_view url) {
    constexpr std::string_view kHttps = "https://";
    return url.size() >= kHttps.size() &&
                   AsciiEqualsIgnoreCase(url.substr(0, kHttps.size()), kHttps)
               ? RequestScheme::Https
               : RequestScheme::Http;
}

ProxySettings ParseSystemProxy(std::u16string_view proxyServer, RequestScheme scheme) {
    ProxySettings settings;
    // The whole text is lower-cased, so the host is lower-cased too and scheme names match in any
    // case.
    const std::u16string text = AsciiLower(proxyServer);
    // "socks=" wins wherever it appears: "http=a:80;socks=b:1080" gives SOCKS b:1080 for both
    // schemes. The 6 skips "socks=".
    if (const size_t socks = text.find(u"socks="); socks != std::u16string::npos) {
        // The rest runs to the end of the text ("1080;http=..."); the port
        // conversion reads only its leading digits.
        settings.type = ProxyMode::Socks;
        SetHostAndPort(std::u16string_view(text).substr(socks + 6), settings);
        return settings;
    }
    // A single "proxy:3128" applies to every scheme.
    if (text.find(u'=') == std::u16string::npos) {
        settings.type = ProxyMode::Http;
        SetHostAndPort(text, settings);
        return settings;
    }
    // Only "http" and "https" are wanted, so entries such as "ftp=" are skipped.
    const std::u16string_view wanted = scheme == RequestScheme::Https ? u"https" : u"http";
    std::u16string_view rest = text;
    while (!rest.empty()) {
        const size_t semicolon = rest.find(u';');
        const std::u16string_view entry = rest.substr(0, semicolon);
        // The last entry has no semicolon, so `rest` becomes empty and the loop ends.
        rest = semicolon == std::u16string_view::npos ? std::u16string_view()
                                                      : rest.substr(semicolon + 1);
        const size_t equals = entry.find(u'=');
        // Blanks around the name are trimmed, so " https = p:443" matches for Https.
        if (equals != std::u16string_view::npos && TrimBlanks(entry.substr(0, equals)) == wanted) {
            settings.type = ProxyMode::Http;
            SetHostAndPort(TrimBlanks(entry.substr(equals + 1)), settings);
            return settings;
        }
    }
    return {};  // a list without an entry for this scheme: no proxy for it
}

ProxySettings ReadProxySettings(RequestScheme scheme) {
    platform::RegKey key;
    const std::u16string path = FormatW(std::u16string(kSuiteKey).c_str(), kProductNumber);
    if (platform::RegKey::Open(platform::Hive::CurrentUser, path, platform::RegAccess::Read,
                               platform::RegView::Default, key) != platform::WinError::Success) {
        return {};
    }
    // A DWORD of another registry type reads as missing.
    const uint32_t mode = key.ReadDword(u"Proxy Mode").value_or(0);
    ProxySettings settings;
    // None, and any value outside 1 to 4, falls to default and gives no proxy.
    switch (static_cast<ProxyMode>(mode)) {
        case ProxyMode::System:
            settings = ReadSystemProxy(scheme);
            break;
        case ProxyMode::Http:
        case ProxyMode::Socks:
        // Unspecified keeps type 4, so ApplyProxy sets no PROXYTYPE and libcurl's default applies.
        case ProxyMode::Unspecified:
            settings.type = static_cast<ProxyMode>(mode);
            // A missing port reads as 80; unlike SetHostAndPort, an explicit 0 stays 0.
            settings.port = static_cast<int>(key.ReadDword(u"Proxy Port").value_or(80));
            settings.host = ReadText(key, u"Proxy Host");
            break;
        default:
            return {};
    }
    // An empty host means no proxy in every mode, including a System mode whose list has no entry
    // for this scheme.
    if (settings.host.empty()) {
        return {};
    }
    // Credentials come from the suite key even when the host came from the system proxy.
    if (key.ReadDword(u"Proxy Authorization").value_or(0) != 0) {
        settings.authorization = true;
        settings.user = ReadText(key, u"Proxy User");
        settings.password = ReadText(key, u"Proxy Password");
    }
    return settings;
}

std::optional<EnvironmentProxy> ReadEnvironmentProxy(RequestScheme scheme) {
    auto proxy = scheme == RequestScheme::Https ? FirstVariable({"https_proxy", "HTTPS_PROXY"})
                                                : FirstVariable({"http_proxy", "HTTP_PROXY"});
    if (!proxy) {
        return std::nullopt;
    }
    EnvironmentProxy found;
    found.proxy = std::move(*proxy);
    // An unset no_proxy becomes "", which exempts no host.
    found.noProxy = FirstVariable({"no_proxy", "NO_PROXY"}).value_or("");
    return found;
}

int ApplyProxy(CURL* handle, std::string_view url) {
    if (handle == nullptr) {
        return 0;
    }
    const RequestScheme scheme = SchemeOf(url);
    const ProxySettings settings = ReadProxySettings(scheme);
    if (settings.host.empty()) {
        // A profile that names a proxy (Proxy Mode 0, or an enabled system proxy without this
        // scheme) means a direct connection, and the environment is ignored.
        if (ProfileNamesAProxy()) {
            return 0;
        }
        const std::optional<EnvironmentProxy> environment = ReadEnvironmentProxy(scheme);
        if (!environment) {
            return 0;
        }
        // libcurl reads the proxy's own URL form ("http://user:pw@host:port",
        // "socks5h://...") and matches no_proxy as other programs do.
        return Options(handle)
            .Text(CURLOPT_PROXY, environment->proxy.c_str())
            .Text(CURLOPT_NOPROXY, environment->noProxy.c_str())
            .Result();
    }
    Options options(handle);
    // Unspecified sets no proxy type; the registry path never reaches here with None, since None
    // always has an empty host.
    if (settings.type == ProxyMode::Http) {
        options.Long(CURLOPT_PROXYTYPE, CURLPROXY_HTTP);
    } else if (settings.type == ProxyMode::Socks) {
        options.Long(CURLOPT_PROXYTYPE, CURLPROXY_SOCKS5);
    }
    // libcurl copies string options, so these local strings may end once they are set.
    const std::string host = ToAnsi(settings.host);
    // The port is passed separately; libcurl uses it when the host text names none.
    options.Long(CURLOPT_PROXYPORT, settings.port).Text(CURLOPT_PROXY, host.c_str());
    if (settings.authorization) {
        std::u16string userPassword = settings.user;
        userPassword += u':';
        userPassword += settings.password;
        const std::string credentials = ToAnsi(userPassword);
        // Only Basic authentication is offered, with "user:password" in the ANSI code page.
        options.Long(CURLOPT_PROXYAUTH, static_cast<long>(CURLAUTH_BASIC))
            .Text(CURLOPT_PROXYUSERPWD, credentials.c_str());
    }
    // The code of the first option that failed, or 0 when every option was set.
    return options.Result();
}

}  // namespace zeph::net
