// KRecommendPopDlg, the recommendation pop-up (layout 11005): a picture
// fetched from the configuration server with a call to action, shown in the
// bottom-right corner of the work area without taking the focus, before
// the driver launches a package that asks for it. It answers by click or,
// after 30 seconds without one, by itself.
//
// UI thread only; the driver's worker thread reaches it through
// ShowRecommendPopup, which runs it on the UI thread.
#pragma once

#include <cstdint>
#include <string>

#include "screens/msgbox_frame.h"

namespace zeph::screens {

// The answers (the driver reads them as IRecommendPopup's).
enum class RecommendAnswer : int32_t {
    Accepted = 1,  // button 2003
    Closed = 2,    // close button 2002, or Esc
    TimedOut = 3,  // timer 1 ran out
};

class KRecommendPopDlg : public KSelfShownDialog {
  public:
    // `buttonText` empty keeps the layout's caption.
    KRecommendPopDlg(std::u16string picturePath, std::u16string buttonText);

    static constexpr int kLayout = 11005;
    static constexpr std::uintptr_t kTimeoutTimer = 1;
    static constexpr unsigned kTimeoutMs = 30000;

    RecommendAnswer Run();

  protected:
    bool OnInitDialog() override;
    void OnElementNotify(const ui::ElementNotify& notify) override;
    std::optional<platform::LResult> OnDialogMessage(std::uint32_t message, platform::WParam wParam,
                                                     platform::LParam lParam) override;

  private:
    void PlaceAndShow();
    void Answer(RecommendAnswer answer);

    std::u16string m_picture;
    std::u16string m_buttonText;
};

// Runs the pop-up on the UI thread from any thread and returns its answer
// (TimedOut when there is no UI thread to show it on).
int32_t ShowRecommendPopup(const std::u16string& picturePath, const std::u16string& buttonText);

}  // namespace zeph::screens
