// Small element operations the screens share beyond the engine's own.
// UI thread only.
#pragma once

#include "ui/bk_view.h"

namespace zeph::screens {

// Enables or disables an element (a disabled one also loses its hover
// look) and repaints it. False when no element has the id.
bool SetElementEnabled(ui::CBkViewImpl& view, int id, bool enabled);
bool IsElementEnabled(ui::CBkViewImpl& view, int id);

}  // namespace zeph::screens
