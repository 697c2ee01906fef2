/*
 * Toggles and reads the disabled state of an element found by id in a view.
 */
#include "screens/element_state.h"

namespace zeph::screens {

bool SetElementEnabled(ui::CBkViewImpl& view, int id, bool enabled) {
    ui::CBkWindow* element = view.FindElementById(id);
    if (element == nullptr) {
        return false;
    }
    if (enabled) {
        // Enabling touches only the disabled state; disabling, below, also drops the hover state.
        element->ModifyState(0, ui::kStateDisabled);
    } else {
        element->ModifyState(ui::kStateDisabled, ui::kStateHover);
    }
    element->NotifyInvalidate();
    return true;
}

bool IsElementEnabled(ui::CBkViewImpl& view, int id) {
    ui::CBkWindow* element = view.FindElementById(id);
    // A missing element reads as disabled.
    return element != nullptr && !element->IsDisabledDeep();
}

}  // namespace zeph::screens
