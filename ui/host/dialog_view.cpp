// The child-window host.
#include "ui/host/dialog_view.h"

#include "platform/windows/input.h"

namespace zeph::ui {

CBkDialogView::CBkDialogView(int layoutNumber) : CBkHostWnd(HostKind::View) {
    SetLayoutNumber(layoutNumber);
}

// Creates a visible child that clips its siblings and children and is marked as a control parent.
// CreateHostWindow returns the existing handle when the window already exists, and it loads the
// layout first when none is loaded.
platform::WindowHandle CBkDialogView::Create(platform::WindowHandle parent,
                                             std::optional<Rect> rect, int controlId) {
    platform::WindowParams p;
    p.style = platform::WS_CHILD | platform::WS_VISIBLE | platform::WS_CLIPSIBLINGS |
              platform::WS_CLIPCHILDREN;
    p.exStyle = platform::WS_EX_CONTROLPARENT;
    p.parent = parent;
    p.controlId = controlId;
    // With no rect the view covers the parent's whole client area.
    p.rect = rect ? *rect : platform::GetClientRect(parent);
    return CreateHostWindow(p);
}

platform::LResult CBkDialogView::HandleMessage(std::uint32_t message, platform::WParam wParam,
                                               platform::LParam lParam) {
    // The dialog decides what Enter and Esc do; the view only has the focus.
    if (message == platform::WM_KEYDOWN &&
        (wParam == platform::VK_RETURN || wParam == platform::VK_ESCAPE)) {
        // SendMessage returns the parent's answer as this view's result. All other messages, and
        // other keys, go to the base handler.
        return platform::SendMessage(platform::GetParent(Hwnd()), message, wParam, lParam);
    }
    return CBkHostWnd::HandleMessage(message, wParam, lParam);
}

platform::WindowHandle CBkDialogView::NotifyTarget() const {
    return platform::GetParent(Hwnd());
}

std::uintptr_t CBkDialogView::NotifyIdFrom() const {
    // SendNotify uses this as idFrom whenever a notification leaves idFrom at 0, so the parent
    // sees the view's own control id.
    return static_cast<std::uintptr_t>(platform::GetDlgCtrlID(Hwnd()));
}

platform::WindowHandle CBkDialogView::DragWindow() const {
    // A drag that starts on the header moves the top-level ancestor, not the child view itself.
    return platform::GetAncestorTopLevel(Hwnd());
}

bool CBkDialogView::IsClickableTag(const CBkWindow& element) const {
    // A left press on a header element with one of these tags is treated as a click, not a drag.
    // The list differs from the top-level host's: it has "richtext" but not "radio", "imgradio",
    // "listwnd" or "dlgbtnEx2".
    return TagIsOneOf(element, {"button", "imgbtn", "dlgbtn", "tabctrl", "link", "skinbtn",
                                "imgbtnsized", "check", "slider", "richtext"});
}

}  // namespace zeph::ui
