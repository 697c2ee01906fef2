// Text elements: `text` and the clickable `link`. Their look is their style
// class's; a click on any element with an id is a command (the host sends
// it), so these add only when they repaint. UI thread only.
#pragma once

#include "ui/bk_window.h"

namespace zeph::ui {

// A text: background and text, sized by its text.
class CBkStatic : public CBkWindow {
  public:
    explicit CBkStatic(const char* tag = "text") : CBkWindow(tag) {}
};

// A clickable text. It repaints on a state change only when its class
// draws states differently: hover or push colours or fonts, or a skin
// whose picture changes with the state.
class CBkLink : public CBkStatic {
  public:
    CBkLink() : CBkStatic("link") {}
    bool NeedsRedrawOnStateChange(std::uint32_t oldState) const override;
};

}  // namespace zeph::ui
