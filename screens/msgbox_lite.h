// KLiteMsgbox, the installer windows' exit confirmation (layout 11004): a
// fixed question with "确定" and "取消". UI thread only.
#pragma once

#include "screens/message_boxes.h"
#include "screens/msgbox_base.h"

namespace zeph::screens {

class KLiteMsgbox : public KMsgboxBase {
  public:
    explicit KLiteMsgbox(InstallLogo logo);

    static constexpr int kLayout = 11004;
    static constexpr std::u16string_view kMessage = u"关闭后会中断软件安装流程，\n是否关闭？";

  protected:
    void Fill() override;
    int32_t ResultOfElement(int id) const override;
    int32_t ResultOfEnter() override { return kResultSecondButton; }

  private:
    InstallLogo m_logo;
};

}  // namespace zeph::screens
