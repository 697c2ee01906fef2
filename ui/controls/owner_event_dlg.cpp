// Reporting the mouse inside an owner-event container.
#include "ui/controls/owner_event_dlg.h"

#include <utility>

namespace zeph::ui {

namespace {

// The client point is packed in lParam as signed low and high words, so points left of or above
// the client area stay negative.
Point PointOf(platform::LParam lParam) {
    return {platform::LoWordSigned(lParam), platform::HiWordSigned(lParam)};
}

// This relies on the mouse message numbers from WM_MOUSEMOVE through WM_MOUSEWHEEL being
// contiguous; WM_MOUSELEAVE lies outside that range and is added on its own.
bool IsMouseMessage(std::uint32_t message) {
    return (message >= platform::WM_MOUSEMOVE && message <= platform::WM_MOUSEWHEEL) ||
           message == platform::WM_MOUSELEAVE;
}

// Walks the whole subtree. An element that already has a hook keeps it, but its children are still
// visited and hooked.
void Hook(CBkDialog& container, IBkMouseHook* hook) {
    for (const auto& child : container.Children()) {
        if (child->MouseHook() == nullptr) {
            child->SetMouseHook(hook);
        }
        if (child->IsContainer()) {
            Hook(static_cast<CBkDialog&>(*child), hook);
        }
    }
}

// Clears only hooks equal to this one, so hooks that other owners set in the subtree stay in
// place.
void Unhook(CBkDialog& container, IBkMouseHook* hook) {
    for (const auto& child : container.Children()) {
        if (child->MouseHook() == hook) {
            child->SetMouseHook(nullptr);
        }
        if (child->IsContainer()) {
            Unhook(static_cast<CBkDialog&>(*child), hook);
        }
    }
}

}  // namespace

CBkOwnerEventDlg::~CBkOwnerEventDlg() {
    // Children go after this destructor; none may call back into it.
    Unhook(*this, this);
}

bool CBkOwnerEventDlg::Load(const tinyxml2::XMLElement* xml) {
    // Reset so that a reload starts with no child recorded under the mouse.
    m_childUnder = 0;
    if (!CBkDialog::Load(xml)) {
        return false;
    }
    // Hooking comes after the base load, once the children exist; elements added later need
    // another HookChildren call.
    HookChildren();
    return true;
}

void CBkOwnerEventDlg::HookChildren() {
    Hook(*this, this);
}

void CBkOwnerEventDlg::Report(CBkWindow& element, std::uint32_t message, Point point) {
    if (m_listener != nullptr) {
        m_listener->OnOwnerEvent(*this, element, message, point);
    }
}

void CBkOwnerEventDlg::OnElementMouse(std::uint32_t message, CBkWindow* element, const Rect&,
                                      Point point) {
    if (element != nullptr) {
        Report(*element, message, point);
    }
}

platform::LResult CBkOwnerEventDlg::ProcessMessage(std::uint32_t message, platform::WParam wParam,
                                                   platform::LParam lParam) {
    // The base handles the message first, and its result is returned unchanged unless
    // onlydrawchild is set and the message is a mouse message.
    const platform::LResult result = CBkDialog::ProcessMessage(message, wParam, lParam);
    if (!OnlyDrawChild() || !IsMouseMessage(message)) {
        return result;
    }
    // The container has the mouse: the child under it is what it reports.
    const Point p = PointOf(lParam);
    CBkWindow* under = nullptr;
    if (message != platform::WM_MOUSELEAVE) {
        // Children are tried from last to first, so where they overlap the one drawn last wins.
        // Hidden and transparent children are skipped. For WM_MOUSELEAVE no child is searched, so
        // under stays null.
        for (auto it = Children().rbegin(); it != Children().rend(); ++it) {
            CBkWindow* child = it->get();
            if (child->IsVisible() && !child->IsTransparent()) {
                if (CBkWindow* hit = BkHandleMap::Find(child->HitTest(p, false))) {
                    under = hit;
                    break;
                }
            }
        }
    }
    // Handle 0 stands for no child. Example: when the mouse moves from child A to child B,
    // m_childUnder changes from A to B, A is reported a WM_MOUSELEAVE and then B the move. When
    // the container itself gets WM_MOUSELEAVE, A is reported only the leave.
    const ElementHandle handle = under != nullptr ? under->Handle() : 0;
    if (handle != m_childUnder) {
        if (CBkWindow* old = BkHandleMap::Find(std::exchange(m_childUnder, handle))) {
            Report(*old, platform::WM_MOUSELEAVE, p);
        }
    }
    if (under != nullptr && message != platform::WM_MOUSELEAVE) {
        Report(*under, message, p);
    }
    // In this mode every mouse message is marked handled and returns 0, whatever the base
    // returned.
    m_messageHandled = true;
    return 0;
}

}  // namespace zeph::ui
