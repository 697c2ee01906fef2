// The part both message boxes share: they fill their elements when the
// window initialises, open with a window effect and show themselves when it
// has drawn its last frame, and a click on one of their result elements
// stores the result and closes them with the effect. UI thread only.
//
//   filled --1125--> opening (hidden, effect plays) --1026--> shown
//   shown --result element, Enter, Esc--> closing (effect plays) --1027--> ended
#pragma once

#include <cstdint>
#include <memory>

#include "screens/alt_screen_watch.h"
#include "screens/msgbox_frame.h"
#include "ui/anim/wnd_animate.h"

namespace zeph::screens {

// Posted to itself at the end of the filling: paint and play the opening.
inline constexpr uint32_t kMsgPlayOpening = 1125;

// The results both boxes return (bits; the option adds its own).
inline constexpr int32_t kResultFirstButton = 1;
inline constexpr int32_t kResultSecondButton = 2;
inline constexpr int32_t kResultFirstLink = 4;
inline constexpr int32_t kResultSecondLink = 8;
inline constexpr int32_t kResultOptionChecked = 16;
inline constexpr int32_t kResultCloseButton = 32;

class KMsgboxBase : public KSelfShownDialog {
  protected:
    KMsgboxBase(int layoutNumber, AltScreen kind, std::unique_ptr<ui::CWndAnimateBase> effect);

    // Fills the elements from the box's arguments.
    virtual void Fill() = 0;
    // The result of a click on the element, 0 when it gives none.
    virtual int32_t ResultOfElement(int id) const = 0;
    // What Enter answers; Esc and the system close answer the close button.
    virtual int32_t ResultOfEnter() = 0;
    // The option element (absent from the shipped layouts) and its bit.
    static constexpr int kOptionId = 1005;

    bool OnInitDialog() override;
    void OnElementNotify(const ui::ElementNotify& notify) override;
    std::optional<platform::LResult> OnDialogMessage(std::uint32_t message, platform::WParam wParam,
                                                     platform::LParam lParam) override;

  private:
    void PlayOpening();
    void ShowOpened();
    void Close(int32_t result);

    AltScreen m_kind;
    std::unique_ptr<ui::CWndAnimateBase> m_effect;
    bool m_shown = false;
    bool m_closing = false;
    int32_t m_pending = 0;
};

}  // namespace zeph::screens
