// Delivery of control notifications to the screen.
#include "ui/controls/control_notify.h"

#include "platform/windows/window.h"
#include "ui/bk_view.h"

namespace zeph::ui {

platform::LResult SendElementNotify(const CBkWindow& from, ElementNotify& notify) {
    IContainer* container = from.Container();
    if (container == nullptr) {
        return 0;
    }
    const platform::WindowHandle host = container->GetContainerWindow();
    if (host == 0) {
        return 0;
    }
    // A child view reports to the dialog around it; a top-level host is the
    // screen's own window.
    const auto* view = dynamic_cast<const CBkViewImpl*>(container);
    const bool childView = view != nullptr && view->Kind() == HostKind::View;
    platform::WindowHandle target = host;
    if (childView) {
        if (const platform::WindowHandle parent = platform::GetParent(host); parent != 0) {
            target = parent;
        }
    }
    notify.hwndFrom = host;
    if (notify.idFrom == 0) {
        notify.idFrom = childView ? kViewControlId : kViewExId;
    }
    return platform::SendMessage(target, platform::WM_NOTIFY, notify.idFrom,
                                 reinterpret_cast<platform::LParam>(&notify));
}

void InvalidatePart(CBkWindow& element, const Rect& part) {
    const Rect r = part.Intersect(element.GetRect());
    if (!r.IsEmpty()) {
        element.NotifyInvalidate(r);
    }
}

}  // namespace zeph::ui
