// Tag to class for the installer's tags.
#include "ui/controls/core_tags.h"

#include "ui/controls/check_box.h"
#include "ui/controls/dialog_button.h"
#include "ui/controls/image_wnd.h"
#include "ui/controls/picture_file.h"
#include "ui/controls/progress.h"
#include "ui/controls/real_wnd.h"
#include "ui/controls/text_controls.h"

namespace zeph::ui {

namespace {

// Each instantiation is a plain function with no captures, so its address fits the
// function-pointer field and the table below can be constexpr.
template <typename T>
std::unique_ptr<CBkWindow> Make() {
    return std::make_unique<T>();
}

struct CoreTag {
    std::string_view tag;
    std::unique_ptr<CBkWindow> (*make)();
};

// Lookup is a linear scan in this order, comparing tags exactly and case-sensitively, so a tag
// listed twice would always resolve to its first entry.
constexpr CoreTag kCoreTags[] = {
    {"dlg", &Make<CBkDialog>},
    {"text", &Make<CBkStatic>},
    {"link", &Make<CBkLink>},
    {"img", &Make<CBkImageWnd>},
    {"imgbtn", &Make<CBkImageBtnWnd>},
    {"dlgbtn", &Make<CBkDialogButton>},
    {"dlgbtnEx2", &Make<CBkDlgBtnEx2>},
    {"progress", &Make<CBkProgress>},
    {"storageimage", &Make<CBkStorageImage>},
    {"expendimg", &Make<CBkExpendImg>},
    {"realwnd", &Make<CBkRealWnd>},
    {"realwnd2", &Make<CBkRealWnd2>},
    {"realwndex", &Make<CBkRealWndEx>},
    {"check", &Make<CBkCheckBox>},
    {"radio", &Make<CBkRadioBox>},
    {"customradio", &Make<CBkSelfDefineRadioBox>},
};

}  // namespace

std::unique_ptr<CBkWindow> MakeCoreControl(std::string_view tag) {
    for (const CoreTag& t : kCoreTags) {
        if (t.tag == tag) {
            // Each match builds a new default-constructed element owned by the caller.
            return t.make();
        }
    }
    // An unknown tag, the empty one included, falls through to nullptr.
    return nullptr;
}

}  // namespace zeph::ui
