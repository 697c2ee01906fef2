// KNewMsgbox, the general message box (layout 11003): up to three text
// lines beside an icon, up to two buttons or links, a blue gradient header.
// UI thread only.
#pragma once

#include "screens/message_boxes.h"
#include "screens/msgbox_base.h"

namespace zeph::screens {

class KNewMsgbox : public KMsgboxBase {
  public:
    explicit KNewMsgbox(NewMsgboxArgs args);
    ~KNewMsgbox() override;

    static constexpr int kLayout = 11003;

  protected:
    void Fill() override;
    int32_t ResultOfElement(int id) const override;
    int32_t ResultOfEnter() override;

  private:
    void FillMessage();
    void FillButtons();

    // Paints the header's gradient under element 115.
    class HeaderGradient : public ui::IBkWindowPaintHook {
      public:
        bool OnElementPaint(ui::CBkWindow* element, platform::DeviceContext& dc,
                            const platform::Rect& rect, ui::PaintStage stage) override;
    };

    NewMsgboxArgs m_args;
    HeaderGradient m_gradient;
};

}  // namespace zeph::screens
