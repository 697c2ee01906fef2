// When a link's look changes with its state.
#include "ui/controls/text_controls.h"

#include "ui/bk_skin.h"
#include "ui/bk_style.h"

namespace zeph::ui {

bool CBkLink::NeedsRedrawOnStateChange(std::uint32_t oldState) const {
    if (oldState == m_state) {
        return false;
    }
    const BkStyle& style = Style();
    // A change in the disabled bit always repaints. Other changes repaint only when a state-aware
    // skin, or any hover or push colour or font, makes the states look different.
    if (((oldState ^ m_state) & kStateDisabled) != 0) {
        return true;
    }
    if (!style.skin.empty() && !IgnoresState(GetSkin(style.skin))) {
        return true;
    }
    return style.crHover != kNoColor || style.crPush != kNoColor || style.crBgHover != kNoColor ||
           style.hoverFont != 0 || style.pushFont != 0;
}

}  // namespace zeph::ui
