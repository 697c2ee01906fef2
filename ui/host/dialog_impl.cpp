// Dialog screens: creation, the modal run and the dialog window's messages.
#include "ui/host/dialog_impl.h"

#include "platform/windows/input.h"
#include "platform/windows/ui_thread.h"

namespace zeph::ui {

// The view is built with the same layout number, and Create loads that layout only if the view has
// not loaded it yet.
CBkDialogImpl::CBkDialogImpl(int layoutNumber)
    : m_layoutNumber(layoutNumber), m_view(layoutNumber) {}

// The shadow goes first. The window procedure is then swapped to DefWindowProc because the
// installed procedure captures this object, and m_hwnd is cleared before DestroyWindow.
CBkDialogImpl::~CBkDialogImpl() {
    m_shadow.reset();
    if (m_hwnd != 0 && platform::IsWindow(m_hwnd)) {
        // The screen's part is gone: the window ends without it.
        platform::SetWindowProc(m_hwnd, &platform::DefWindowProc);
        const platform::WindowHandle hwnd = m_hwnd;
        m_hwnd = 0;
        platform::DestroyWindow(hwnd);
    }
}

// The size and hook are kept for Create. If the shadow already exists, only its hook is changed
// now.
void CBkDialogImpl::EnableShadow(int size, IShadowPaintHook* hook) {
    m_shadowSize = size;
    m_shadowHook = hook;
    if (m_shadow) {
        m_shadow->SetPaintHook(hook);
    }
}

platform::WindowHandle CBkDialogImpl::Create(platform::WindowHandle owner) {
    // A second call returns the existing window without creating another.
    if (m_hwnd != 0) {
        return m_hwnd;
    }
    if (!m_view.IsLoaded() && !m_view.LoadLayout(m_layoutNumber)) {
        return 0;
    }
    const LayerSettings& layer = m_view.Layer();
    platform::WindowParams p;
    p.title = layer.title;
    p.style = layer.style & ~platform::WS_VISIBLE;
    p.exStyle = layer.exStyle & ~platform::WS_EX_LAYERED;
    p.parent = owner;
    p.rect = Rect{0, 0, layer.width, layer.height};
    // The lambda captures this, so the object must outlive the window; the destructor detaches it.
    p.proc = [this](platform::WindowHandle hwnd, std::uint32_t message, platform::WParam w,
                    platform::LParam l) { return DialogProc(hwnd, message, w, l); };
    // m_hwnd is not assigned from this call's result. DialogProc records the handle from the first
    // message the window gets.
    if (platform::CreateWindow(p) == 0) {
        m_hwnd = 0;
        return 0;
    }
    // WM_INITDIALOG carries the view's handle. When OnInitDialog returns false the answer is 0,
    // and the dialog window is destroyed again.
    if (m_view.Create(m_hwnd) == 0 ||
        platform::SendMessage(m_hwnd, platform::WM_INITDIALOG, m_view.Hwnd()) == 0) {
        platform::DestroyWindow(m_hwnd);
        m_hwnd = 0;
        return 0;
    }
    if (m_shadowSize > 0) {
        m_shadow = std::make_unique<CShadowWnd>();
        m_shadow->Create(m_hwnd, m_shadowSize);
        m_shadow->SetPaintHook(m_shadowHook);
    }
    // OnInitDialog has made the real windows by now, so each panel can show or hide them to match
    // their elements.
    for (CBkDialog* panel : {&m_view.Header(), &m_view.Body(), &m_view.Footer()}) {
        panel->SyncRealWindow();
    }
    return m_hwnd;
}

platform::LResult CBkDialogImpl::DoModal(platform::WindowHandle owner) {
    if (!platform::IsUiThread()) {
        // A pop-up asked for by a worker runs on the UI thread; the worker
        // waits for its answer.
        platform::LResult result = 0;
        // If the call cannot be run on the UI thread, execution falls through and the dialog runs
        // on the calling thread.
        if (platform::RunOnUiThread([&] { result = DoModal(owner); })) {
            return result;
        }
    }
    ModalRun run(owner);
    // Both are reset so that a result from an earlier run is not returned.
    m_ended = false;
    m_result = 0;
    if (Create(run.Owner()) == 0) {
        return 0;
    }
    const platform::WindowHandle hwnd = m_hwnd;
    CentreOverOwner(hwnd, run.Owner());
    run.Show(hwnd, m_activation);
    platform::SetFocus(hwnd);
    // The loop runs until m_ended is set; EndDialog posts WM_NULL so a waiting loop wakes up to
    // check it.
    run.Loop(hwnd, m_view.Hwnd(), [this] { return m_ended; });
    run.Finish(hwnd);
    m_hwnd = 0;
    // If the loop ended without EndDialog, the result is 0.
    return m_ended ? m_result : 0;
}

void CBkDialogImpl::EndDialog(platform::LResult result) {
    m_result = result;
    m_ended = true;
    if (m_hwnd != 0) {
        platform::PostMessage(m_hwnd, platform::WM_NULL);
    }
}

platform::LResult CBkDialogImpl::DialogProc(platform::WindowHandle hwnd, std::uint32_t message,
                                            platform::WParam wParam, platform::LParam lParam) {
    // The handle is taken from the first message. WM_NCDESTROY is excluded so the final message
    // does not record it again, and after that message m_hwnd is cleared.
    if (m_hwnd == 0 && message != platform::WM_NCDESTROY) {
        m_hwnd = hwnd;
    }
    if (m_shadow) {
        // The shadow sees every message, including those the screen's message map answers.
        m_shadow->OnOwnerMessage(message, wParam, lParam);
    }
    if (auto answer = OnDialogMessage(message, wParam, lParam)) {
        return *answer;
    }
    const platform::LResult result = HandleMessage(message, wParam, lParam);
    if (message == platform::WM_NCDESTROY) {
        m_hwnd = 0;
    }
    return result;
}

platform::LResult CBkDialogImpl::HandleMessage(std::uint32_t message, platform::WParam wParam,
                                               platform::LParam lParam) {
    const platform::WindowHandle hwnd = m_hwnd;
    const LayerSettings& layer = m_view.Layer();
    switch (message) {
        case platform::WM_INITDIALOG:
            return OnInitDialog() ? 1 : 0;
        case platform::WM_SIZE:
            // A minimized window neither moves the view nor changes any style.
            if (wParam == platform::SIZE_MINIMIZED) {
                return 0;
            }
            // When a window that cannot be resized is maximized, its WS_MAXIMIZE style is cleared,
            // it goes back to the layer's size and it is centred over its parent.
            if (wParam == platform::SIZE_MAXIMIZED && layer.resize == 0) {
                // A window that cannot be resized is centred instead.
                const auto style = platform::GetWindowLong(hwnd, platform::GWL_STYLE);
                platform::SetWindowLong(hwnd, platform::GWL_STYLE,
                                        style & ~static_cast<std::intptr_t>(platform::WS_MAXIMIZE));
                platform::SetWindowPos(
                    hwnd, 0, 0, 0, layer.width, layer.height,
                    platform::SWP_NOMOVE | platform::SWP_NOZORDER | platform::SWP_NOACTIVATE);
                CentreOverOwner(hwnd, platform::GetParent(hwnd));
                return 0;
            }
            if (m_view.Hwnd() != 0) {
                // The view always fills the dialog's client area.
                platform::MoveWindow(m_view.Hwnd(), platform::GetClientRect(hwnd), true);
            }
            return 0;
        case platform::WM_SETFOCUS:
            if (m_view.Hwnd() != 0) {
                platform::SetFocus(m_view.Hwnd());
            }
            return 0;
        case platform::WM_CLOSE:
            // Closing becomes the Cancel command; the window is not destroyed here, so the screen
            // decides what happens.
            platform::SendMessage(hwnd, platform::WM_COMMAND, kIdCancel);
            return 0;
        case platform::WM_ERASEBKGND:
        case platform::WM_NCACTIVATE:
            return 1;
        case platform::WM_GETMINMAXINFO:
            ApplyLayerSizeLimits(layer, *reinterpret_cast<platform::MinMaxInfo*>(lParam));
            return 0;
        case platform::WM_KEYDOWN:
            if (platform::IsWindowEnabled(hwnd) &&
                platform::GetKeyState(platform::VK_CONTROL) >= 0) {
                if (wParam == platform::VK_ESCAPE) {
                    platform::SendMessage(hwnd, platform::WM_COMMAND, kIdCancel);
                } else if (wParam == platform::VK_RETURN) {
                    platform::SendMessage(hwnd, platform::WM_COMMAND, kIdOk);
                }
            }
            return 0;
        case platform::WM_COMMAND: {
            const int id = static_cast<int>(platform::LoWord(wParam));
            // Only an OK or Cancel command with lParam 0, as sent by the cases above, becomes an
            // element notification. It comes from the view's control id and is sent to this
            // window, where the hwndFrom check at WM_NOTIFY lets it through.
            if (lParam == 0 && (id == kIdOk || id == kIdCancel)) {
                ElementNotify n;
                n.hwndFrom = hwnd;
                n.idFrom = kViewControlId;
                n.code = kNotifyCommand;
                n.itemId = static_cast<std::uint32_t>(id);
                platform::SendMessage(hwnd, platform::WM_NOTIFY, n.idFrom,
                                      reinterpret_cast<platform::LParam>(&n));
            }
            return 0;
        }
        case platform::WM_NOTIFY: {
            // Only the view's records and the dialog's own are element
            // notifications; real windows' go to the message map alone.
            const auto* n = reinterpret_cast<const ElementNotify*>(lParam);
            // Notifications from any other window are not passed to OnElementNotify.
            if (n != nullptr && (n->hwndFrom == m_view.Hwnd() || n->hwndFrom == hwnd)) {
                OnElementNotify(*n);
            }
            return 0;
        }
        default:
            return platform::DefWindowProc(hwnd, message, wParam, lParam);
    }
}

}  // namespace zeph::ui
