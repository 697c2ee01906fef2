// Loads an arbitrary string table document and expands the references in
// the document's own text with it, and with an empty table, which may only
// remove text.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "base/strings.h"
#include "ui/bk_string.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace zeph;
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    ui::BkString& table = ui::BkString::Instance();
    table.Clear();
    table.LoadDocument(input);
    const std::u16string text = Utf8ToUtf16(input);
    ui::ReplaceStringReferences(text, table);
    // With no strings every reference goes and nothing is added.
    const ui::BkString empty;
    if (ui::ReplaceStringReferences(text, empty).size() > text.size()) {
        std::fprintf(stderr, "ui_string_fuzz: an empty table added text\n");
        std::abort();
    }
    return 0;
}
