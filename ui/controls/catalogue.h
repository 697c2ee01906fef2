// The element classes of the control catalogue by tag, for the tag factory.
#pragma once

#include <memory>
#include <string_view>

#include "ui/bk_window.h"

namespace zeph::ui {

// A new element of the catalogue's class for `tag`; nullptr for a tag the
// catalogue does not make (the factory's own classes then apply).
std::unique_ptr<CBkWindow> CreateCatalogueElement(std::string_view tag);

}  // namespace zeph::ui
