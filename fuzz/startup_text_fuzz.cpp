// The start-up texts from outside: the command line, the channel identifier
// and the installer's file name, and the packet's installconfig.ini. The
// first input byte picks what the rest is read as.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "app/command_line.h"
#include "app/installer.h"
#include "base/ini.h"
#include "base/strings.h"

namespace {

void Check(bool condition, const char* what) {
    if (!condition) {
        std::fprintf(stderr, "startup_text_fuzz: %s\n", what);
        std::abort();
    }
}

// Pairs bytes into little-endian UTF-16 units and drops an odd trailing byte; for example 41 00 42
// gives u"A".
std::u16string Units(const uint8_t* data, size_t size) {
    std::u16string text;
    for (size_t i = 0; i + 1 < size; i += 2) {
        text.push_back(static_cast<char16_t>(data[i] | (data[i + 1] << 8)));
    }
    return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) {
        return 0;
    }
    // 0 reads the rest as UTF-16 units, 1 as UTF-8 and 2 as an installconfig.ini in the GBK code
    // page; the choosing byte is then skipped.
    const uint8_t mode = data[0] % 3;
    ++data;
    --size;
    if (mode == 2) {
        const zeph::IniDocument ini = zeph::IniDocument::ParseBytes(
            std::string_view(reinterpret_cast<const char*>(data), size), zeph::kCodePageGbk);
        zeph::ChannelIds ids;
        // The ID value is read with a 256-character buffer, and only parsing it without crashing
        // matters.
        zeph::ParseChannelId(ini.GetString(u"install", u"ID", u"", 256), ids);
        ini.GetInt(u"install", u"source", 0);
        return 0;
    }
    const std::u16string text =
        mode == 0 ? Units(data, size)
                  : zeph::Utf8ToUtf16(std::string_view(reinterpret_cast<const char*>(data), size));
    const zeph::CommandLineArgs args = zeph::ParseCommandLine(text);
    args.GetInt(u"cid");
    // Sevens are preset so that a refused parse can be shown to leave every field untouched.
    zeph::ChannelIds ids{7, 7, 7, 7, 7};
    if (!zeph::ParseChannelId(text, ids)) {
        Check(ids == (zeph::ChannelIds{7, 7, 7, 7, 7}), "a failed parse wrote its outputs");
    }
    // The result is ignored; only a clean return is required here.
    zeph::ChannelIdFromFileName(text, ids);
    zeph::FileNameSaysSilent(text);
    // An empty id passes trivially, so this only requires that each returned character be a
    // decimal digit.
    const std::u16string softId = zeph::SoftIdFromFileName(text);
    for (char16_t c : softId) {
        Check(c >= u'0' && c <= u'9', "a software id with a non-digit");
    }
    // The name must not hold a path separator or be "..", so joining it to a folder cannot step
    // outside that folder.
    const std::u16string name = zeph::PartnerFileName(text);
    Check(name.find(u'\\') == std::u16string::npos && name.find(u'/') == std::u16string::npos &&
              name != u"..",
          "a partner file name that leaves the folder");
    return 0;
}
