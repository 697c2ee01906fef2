// The component toast: setup, placement, progress, failure and outcomes.
#include "screens/speed_download_dlg.h"

#include <vector>

#include "base/format.h"
#include "base/strings.h"
#include "platform/machine/files.h"
#include "platform/windows/timer.h"
#include "platform/windows/window.h"
#include "screens/alt_screen_watch.h"
#include "screens/main_window_messages.h"

namespace zeph::screens {

namespace {

constexpr int kClose = 1001;
constexpr int kIconFile = 1002;
constexpr int kIcon = 1003;
constexpr int kStatus = 1004;
constexpr int kDoneLabel = 1005;
constexpr int kPercent = 1006;
constexpr int kFailureHint = 1007;
constexpr int kCancel = 1008;

// Posted to itself at initialisation: place in the corner and show.
constexpr uint32_t kMsgPlace = platform::WM_APP + 0x243;

// The notification value that offers a cancel button.
constexpr intptr_t kValueWithCancel = 2;

}  // namespace

KSpeedDowndloadDlg::KSpeedDowndloadDlg(ToastRequest request)
    : CBkDialogImpl(kLayout), m_request(std::move(request)) {}

platform::WindowHandle KSpeedDowndloadDlg::Open() {
    return Create(m_request.parent);
}

bool KSpeedDowndloadDlg::OnInitDialog() {
    const std::u16string icon = m_request.resourceFolder + u"\\soft.ico";
    if (platform::FileExists(icon)) {
        SetElementStringAttribute(kIconFile, "filepath", icon);
        SetElementVisible(kIconFile, true);
        SetElementVisible(kIcon, false);
    }
    if (m_request.value == kValueWithCancel) {
        SetElementVisible(kCancel, true);
    }
    if (!m_request.componentName.empty()) {
        SetElementText(kStatus, m_request.componentName);
    }
    platform::PostMessage(Hwnd(), kMsgPlace);
    return true;
}

void KSpeedDowndloadDlg::PlaceAndShow() {
    const platform::WindowHandle hwnd = Hwnd();
    const platform::Rect window = platform::GetWindowRect(hwnd);
    const platform::Rect work = platform::GetWorkArea();
    platform::SetWindowPos(
        hwnd, 0, work.right - window.Width() - kMargin, work.bottom - window.Height() - kMargin, 0,
        0, platform::SWP_NOSIZE | platform::SWP_NOZORDER | platform::SWP_NOACTIVATE);
    // The install goes on in the main window; the toast only tells.
    platform::ShowWindow(hwnd, platform::SW_SHOWNOACTIVATE);
    platform::UpdateWindow(View().Hwnd());
    NotifyScreenShown(AltScreen::SpeedDownload, hwnd, View());
}

void KSpeedDowndloadDlg::OnFailed() {
    if (m_failed) {
        return;
    }
    m_failed = true;
    SetElementVisible(kDoneLabel, false);
    SetElementVisible(kPercent, false);
    SetElementVisible(kCancel, false);
    SetElementVisible(kFailureHint, true);
    SetElementText(kStatus, U16("安全组件初始化失败"));
    m_outcome = 2;
    platform::SetTimer(Hwnd(), kFailedTimer, kFailedTimeoutMs);
}

void KSpeedDowndloadDlg::End(ToastOutcome code) {
    if (m_ended) {
        return;
    }
    m_ended = true;
    const platform::WindowHandle hwnd = Hwnd();
    platform::KillTimer(hwnd, kFailedTimer);
    if (m_request.mainWindow != 0) {
        platform::PostMessage(m_request.mainWindow, kMsgComponent,
                              static_cast<platform::WParam>(code), m_outcome);
    }
    platform::ShowWindow(hwnd, platform::SW_HIDE);
    platform::DestroyWindow(hwnd);
    NotifyScreenClosed(AltScreen::SpeedDownload, static_cast<int32_t>(code));
}

void KSpeedDowndloadDlg::OnElementNotify(const ui::ElementNotify& notify) {
    if (notify.code != ui::kNotifyCommand || notify.hwndFrom == Hwnd()) {
        return;
    }
    if (notify.itemId == kClose) {
        End(m_failed ? ToastOutcome::ClosedAfterFailure : ToastOutcome::ClosedWhileWorking);
    } else if (notify.itemId == kCancel) {
        End(ToastOutcome::Cancelled);
    }
}

std::optional<platform::LResult> KSpeedDowndloadDlg::OnDialogMessage(std::uint32_t message,
                                                                     platform::WParam wParam,
                                                                     platform::LParam) {
    switch (message) {
        case kMsgPlace:
            PlaceAndShow();
            return 0;
        case kMsgToastProgress:
            SetElementText(kPercent, FormatW(u"%d%%", static_cast<int>(wParam)));
            return 0;
        case kMsgToastFailed:
            OnFailed();
            return 0;
        case platform::WM_TIMER:
            if (wParam != kFailedTimer) {
                return std::nullopt;
            }
            End(ToastOutcome::TimedOutAfterFailure);
            return 0;
        default:
            return std::nullopt;
    }
}

platform::WindowHandle ShowSpeedDownloadToast(const ToastRequest& request) {
    // A toast's window goes when it ends or when the main window destroys
    // it; the object stays until here, out of its own window procedure.
    static std::vector<std::unique_ptr<KSpeedDowndloadDlg>> toasts;
    std::erase_if(toasts, [](const auto& toast) {
        return toast->Hwnd() == 0 || !platform::IsWindow(toast->Hwnd());
    });
    auto toast = std::make_unique<KSpeedDowndloadDlg>(request);
    const platform::WindowHandle hwnd = toast->Open();
    if (hwnd == 0) {
        return 0;
    }
    toasts.push_back(std::move(toast));
    return hwnd;
}

}  // namespace zeph::screens
