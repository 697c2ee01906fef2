// The self-shown dialog's modal run and the "cnm_showdow" border shadow.
#include "screens/msgbox_frame.h"

#include "platform/windows/window.h"
#include "ui/host/modal_support.h"

namespace zeph::screens {

CnmShadowPainter::CnmShadowPainter() {
    constexpr bool kLoading = true;
    m_picture.SetAttribute("skin", "cnm_showdow", kLoading);
    // Equal 28-pixel margins keep the picture's corners unscaled while its middle stretches over
    // the shadow window.
    for (const char* margin : {"margin_left", "margin_right", "margin_top", "margin_bottom"}) {
        m_picture.SetAttribute(margin, "28", kLoading);
    }
}

bool CnmShadowPainter::OnShadowPaint(platform::DeviceContext& dc, const platform::Rect& rect) {
    // The picture is fitted to whatever rectangle the shadow window passes, and the hook returns
    // true every time.
    m_picture.SetRect(rect);
    m_picture.OnPaint(dc);
    return true;
}

KSelfShownDialog::KSelfShownDialog(int layoutNumber) : CBkDialogImpl(layoutNumber) {
    // m_shadow is a member, so the pointer handed over stays valid exactly as long as the dialog.
    EnableShadow(CnmShadowPainter::kSize, &m_shadow);
}

void KSelfShownDialog::Finish(int32_t result) {
    // Only the first call sets the result; a later one, such as a close arriving after a click, is
    // ignored.
    if (m_finished) {
        return;
    }
    m_finished = true;
    m_result = result;
    // Wakes the loop, which looks at the flag after every message.
    if (Hwnd() != 0) {
        platform::PostMessage(Hwnd(), platform::WM_NULL);
    }
}

int32_t KSelfShownDialog::RunModal(platform::WindowHandle owner, OwnerWhileRunning mode) {
    // Reset so the same dialog object can be run again after an earlier run finished.
    m_finished = false;
    m_result = 0;
    const auto loop = [this](platform::WindowHandle hwnd) {
        platform::RunModalLoop(
            [&] { return m_finished || !platform::IsWindow(hwnd); },
            [&](const platform::Message& msg) { return ui::HandleDialogMessage(hwnd, msg); });
    };
    if (mode == OwnerWhileRunning::Untouched) {
        const platform::WindowHandle hwnd = Create(owner);
        if (hwnd == 0) {
            return 0;
        }
        loop(hwnd);
        // The window may already be gone; otherwise it is hidden before being destroyed.
        if (platform::IsWindow(hwnd)) {
            platform::ShowWindow(hwnd, platform::SW_HIDE);
            platform::DestroyWindow(hwnd);
        }
    } else {
        // ModalRun supplies the owner to create under and centre over, and is given the window
        // again once the loop ends.
        ui::ModalRun run(owner);
        const platform::WindowHandle hwnd = Create(run.Owner());
        if (hwnd == 0) {
            return 0;
        }
        ui::CentreOverOwner(hwnd, run.Owner());
        loop(hwnd);
        run.Finish(hwnd);
    }
    // A run ended by the window vanishing returns 0 rather than a leftover result.
    return m_finished ? m_result : 0;
}

}  // namespace zeph::screens
