// State colours and fonts of controls.
#include "ui/controls/control_look.h"

#include "ui/bk_window.h"

namespace zeph::ui {

Colorref StateTextColor(Colorref own, const BkStyle& style, std::uint32_t state, bool disabled) {
    if (disabled) {
        // Disabled wins over everything, even when the class's disabled colour is kNoColor.
        return style.crDisabled;
    }
    // Pushed is tested before hover, so the push colour wins when both bits are set; an unset
    // class colour falls through.
    if ((state & kStatePushed) != 0 && style.crPush != kNoColor) {
        return style.crPush;
    }
    if ((state & kStateHover) != 0 && style.crHover != kNoColor) {
        return style.crHover;
    }
    return own != kNoColor ? own : style.crText;
}

std::uint16_t StateFontCode(std::uint16_t own, const BkStyle& style, std::uint32_t state) {
    // Same priority as the colour: push before hover, and 0 means unset.
    if ((state & kStatePushed) != 0 && style.pushFont != 0) {
        return style.pushFont;
    }
    if ((state & kStateHover) != 0 && style.hoverFont != 0) {
        return style.hoverFont;
    }
    return own != 0 ? own : style.font;
}

std::optional<platform::Argb> ParseArgb(std::string_view text) {
    // Only 6 or 8 hex digits are accepted, so an empty string or "#FF0000" yields nothing.
    if (text.size() != 6 && text.size() != 8) {
        return std::nullopt;
    }
    std::uint32_t v = 0;
    for (char c : text) {
        int d = 0;
        if (c >= '0' && c <= '9') {
            d = c - '0';
        } else if (c >= 'a' && c <= 'f') {
            d = c - 'a' + 10;
        } else if (c >= 'A' && c <= 'F') {
            d = c - 'A' + 10;
        } else {
            return std::nullopt;
        }
        // Each digit shifts in 4 bits; 8 digits fill exactly 32 bits.
        v = (v << 4) | static_cast<std::uint32_t>(d);
    }
    // Six digits get full alpha: "FF0000" becomes 0xFFFF0000.
    return text.size() == 6 ? (0xFF000000u | v) : v;
}

}  // namespace zeph::ui
