// The user's proxy, applied to a libcurl handle right before every transfer
// (downloads, their header probes, small requests and the city look-ups).
//
// The suite keeps per-user proxy settings under HKCU
// "Software\Tarnwell\Zandrel\0"; its mode 1 defers to the system proxy of
// the Internet Settings. Missing keys or values mean no proxy, and registry
// errors are never reported.
#pragma once

#include <curl/curl.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace zeph::net {

// "Proxy Mode" values.
enum class ProxyMode : uint32_t {
    None = 0,
    System = 1,
    Http = 2,
    Socks = 3,
    Unspecified = 4,  // libcurl's default proxy type
};

// What the registry says, before it is applied.
struct ProxySettings {
    // Http, Socks or Unspecified; None when no proxy applies.
    ProxyMode type = ProxyMode::None;
    std::u16string host;
    int port = 80;
    bool authorization = false;
    std::u16string user;
    std::u16string password;
};

// The scheme of the request a proxy is chosen for: the system proxy may name
// one per scheme.
enum class RequestScheme : uint8_t { Http, Https };
// Https for a URL that starts with "https://" (any case), else Http.
RequestScheme SchemeOf(std::string_view url);

// The settings of the current profile's registry for a request of `scheme`
// (an empty host when no proxy applies).
ProxySettings ReadProxySettings(RequestScheme scheme = RequestScheme::Http);

// The system proxy from an Internet Settings "ProxyServer" text, for a
// request of `scheme`. Lower-cases the text. "socks=host:port" anywhere in
// it is a SOCKS proxy for every scheme; otherwise a list of "scheme=host:port"
// entries (";" between them) gives the entry of the request's scheme, and no
// proxy when it has none; a text without "=" is an HTTP proxy for every
// scheme.
ProxySettings ParseSystemProxy(std::u16string_view proxyServer,
                               RequestScheme scheme = RequestScheme::Http);

// The desktop's proxy variables for a request of `scheme`: https_proxy or
// http_proxy (lower case first, then upper case) with no_proxy; nullopt when
// the scheme's variable is unset. They apply only when the profile names no
// proxy at all (no suite mode, no enabled system proxy).
struct EnvironmentProxy {
    std::string proxy;
    std::string noProxy;
};
std::optional<EnvironmentProxy> ReadEnvironmentProxy(RequestScheme scheme);

// Sets the proxy options for a request to `url` on `handle`. 0 when no
// proxy applies or every option was set; otherwise the libcurl code of the
// first option that failed. A null handle gives 0.
int ApplyProxy(CURL* handle, std::string_view url);

}  // namespace zeph::net
