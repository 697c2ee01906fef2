// The message boxes' effects, results and keys.
#include "screens/msgbox_base.h"

#include "platform/windows/window.h"

namespace zeph::screens {

namespace {

constexpr int kPlayOpening = 5;
constexpr int kPlayClosing = 0;

}  // namespace

KMsgboxBase::KMsgboxBase(int layoutNumber, AltScreen kind,
                         std::unique_ptr<ui::CWndAnimateBase> effect)
    : KSelfShownDialog(layoutNumber), m_kind(kind), m_effect(std::move(effect)) {
    m_effect->SetEffectKinds(0, 0);
    if (auto pacer = AltScreenEffectPacer()) {
        m_effect->SetPacer(std::move(pacer));
    }
}

bool KMsgboxBase::OnInitDialog() {
    Fill();
    platform::PostMessage(Hwnd(), kMsgPlayOpening);
    return true;
}

void KMsgboxBase::PlayOpening() {
    View().PaintBackBuffer();
    m_effect->SetPictureSource(&View().BackBuffer());
    // Without an effect (no window for it) the box shows itself at once.
    if (m_effect->PlayEffect(View().Hwnd(), kPlayOpening) == 0) {
        ShowOpened();
    }
}

void KMsgboxBase::ShowOpened() {
    if (m_shown || m_closing) {
        return;
    }
    m_shown = true;
    const platform::WindowHandle hwnd = Hwnd();
    platform::ShowWindow(hwnd, platform::SW_SHOW);
    // Painted at once: the box takes the place of the effect's last frame.
    platform::UpdateWindow(View().Hwnd());
    platform::SetForegroundWindow(hwnd);
    platform::SetFocus(hwnd);
    NotifyScreenShown(m_kind, hwnd, View());
}

void KMsgboxBase::Close(int32_t result) {
    // Only an open box answers, and only once.
    if (!m_shown || m_closing) {
        return;
    }
    m_closing = true;
    m_pending = result;
    View().InvalidateAll();
    View().PaintBackBuffer();
    m_effect->SetPictureSource(&View().BackBuffer());
    if (m_effect->PlayEffect(View().Hwnd(), kPlayClosing) == 0) {
        Finish(m_pending);
    }
}

void KMsgboxBase::OnElementNotify(const ui::ElementNotify& notify) {
    if (notify.code != ui::kNotifyCommand) {
        return;
    }
    // Enter, Esc and the system close come from the dialog itself.
    int32_t result = 0;
    if (notify.hwndFrom == Hwnd()) {
        result = notify.itemId == ui::kIdOk ? ResultOfEnter() : kResultCloseButton;
    } else {
        result = ResultOfElement(static_cast<int>(notify.itemId));
    }
    if (result == 0) {
        return;
    }
    if (FindElementById(kOptionId) != nullptr && GetElementCheck(kOptionId)) {
        result += kResultOptionChecked;
    }
    Close(result);
}

std::optional<platform::LResult> KMsgboxBase::OnDialogMessage(std::uint32_t message,
                                                              platform::WParam, platform::LParam) {
    switch (message) {
        case kMsgPlayOpening:
            PlayOpening();
            return 0;
        case ui::effect::kMsgEffectOpened:
            ShowOpened();
            return 0;
        case ui::effect::kMsgEffectClosed:
            Finish(m_pending);
            return 0;
        default:
            return std::nullopt;
    }
}

}  // namespace zeph::screens
