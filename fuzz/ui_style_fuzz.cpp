// Loads an arbitrary style document (two of them, to merge) and looks its
// classes up by the names the input gives.
#include <tinyxml2.h>

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "ui/bk_style.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace zeph;
    std::string_view input(reinterpret_cast<const char*>(data), size);
    const std::size_t nul = input.find('\0');
    const std::string_view first = input.substr(0, nul);
    const std::string_view second =
        nul == std::string_view::npos ? std::string_view() : input.substr(nul + 1);
    ui::BkStylePool& pool = ui::BkStylePool::Instance();
    pool.Reset();
    pool.LoadDocument(first);
    pool.LoadDocument(second);
    tinyxml2::XMLDocument doc;
    if (doc.Parse(first.data(), first.size()) == tinyxml2::XML_SUCCESS && doc.RootElement()) {
        for (const auto* e = doc.RootElement()->FirstChildElement(); e != nullptr;
             e = e->NextSiblingElement()) {
            if (const char* name = e->Attribute("name")) {
                const ui::BkStyle& style = pool.FindStyle(name);
                (void)pool.Has(style.skin);
            }
        }
    }
    (void)pool.FindStyle("");
    return 0;
}
