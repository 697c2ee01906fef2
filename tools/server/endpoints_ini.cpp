#include "tools/server/endpoints_ini.h"

#include "tools/server/channel_server.h"

namespace zeph::server {

std::string EndpointsIni(std::string_view hostPort) {
    std::string host;
    int port = 0;
    if (!SplitHostPort(hostPort, host, port)) {
        // Text that does not split is used whole as the probe host; the port it parses is never
        // used.
        host = std::string(hostPort);
    }
    const std::string hp(hostPort);
    const std::string url = "http://" + hp;
    std::string ini = "; the installer's servers, all on the channel server " + hp + "\n";
    ini += "[endpoints]\n";
    for (const char* key : {"config", "pictures", "catalogue", "update", "city1", "city2", "city3",
                            "cityid", "telemetry"}) {
        ini += std::string(key) + "=" + hp + "\n";
    }
    ini += "probe=" + host + "\n";
    ini += "website=" + url + "\n";
    ini += "download_site=" + url + "/download/index.html\n";
    ini += "chat=" + url + "/support/chat.html\n";
    ini += "vip_chat=" + url + "/support/vip_chat.html\n";
    return ini;
}

}  // namespace zeph::server
