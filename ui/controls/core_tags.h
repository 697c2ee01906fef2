// The installer's tags that have classes of their own: the element for the
// tag, or nullptr when the tag is not one of them.
#pragma once

#include <memory>
#include <string_view>

#include "ui/bk_window.h"

namespace zeph::ui {

std::unique_ptr<CBkWindow> MakeCoreControl(std::string_view tag);

}  // namespace zeph::ui
