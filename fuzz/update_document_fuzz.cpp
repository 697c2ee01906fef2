// The self-update document as the update server sends it: any bytes, read in
// a Chinese and a Western code page; an accepted document has every key.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "app/update_checker.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace zeph;
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    for (const unsigned codePage : {936u, 1252u}) {
        UpdateDocument document;
        if (ReadUpdateDocument(bytes, codePage, document) == UpdateDocumentError::None &&
            (document.url.empty() || document.md5.empty() || document.dir.empty())) {
            std::fprintf(stderr, "update_document_fuzz: an accepted document lacks a key\n");
            std::abort();
        }
    }
    return 0;
}
