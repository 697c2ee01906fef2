#include "rules/json_text.h"

#include <json/reader.h>

#include <memory>
#include <string>

namespace zeph {

bool ParseJsonText(std::string_view text, Json::Value& out) {
    const Json::CharReaderBuilder builder;
    const std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    std::string errors;
    try {
        return reader->parse(text.data(), text.data() + text.size(), &out, &errors);
    } catch (const Json::Exception&) {
        out = Json::Value();
        return false;
    }
}

}  // namespace zeph
