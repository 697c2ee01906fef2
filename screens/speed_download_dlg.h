// KSpeedDowndloadDlg, the component toast (layout 11008): while the suite's
// security component is being set up, a small window in the screen's
// bottom-right corner shows how far it is, and after a failure a hint. It
// never takes the focus. The main window feeds it (percentage, failure) and
// hears its outcome with kMsgComponent; the toast then destroys itself.
//
//   working --1144--> failed --60 s--> code 1005
//   working --close--> 1004   failed --close--> 1006   cancel (value 2 only) --> 1003
//
// UI thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "screens/main_window.h"
#include "screens/main_window_messages.h"
#include "ui/host/dialog_impl.h"

namespace zeph::screens {

class KSpeedDowndloadDlg : public ui::CBkDialogImpl {
  public:
    static constexpr int kLayout = 11008;
    static constexpr std::uintptr_t kFailedTimer = 10001;
    static constexpr unsigned kFailedTimeoutMs = 60000;
    // Distance from the right and bottom edges of the work area.
    static constexpr int kMargin = 10;

    explicit KSpeedDowndloadDlg(ToastRequest request);

    // Creates the window, places it and shows it without activation; 0 on
    // failure.
    platform::WindowHandle Open();

    // The outcome value: 1 while working, 2 after a failure.
    int32_t Outcome() const { return m_outcome; }
    bool Failed() const { return m_failed; }

  protected:
    bool OnInitDialog() override;
    void OnElementNotify(const ui::ElementNotify& notify) override;
    std::optional<platform::LResult> OnDialogMessage(std::uint32_t message, platform::WParam wParam,
                                                     platform::LParam lParam) override;

  private:
    void PlaceAndShow();
    void OnFailed();
    // Tells the main window `code` with the outcome and goes.
    void End(ToastOutcome code);

    ToastRequest m_request;
    bool m_failed = false;
    int32_t m_outcome = 1;
    bool m_ended = false;
};

// The main window's toast factory: makes, shows and keeps a toast; its
// window, or 0. Toasts whose windows have gone are released at the next
// call.
platform::WindowHandle ShowSpeedDownloadToast(const ToastRequest& request);

}  // namespace zeph::screens
