// Container buttons.
#include "ui/controls/dialog_button.h"

#include "ui/bk_skin.h"
#include "ui/bk_style.h"

namespace zeph::ui {

bool CBkDialogButton::Load(const tinyxml2::XMLElement* xml) {
    // The base load runs first, so whatever the markup set for child-only drawing is overwritten
    // by the next line; the base result is passed on unchanged.
    const bool loaded = CBkDialog::Load(xml);
    // Whatever the markup says: its children are never hit.
    SetOnlyDrawChild(true);
    return loaded;
}

bool CBkDialogButton::NeedsRedrawOnStateChange(std::uint32_t oldState) const {
    return oldState != m_state;
}

void CBkDlgBtnEx2::DrawBackground(platform::DeviceContext& dc) {
    const BkStyle& style = Style();
    // Without a skin the inherited background is drawn and the border frame is skipped.
    if (style.skin.empty()) {
        CBkDialogButton::DrawBackground(dc);
        return;
    }
    if (m_border != 0) {
        // The border is a one-pixel opaque black frame, then the skin is stretched over the same
        // rectangle.
        dc.FrameRect(m_rect, platform::Pen{0xFF000000, 1});
    }
    DrawStretched(GetSkin(style.skin), dc, m_rect, CorrectedState(), IsDpiScaled(), Opacity());
}

}  // namespace zeph::ui
