/*
 * Builds the process-wide table of server hosts and forms every request URL from it.
 * BuiltInEndpoints fills the table from compiled-in macro entries. ApplyEndpointsFile lays the
 * [endpoints] keys of an INI file over a table through a key-to-member list, and
 * EndpointsFromEnvironment joins the two using the file that ZEPH_ENDPOINTS names. GetEndpoints
 * loads that table once per process under a once_flag. SetEndpoints uses up the same flag before
 * it replaces the table, so a later GetEndpoints never reloads over it. Each URL function reads
 * the table and joins one host to a fixed path through Http.
 */
#include "net/endpoints.h"

#include <cstdio>
#include <cstdlib>
#include <mutex>

#include "base/ascii.h"
#include "base/format.h"
#include "base/ini.h"
#include "base/strings.h"

namespace zeph::net {
namespace {

// Pairs an INI key with the Endpoints member it sets, so that a single loop can assign any field
// through a pointer-to-member.
struct Field {
    const char16_t* key;
    std::u16string Endpoints::*member;
};

// Keys match case-insensitively, so "Config" sets config; a key missing from this list only
// produces a warning.
constexpr Field kFields[] = {
    {u"config", &Endpoints::config},       {u"pictures", &Endpoints::pictures},
    {u"catalogue", &Endpoints::catalogue}, {u"update", &Endpoints::update},
    {u"city1", &Endpoints::city1},         {u"city2", &Endpoints::city2},
    {u"city3", &Endpoints::city3},         {u"cityid", &Endpoints::cityid},
    {u"telemetry", &Endpoints::telemetry}, {u"probe", &Endpoints::probe},
    {u"website", &Endpoints::website},     {u"download_site", &Endpoints::download_site},
    {u"chat", &Endpoints::chat},           {u"vip_chat", &Endpoints::vip_chat},
    {u"ca_file", &Endpoints::ca_file},
};

// A bare "host[:port]" is reached over plain HTTP; an entry that names its
// scheme ("https://host[:port]") keeps it.
std::u16string Http(std::u16string_view host, std::u16string_view pathAndQuery) {
    std::u16string url;
    if (AsciiStartsWithIgnoreCase(host, u"https://") ||
        AsciiStartsWithIgnoreCase(host, u"http://")) {
        url = host;
        while (!url.empty() && url.back() == u'/') {
            url.pop_back();
        }
    } else {
        url = u"http://";
        url += host;
    }
    url += pathAndQuery;
    return url;
}

// The flag guards the first load; the table lives for the whole process, so references to it stay
// valid.
struct ProcessTable {
    std::once_flag loaded;
    Endpoints table;
};

ProcessTable& Process() {
    // A function-local static is constructed once, thread-safely, on the first call.
    static ProcessTable process;
    return process;
}

}  // namespace

Endpoints BuiltInEndpoints() {
    Endpoints e;
// Each ZEPH_ENDPOINT(key, value) line of the included file becomes an assignment; members it does
// not name stay empty.
#define ZEPH_ENDPOINT(key, value) e.key = value;
#include "net/endpoints_built_in.inc"
#undef ZEPH_ENDPOINT
    return e;
}

bool ApplyEndpointsFile(const std::string& hostPath, Endpoints& base, std::string& error,
                        std::vector<std::string>& warnings) {
    const auto ini = IniDocument::Load(hostPath, kCodePageUtf8);
    if (!ini) {
        error = "cannot read " + hostPath;
        return false;
    }
    // A missing section is only a warning; the call still returns true.
    if (!ini->HasSection(u"endpoints")) {
        warnings.push_back(hostPath + ": no [endpoints] section");
    }
    for (const std::u16string& key : ini->KeyNames(u"endpoints")) {
        bool known = false;
        for (const Field& field : kFields) {
            if (AsciiEqualsIgnoreCase(key, field.key)) {
                // A key whose value cannot be found sets the member to empty, which clears that
                // server.
                base.*field.member = ini->Find(u"endpoints", key).value_or(u"");
                known = true;
            }
        }
        if (!known) {
            warnings.push_back(hostPath + ": unknown key \"" + U8(key) + "\" in [endpoints]");
        }
    }
    // A relative CA file lies beside the endpoints file.
    if (!base.ca_file.empty() && base.ca_file[0] != u'/') {
        // Only '/' counts as a separator. For "conf/ep.ini" and "ca.pem" the result is
        // "conf/ca.pem"; a path with no slash leaves ca_file as given.
        const size_t slash = hostPath.rfind('/');
        if (slash != std::string::npos) {
            base.ca_file = U16(hostPath.substr(0, slash + 1)) + base.ca_file;
        }
    }
    return true;
}

Endpoints EndpointsFromEnvironment(std::vector<std::string>& messages) {
    Endpoints table = BuiltInEndpoints();
    // An unset or empty variable gives the built-in table and adds no messages.
    const char* file = std::getenv("ZEPH_ENDPOINTS");
    if (file == nullptr || *file == '\0') {
        return table;
    }
    std::string error;
    std::vector<std::string> warnings;
    if (!ApplyEndpointsFile(file, table, error, warnings)) {
        messages.push_back("ZEPH_ENDPOINTS: " + error + "; using the built-in servers");
        // A read failure yields the built-in table with exactly one message and no warnings.
        return BuiltInEndpoints();
    }
    for (const std::string& warning : warnings) {
        messages.push_back("ZEPH_ENDPOINTS: " + warning);
    }
    return table;
}

const Endpoints& GetEndpoints() {
    ProcessTable& process = Process();
    // Concurrent first callers wait until this lambda finishes. If it throws, the flag stays unset
    // and the next call tries again.
    std::call_once(process.loaded, [&] {
        std::vector<std::string> messages;
        process.table = EndpointsFromEnvironment(messages);
        // The logger may not run yet; an operator must still learn that the
        // servers asked for are not the ones used.
        for (const std::string& message : messages) {
            std::fprintf(stderr, "%s\n", message.c_str());
        }
    });
    return process.table;
}

void SetEndpoints(Endpoints endpoints) {
    ProcessTable& process = Process();
    // The empty call_once marks the table as loaded, so GetEndpoints never overwrites it with the
    // environment's table; if the table was already loaded, this does nothing.
    std::call_once(process.loaded, [] {});
    process.table = std::move(endpoints);
}

std::u16string ConfigDocumentUrl(int32_t companyId, int32_t trynoId, int32_t scene,
                                 int32_t unixTime) {
    // Scene 0 omits the suffix. Company 3, tryno 7, scene 2, time 100 gives
    // "/seminstall/3/7_2.xml?time=100".
    const std::u16string tryno =
        scene != 0 ? FormatW(u"%d_%d", trynoId, scene) : FormatW(u"%d", trynoId);
    return Http(GetEndpoints().config,
                FormatW(u"/seminstall/%d/%s.xml?time=%d", companyId, tryno.c_str(), unixTime));
}

std::u16string PartnerOfferUrl() {
    return Http(GetEndpoints().config, u"/aldconfig/qqpcmgr.dat");
}
std::u16string AreaListUrl() {
    return Http(GetEndpoints().config, u"/aldconfig/area.dat");
}
std::u16string PopupPictureUrl() {
    return Http(GetEndpoints().config, u"/aldconfig/resource.png");
}

std::u16string SoftDetailUrl(std::u16string_view softId) {
    // The copy gives a zero-terminated string for the %s argument.
    const std::u16string id(softId);
    return Http(GetEndpoints().catalogue,
                FormatW(u"/softmgr_v2/softdetail/%s.json?ver=1", id.c_str()));
}

std::u16string UpdateDocumentUrl() {
    return Http(GetEndpoints().update, u"/defend/o1/jcqgx.ini");
}

std::u16string ScreenPictureUrl(ScreenPicture kind, int32_t trynoId) {
    // Main, and any value the branches below do not name, uses this pattern.
    const char16_t* pattern = u"/sem/installer/%d.png";
    if (kind == ScreenPicture::Partner) {
        pattern = u"/sem/installer/ald_%d.png";
    } else if (kind == ScreenPicture::PartnerOtherArea) {
        pattern = u"/sem/installer/ald2_%d.png";
    }
    return Http(GetEndpoints().pictures, FormatW(pattern, trynoId));
}

std::array<std::u16string, 3> CityInfoUrls() {
    const Endpoints& e = GetEndpoints();
    return {Http(e.city1, u"/cityinfo"), Http(e.city2, u"/cityinfo"), Http(e.city3, u"/cityinfo")};
}

std::u16string CityIdUrl() {
    return Http(GetEndpoints().cityid, u"/ip/cityid");
}
std::u16string TelemetryUrl() {
    return Http(GetEndpoints().telemetry, u"/c/");
}
std::u16string ProbeHost() {
    // The bare host is returned without Http, because the ping needs a host name rather than a
    // URL.
    return GetEndpoints().probe;
}

std::u16string WebsitePageUrl(std::u16string_view path) {
    // The website entry is already a URL, so no scheme is added and no slash is trimmed.
    std::u16string url = GetEndpoints().website;
    url += path;
    return url;
}

}  // namespace zeph::net
