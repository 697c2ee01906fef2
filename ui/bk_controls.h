// Making elements from tags. Tags with a class of their own get it (see
// controls/); the rest are stand-ins of their closest class: text elements,
// a picture from a skin, a generic element or a container.
#pragma once

#include "ui/bk_dialog.h"
#include "ui/controls/image_wnd.h"
#include "ui/controls/text_controls.h"

namespace zeph::ui {

// The element for an engine tag (`extended`: the host creator's tags),
// nullptr for a tag that is not one.
std::unique_ptr<CBkWindow> CreateEngineElement(std::string_view tag, bool extended);

}  // namespace zeph::ui
