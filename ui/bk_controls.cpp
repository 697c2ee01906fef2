// Element classes by tag.
#include "ui/bk_controls.h"

#include <span>

#include "ui/controls/catalogue.h"
#include "ui/controls/core_tags.h"
#include "ui/anim/animate_node.h"
#include "ui/anim/pag_item.h"
#include "ui/bk_dpi.h"
#include "ui/bk_skin.h"

namespace zeph::ui {

namespace {

// Picks the class that Make falls back to when neither the core controls nor the catalogue know a
// tag.
enum class Shape { Container, Text, Image, Plain, Animate, PagItem };

struct TagEntry {
    const char* tag;
    Shape shape;
};

// The container's own tags, in the order they are tried.
constexpr TagEntry kContainerTags[] = {
    {"dlg", Shape::Container},
    {"text", Shape::Text},
    {"button", Shape::Text},
    {"img", Shape::Image},
    {"imgbg", Shape::Image},
    {"scrollimg", Shape::Image},
    {"progress", Shape::Plain},
    {"progressex", Shape::Plain},
    {"imgbtn", Shape::Image},
    {"skinbtn", Shape::Image},
    {"realwnd", Shape::Plain},
    {"realwnd2", Shape::Plain},
    {"hr", Shape::Plain},
    {"check", Shape::Text},
    {"icon", Shape::Image},
    {"tabctrl", Shape::Container},
    {"radio", Shape::Text},
    {"customradio", Shape::Text},
    {"richtext", Shape::Text},
    {"link", Shape::Text},
    {"memimage", Shape::Image},
    {"storageimage", Shape::Image},
    {"storageimageex", Shape::Image},
    {"imgbtnsized", Shape::Image},
    {"imggray", Shape::Image},
    {"imgex", Shape::Image},
    {"imgrotale", Shape::Image},
    {"slider", Shape::Plain},
    {"dlgbtn", Shape::Container},
    {"hicon", Shape::Image},
};

// The host creator's tags, in order.
constexpr TagEntry kCreatorTags[] = {
    {"listwnd", Shape::Container},
    {"scrolldlg", Shape::Container},
    {"listitem", Shape::Container},
    {"rundrect", Shape::Plain},
    {"rundrectpath", Shape::Plain},
    {"expendimg", Shape::Image},
    {"realwndex", Shape::Plain},
    {"shadowtext", Shape::Text},
    {"richtextex", Shape::Text},
    {"imgex2", Shape::Image},
    {"hrex", Shape::Plain},
    {"listscrollbar", Shape::Plain},
    {"scrollbar", Shape::Plain},
    {"dlgbtnEx2", Shape::Container},
    {"richtext2", Shape::Text},
    {"lineviewex", Shape::Plain},
    {"pagitem", Shape::PagItem},
    {"animate", Shape::Animate},
    {"ownereventdlg", Shape::Container},
    {"sliderviewex", Shape::Container},
    {"lineargradient", Shape::Plain},
};

// A core control made for the tag wins. Otherwise the shape picks the class, and Plain falls
// through to a generic element carrying the tag. The animate and pag item classes are built
// without the tag.
std::unique_ptr<CBkWindow> Make(const TagEntry& entry) {
    if (auto own = MakeCoreControl(entry.tag)) {
        return own;
    }
    switch (entry.shape) {
        case Shape::Container:
            return std::make_unique<CBkDialog>(entry.tag);
        case Shape::Text:
            return std::make_unique<CBkStatic>(entry.tag);
        case Shape::Image:
            return std::make_unique<CBkImageWnd>(entry.tag);
        case Shape::Animate:
            return std::make_unique<CBKAnimateNode>();
        case Shape::PagItem:
            return std::make_unique<CBkPagItem>();
        case Shape::Plain:
            break;
    }
    return std::make_unique<CBkWindow>(entry.tag);
}

}  // namespace

// Only one table is searched: with `extended` a container tag such as "dlg" returns nullptr, and
// without it a creator tag does. Matching is exact and case-sensitive, so "dlgbtnex2" finds
// nothing, and "imgex2" never matches "imgex". For a known tag the catalogue is asked first, and
// Make is the fallback.
std::unique_ptr<CBkWindow> CreateEngineElement(std::string_view tag, bool extended) {
    // The explicit dynamic-extent span gives both arms of the conditional one type.
    for (const TagEntry& entry :
         extended ? std::span(kCreatorTags) : std::span<const TagEntry>(kContainerTags)) {
        if (tag == entry.tag) {
            if (auto element = CreateCatalogueElement(tag)) {
                return element;
            }
            return Make(entry);
        }
    }
    return nullptr;
}

}  // namespace zeph::ui
