// The [endpoints] INI that points the installer at one channel server
// (for ZEPH_ENDPOINTS): every server key at HOST:PORT, the ICMP probe at
// HOST, and the web links at pages of the channel.
#pragma once

#include <string>
#include <string_view>

namespace zeph::server {

// `hostPort` is "HOST:PORT" or "[V6]:PORT". Lines end with "\n".
std::string EndpointsIni(std::string_view hostPort);

}  // namespace zeph::server
