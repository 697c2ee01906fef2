// Text in the machine's ANSI code page (the profile's): what the city
// service and the machine identifiers exchange. The configuration document's
// texts go through rules/config_text.h, which says which of them are ANSI.
#pragma once

#include <string>
#include <string_view>

namespace zeph {

std::u16string AnsiToWide(std::string_view text);
std::string WideToAnsi(std::u16string_view text);

}  // namespace zeph
