// The recommendation pop-up: placement, answers and time-out.
#include "screens/recommend_pop_dlg.h"

#include "platform/windows/timer.h"
#include "platform/windows/ui_thread.h"
#include "platform/windows/window.h"
#include "screens/alt_screen_watch.h"

namespace zeph::screens {

namespace {

constexpr int kPicture = 2001;
constexpr int kClose = 2002;
constexpr int kAccept = 2003;
constexpr int kAcceptCaption = 20030;

// Posted to itself at initialisation: place in the corner and show.
constexpr uint32_t kMsgPlace = platform::WM_APP + 0x242;

}  // namespace

KRecommendPopDlg::KRecommendPopDlg(std::u16string picturePath, std::u16string buttonText)
    : KSelfShownDialog(kLayout),
      m_picture(std::move(picturePath)),
      m_buttonText(std::move(buttonText)) {}

// Placement is posted so it runs from the dialog's message loop after initialisation. The timer
// starts now, so the 30 seconds include any delay before the pop-up appears.
bool KRecommendPopDlg::OnInitDialog() {
    platform::PostMessage(Hwnd(), kMsgPlace);
    SetElementStringAttribute(kPicture, "filepath", m_picture);
    if (!m_buttonText.empty()) {
        SetElementText(kAcceptCaption, m_buttonText);
    }
    platform::SetTimer(Hwnd(), kTimeoutTimer, kTimeoutMs);
    return true;
}

// Aligns the window's bottom-right corner with the work area's: a 300×200 window on a work area
// from (0,0) to (1920,1040) goes to (1620,840).
void KRecommendPopDlg::PlaceAndShow() {
    const platform::WindowHandle hwnd = Hwnd();
    const platform::Rect window = platform::GetWindowRect(hwnd);
    const platform::Rect work = platform::GetWorkArea();
    platform::SetWindowPos(
        hwnd, 0, work.right - window.Width(), work.bottom - window.Height(), 0, 0,
        platform::SWP_NOSIZE | platform::SWP_NOZORDER | platform::SWP_NOACTIVATE);
    // The user is busy elsewhere: the offer must not take the keyboard.
    platform::ShowWindow(hwnd, platform::SW_SHOWNOACTIVATE);
    // The view's window is updated and handed on, not the frame's.
    platform::UpdateWindow(View().Hwnd());
    NotifyScreenShown(AltScreen::RecommendPopup, hwnd, View());
}

// The first answer wins: a click after the time-out, or a second click, is dropped. The timer is
// killed so it cannot answer again later.
void KRecommendPopDlg::Answer(RecommendAnswer answer) {
    if (IsFinished()) {
        return;
    }
    platform::KillTimer(Hwnd(), kTimeoutTimer);
    Finish(static_cast<int32_t>(answer));
}

RecommendAnswer KRecommendPopDlg::Run() {
    const int32_t result = RunModal(0, OwnerWhileRunning::Untouched);
    // A pop-up that could not be made, or went away without an answer,
    // counts as not answered.
    const RecommendAnswer answer =
        result == 0 ? RecommendAnswer::TimedOut : static_cast<RecommendAnswer>(result);
    // The closed notice gets the mapped answer, so a run that returned 0 reports TimedOut.
    NotifyScreenClosed(AltScreen::RecommendPopup, static_cast<int32_t>(answer));
    return answer;
}

void KRecommendPopDlg::OnElementNotify(const ui::ElementNotify& notify) {
    if (notify.code != ui::kNotifyCommand) {
        return;
    }
    // Commands whose sender is the frame itself carry dialog ids, not element ids.
    if (notify.hwndFrom == Hwnd()) {
        // Esc and the desktop's close decline; Enter accepts nothing.
        if (notify.itemId == ui::kIdCancel) {
            Answer(RecommendAnswer::Closed);
        }
        return;
    }
    // Element commands other than accept and close are ignored.
    if (notify.itemId == kAccept) {
        Answer(RecommendAnswer::Accepted);
    } else if (notify.itemId == kClose) {
        Answer(RecommendAnswer::Closed);
    }
}

std::optional<platform::LResult> KRecommendPopDlg::OnDialogMessage(std::uint32_t message,
                                                                   platform::WParam wParam,
                                                                   platform::LParam) {
    if (message == kMsgPlace) {
        PlaceAndShow();
        return 0;
    }
    // Only timer 1 is answered; any other timer goes to the default handling.
    if (message == platform::WM_TIMER && wParam == kTimeoutTimer) {
        Answer(RecommendAnswer::TimedOut);
        return 0;
    }
    return std::nullopt;
}

int32_t ShowRecommendPopup(const std::u16string& picturePath, const std::u16string& buttonText) {
    // Starts as TimedOut, so it stays that when the lambda never runs; the lambda writes it by
    // reference.
    auto answer = RecommendAnswer::TimedOut;
    platform::RunOnUiThread([&] { answer = KRecommendPopDlg(picturePath, buttonText).Run(); });
    return static_cast<int32_t>(answer);
}

}  // namespace zeph::screens
