// Container buttons: a `dlg` whose children are decoration. The button is
// always the hit element (hover, push and the command are its own), its look
// is its class's skin with the raw state (`dlgbtn`) or the corrected state
// (`dlgbtnEx2`), and its children follow its disabled state. UI thread
// only.
#pragma once

#include "ui/bk_dialog.h"

namespace zeph::ui {

class CBkDialogButton : public CBkDialog {
  public:
    explicit CBkDialogButton(const char* tag = "dlgbtn") : CBkDialog(tag) {}
    bool Load(const tinyxml2::XMLElement* xml) override;
    // Children draw state colours of their own (disabled), so every change
    // repaints.
    bool NeedsRedrawOnStateChange(std::uint32_t oldState) const override;
};

class CBkDlgBtnEx2 : public CBkDialogButton {
  public:
    CBkDlgBtnEx2() : CBkDialogButton("dlgbtnEx2") {}
    // The class skin with the corrected state; without one, the common
    // background.
    void DrawBackground(platform::DeviceContext& dc) override;
};

}  // namespace zeph::ui
