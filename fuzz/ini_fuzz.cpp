// Reads arbitrary bytes as an INI file (UTF-16 with BOM, UTF-8, or a Chinese
// or Western ANSI code page) and looks every section and key up the ways the
// installer does; a lookup must agree with the raw value and respect the
// caller's buffer size.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "base/ini.h"

namespace {

void Check(bool condition, const char* what) {
    if (!condition) {
        std::fprintf(stderr, "ini_fuzz: %s\n", what);
        std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const unsigned codePage = size > 0 && (data[0] & 1) != 0 ? 936 : 1252;
    const zeph::IniDocument doc = zeph::IniDocument::ParseBytes(bytes, codePage);
    for (const auto& section : doc.SectionNames()) {
        Check(doc.HasSection(section), "a listed section is missing");
        for (const auto& key : doc.KeyNames(section)) {
            const auto value = doc.Find(section, key);
            Check(value.has_value(), "a listed key is missing");
            for (const size_t chars : {size_t{0}, size_t{1}, size_t{8}, size_t{1024}}) {
                const std::u16string got = doc.GetString(section, key, u"def", chars);
                Check(chars == 0 ? got.empty() : got.size() < chars, "a value overran its buffer");
                Check(value->starts_with(got), "a lookup differs from the raw value");
            }
            doc.GetInt(section, key, -1);
        }
        doc.Lines(section);
    }
    return 0;
}
