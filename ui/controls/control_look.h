// What the catalogue's controls share about their look: the colour and font
// of an element's class for its state, and colours with opacity in markup.
// UI thread only.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "ui/bk_style.h"

namespace zeph::ui {

// The text colour for a state: the element's own colour (else the class's),
// replaced by the class's disabled colour when disabled, else its push
// colour while pushed or its hover colour while hovered (when set).
// kNoColor when nothing applies.
Colorref StateTextColor(Colorref own, const BkStyle& style, std::uint32_t state, bool disabled);
// The font code for a state: own (else the class's), replaced by the class's
// push font while pushed or hover font while hovered (when set).
std::uint16_t StateFontCode(std::uint16_t own, const BkStyle& style, std::uint32_t state);

// "RRGGBB" (opaque) or "AARRGGBB"; nothing for anything else.
std::optional<platform::Argb> ParseArgb(std::string_view text);

}  // namespace zeph::ui
