// Delivery of control notifications to the screen.
#include "ui/controls/control_notify.h"

#include "platform/windows/window.h"
#include "ui/bk_view.h"

namespace zeph::ui {

namespace {

// A child view reports to the dialog around it; a top-level host is the
// screen's own window.
bool IsChildView(const CBkWindow& from) {
    const auto* view = dynamic_cast<const CBkViewImpl*>(from.Container());
    return view != nullptr && view->Kind() == HostKind::View;
}

platform::WindowHandle HostWindow(const CBkWindow& from) {
    const IContainer* container = from.Container();
    return container != nullptr ? container->GetContainerWindow() : 0;
}

}  // namespace

platform::WindowHandle NotifyTarget(const CBkWindow& from) {
    const platform::WindowHandle host = HostWindow(from);
    if (host != 0 && IsChildView(from)) {
        if (const platform::WindowHandle parent = platform::GetParent(host); parent != 0) {
            return parent;
        }
    }
    return host;
}

platform::LResult SendElementNotify(const CBkWindow& from, ElementNotify& notify) {
    IContainer* container = from.Container();
    return container != nullptr ? container->SendNotify(notify) : 0;
}

void InvalidatePart(CBkWindow& element, const Rect& part) {
    const Rect r = part.Intersect(element.GetRect());
    if (!r.IsEmpty()) {
        element.NotifyInvalidate(r);
    }
}

}  // namespace zeph::ui
