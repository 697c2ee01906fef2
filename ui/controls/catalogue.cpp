// Tag to class of the catalogue's controls.
#include "ui/controls/catalogue.h"

#include "ui/controls/buttons.h"
#include "ui/controls/core_extensions.h"
#include "ui/controls/icons.h"
#include "ui/controls/images.h"
#include "ui/controls/lines.h"
#include "ui/controls/list_wnd.h"
#include "ui/controls/owner_event_dlg.h"
#include "ui/controls/rich_text.h"
#include "ui/controls/rich_text2.h"
#include "ui/controls/scroll_bar.h"
#include "ui/controls/scroll_dlg.h"
#include "ui/controls/shapes.h"
#include "ui/controls/slider.h"
#include "ui/controls/tab_ctrl.h"

namespace zeph::ui {

namespace {

// Each instantiation default-constructs one class and hands it back as the base type, giving every
// table row a plain function pointer.
template <typename T>
std::unique_ptr<CBkWindow> Make() {
    return std::make_unique<T>();
}

// The tag views string literals, so the table needs no storage of its own.
struct CatalogueEntry {
    std::string_view tag;
    std::unique_ptr<CBkWindow> (*make)();
};

// Searched front to back with an exact, case-sensitive comparison; if a tag appeared twice, the
// first row would win.
constexpr CatalogueEntry kCatalogue[] = {
    {"button", &Make<CBkButton>},
    {"skinbtn", &Make<CBkSkinBtnWnd>},
    {"imgbtnsized", &Make<CBkImgbtnsized>},
    {"imgbg", &Make<CBkImageBg>},
    {"scrollimg", &Make<CBkImageScroll>},
    {"imggray", &Make<CBkImgGray>},
    {"imgex", &Make<CBkImageEx>},
    {"imgex2", &Make<CBkImageEx2>},
    {"imgrotale", &Make<CBkImageRotale>},
    {"memimage", &Make<CBkMemoryImage>},
    {"hicon", &Make<CBkHIcon>},
    {"icon", &Make<CBkIconWnd>},
    {"hr", &Make<CBkLine>},
    {"hrex", &Make<CBkLineEx>},
    {"lineviewex", &Make<CBkLineViewEx>},
    {"rundrect", &Make<CBkRoundRect>},
    {"rundrectpath", &Make<CBkRoundRectPath>},
    {"lineargradient", &Make<LinearGradientCtrl>},
    {"shadowtext", &Make<CBKShadowText>},
    {"tabctrl", &Make<CBkTabCtrl>},
    {"progressex", &Make<CBkProgressEx>},
    {"slider", &Make<BkSlider>},
    {"sliderviewex", &Make<CBkSliderViewEx>},
    {"scrollbar", &Make<CBkScrollBar>},
    {"listscrollbar", &Make<CBkWindowScollBar>},
    {"scrolldlg", &Make<CBKScrollDlg>},
    {"listwnd", &Make<CBkListWnd>},
    {"listitem", &Make<CBkListItem>},
    {"ownereventdlg", &Make<CBkOwnerEventDlg>},
    {"storageimageex", &Make<CBkStorageImageEx>},
    {"richtext", &Make<CBkRichText>},
    {"richtextex", &Make<CBkRichTextEx>},
    {"richtext2", &Make<CBkRichText2Wnd>},
};

}  // namespace

// Each call builds a new element owned by the caller; the scan is linear over the table.
std::unique_ptr<CBkWindow> CreateCatalogueElement(std::string_view tag) {
    for (const CatalogueEntry& entry : kCatalogue) {
        if (entry.tag == tag) {
            return entry.make();
        }
    }
    // An empty or unlisted tag reaches here.
    return nullptr;
}

}  // namespace zeph::ui
