// The window classes the layer provides itself (CreateWindow by class name).
#include "base/ascii.h"
#include "platform/windows/edit_control.h"
#include "platform/windows/window_internal.h"

namespace zeph::platform::internal {

WindowProc BuiltInClassProc(const WindowParams& params) {
    if (AsciiEqualsIgnoreCase(std::u16string_view(params.className), kEditClass)) {
        return MakeEditProc(params);
    }
    return nullptr;
}

}  // namespace zeph::platform::internal
