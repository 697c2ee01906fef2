// Putting a configuration document written in UTF-8 into the form the
// installer reads: its machine texts (paths, parameters, conditions, leaves,
// variables, run items) in the target machines' ANSI code page, its display
// texts (softname, titles) left in UTF-8. Used by zephctl encode.
#pragma once

#include <string>
#include <string_view>

namespace zephctl {

// False, with `error` naming the place, when `utf8` is not UTF-8 XML or a
// machine text holds a character the code page cannot carry.
bool ConvertDocumentToCodePage(std::string_view utf8, unsigned codePage, std::string& out,
                               std::string& error);

}  // namespace zephctl
