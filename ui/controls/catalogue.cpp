// Tag to class of the catalogue's controls.
#include "ui/controls/catalogue.h"

#include "ui/controls/rich_text.h"
#include "ui/controls/rich_text2.h"

namespace zeph::ui {

namespace {

template <typename T>
std::unique_ptr<CBkWindow> Make() {
    return std::make_unique<T>();
}

struct CatalogueEntry {
    std::string_view tag;
    std::unique_ptr<CBkWindow> (*make)();
};

constexpr CatalogueEntry kCatalogue[] = {
    {"richtext", &Make<CBkRichText>},
    {"richtextex", &Make<CBkRichTextEx>},
    {"richtext2", &Make<CBkRichText2Wnd>},
};

}  // namespace

std::unique_ptr<CBkWindow> CreateCatalogueElement(std::string_view tag) {
    for (const CatalogueEntry& entry : kCatalogue) {
        if (entry.tag == tag) {
            return entry.make();
        }
    }
    return nullptr;
}

}  // namespace zeph::ui
