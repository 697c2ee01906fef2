// A "dll" package for the launch and driver tests: its export appends the
// parameter text it was called with, as UTF-8, to the file that
// ZEPH_TEST_PACKAGE_OUT names, one line per call.
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

std::string ToUtf8(const char16_t* text) {
    std::string out;
    for (; *text != 0; ++text) {
        char32_t c = *text;
        if (c >= 0xD800 && c < 0xDC00 && text[1] >= 0xDC00 && text[1] < 0xE000) {
            c = 0x10000 + ((c - 0xD800) << 10) + (text[1] - 0xDC00);
            ++text;
        }
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += static_cast<char>(0xE0 | (c >> 12));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (c >> 18));
            out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

}  // namespace

extern "C" __attribute__((visibility("default"))) int ZephPackageMain(const char16_t* params) {
    const char* outPath = std::getenv("ZEPH_TEST_PACKAGE_OUT");
    if (outPath == nullptr) {
        return 1;
    }
    if (std::FILE* out = std::fopen(outPath, "ab")) {
        const std::string line = ToUtf8(params) + "\n";
        std::fwrite(line.data(), 1, line.size(), out);
        std::fclose(out);
    }
    return 0;
}
