// What the message boxes and the recommendation pop-up share: a dialog
// screen that decides itself when it appears (after its opening effect, or
// in its corner without activation) and ends with a result, and the border
// shadow they paint from the skin "cnm_showdow". UI thread only.
#pragma once

#include <cstdint>

#include "ui/controls/picture_file.h"
#include "ui/host/dialog_impl.h"

namespace zeph::screens {

// The shadow window's picture: "cnm_showdow" as a nine-part picture with
// 28-pixel margins over the whole shadow window.
class CnmShadowPainter : public ui::IShadowPaintHook {
  public:
    CnmShadowPainter();
    bool OnShadowPaint(platform::DeviceContext& dc, const platform::Rect& rect) override;

    // How far the shadow reaches beyond the box on every side.
    static constexpr int kSize = 12;

  private:
    ui::CBkExpendImg m_picture;
};

// Whether the window under a modal screen takes input meanwhile.
enum class OwnerWhileRunning {
    Disabled,   // a modal box over its owner
    Untouched,  // a pop-up beside the other windows
};

class KSelfShownDialog : public ui::CBkDialogImpl {
  public:
    // Creates the dialog hidden (owned by `owner`, or the active window
    // when 0) and runs until Finish or until the window went away; the
    // screen shows itself meanwhile. Returns the result given to Finish, 0
    // when the dialog could not be made or ended otherwise.
    int32_t RunModal(platform::WindowHandle owner, OwnerWhileRunning mode);

  protected:
    explicit KSelfShownDialog(int layoutNumber);

    // Ends the modal run with `result` (the first call counts).
    void Finish(int32_t result);
    bool IsFinished() const { return m_finished; }

  private:
    bool m_finished = false;
    int32_t m_result = 0;
    CnmShadowPainter m_shadow;
};

}  // namespace zeph::screens
