// JSON text from outside (server answers, stored fields) read with jsoncpp.
// jsoncpp throws on some inputs instead of failing (nesting deeper than its
// stack limit), so every parse goes through here. Any thread.
#pragma once

#include <json/value.h>

#include <string_view>

namespace zeph {

// The value, or false for text that is not JSON (or nests too deep).
bool ParseJsonText(std::string_view text, Json::Value& out);

}  // namespace zeph
