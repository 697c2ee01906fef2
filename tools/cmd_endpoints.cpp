// zephctl endpoints: the ZEPH_ENDPOINTS file for one channel server.
#include <cstdio>
#include <fstream>
#include <string>

#include "tools/command.h"
#include "tools/server/channel_server.h"
#include "tools/server/endpoints_ini.h"

namespace zephctl {
namespace {

const char kEndpointsHelp[] =
    "usage: zephctl endpoints --server HOST:PORT [--out FILE]\n"
    "\n"
    "Prints the [endpoints] INI that points every server of the installer at\n"
    "the channel server on HOST:PORT (the ICMP probe at HOST, the web links at\n"
    "pages of the channel). Give it to the installer with ZEPH_ENDPOINTS=FILE.\n"
    "--host is accepted for --server.\n";

int RunEndpoints(const Args& input) {
    // Works on a copy because the Take helpers remove what they find from the list and input is
    // const.
    Args args = input;
    std::string server, out;
    // --host is only looked for when --server is absent, so --server wins whenever it is given.
    if (!TakeOption(args, "--server", server)) {
        TakeOption(args, "--host", server);
    }
    TakeOption(args, "--out", out);
    std::string error;
    if (!NoOptionsLeft(args, error)) {
        return Fail(error);
    }
    if (!args.empty()) {
        return Fail("unexpected argument '" + args.front() + "' (zephctl endpoints --help)");
    }
    std::string host;
    int port = 0;
    // Port 0 is refused here even if SplitHostPort accepts it, so a value such as HOST:0 fails
    // with the same message as a missing or malformed --server.
    if (server.empty() || !zeph::server::SplitHostPort(server, host, port) || port == 0) {
        return Fail("endpoints needs --server HOST:PORT with a port from 1 to 65535");
    }
    // The INI is built from the server text exactly as typed; the split above only checks it.
    const std::string ini = zeph::server::EndpointsIni(server);
    if (out.empty()) {
        std::fputs(ini.c_str(), stdout);
        return 0;
    }
    // Written in place with truncation; a file that cannot be opened shows up as the flush failing
    // below.
    std::ofstream file(out, std::ios::trunc);
    file << ini;
    if (!file.flush()) {
        return Fail("cannot write " + out);
    }
    return 0;
}

}  // namespace

ZEPH_COMMAND("endpoints", "the ZEPH_ENDPOINTS file for a channel server", RunEndpoints,
             kEndpointsHelp);

}  // namespace zephctl
