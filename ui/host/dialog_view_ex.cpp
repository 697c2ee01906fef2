// The top-level host.
#include "ui/host/dialog_view_ex.h"

#include "platform/windows/input.h"
#include "platform/windows/ui_thread.h"

namespace zeph::ui {

CBkDialogViewEx::CBkDialogViewEx(int layoutNumber) : CBkHostWnd(HostKind::ViewEx) {
    SetLayoutNumber(layoutNumber);
}

CBkDialogViewEx::~CBkDialogViewEx() {
    // Destroys the shadow before the base destructor destroys the host window.
    m_shadow.reset();
}

platform::WindowHandle CBkDialogViewEx::Create(platform::WindowHandle owner,
                                               std::optional<Rect> rect) {
    // The layout must be loaded here, because the title, styles and size below are read from
    // Layer(). A layout number of 0 with nothing loaded fails.
    if (!IsLoaded() && (LayoutNumber() == 0 || !LoadLayout(LayoutNumber()))) {
        return 0;
    }
    platform::WindowParams p;
    p.title = Layer().title;
    // WS_VISIBLE is removed so the window is created hidden. DoModal shows it through run.Show
    // once it has been centred.
    p.style = GetWindowStyle() & ~platform::WS_VISIBLE;
    p.exStyle = GetWindowExStyle();
    p.parent = owner;
    if (rect) {
        p.rect = *rect;
    } else {
        const Rect work = platform::GetWorkArea();
        // Centres the window on the work area. For example, a work area of 0,0 to 1920,1040 and a
        // layer of 600x400 give left 660 and top 320.
        p.rect = Rect::FromSize(work.left + (work.Width() - Layer().width) / 2,
                                work.top + (work.Height() - Layer().height) / 2, Layer().width,
                                Layer().height);
    }
    const platform::WindowHandle hwnd = CreateHostWindow(p);
    // A shadow is made only when EnableShadow set a positive size before Create and the layer is
    // top-level. Calling EnableShadow afterwards only swaps the hook on a shadow that already
    // exists.
    if (hwnd != 0 && m_shadowSize > 0 && Layer().child == 0) {
        m_shadow = std::make_unique<CShadowWnd>();
        m_shadow->Create(hwnd, m_shadowSize);
        m_shadow->SetPaintHook(m_shadowHook);
    }
    return hwnd;
}

platform::LResult CBkDialogViewEx::DoModal(platform::WindowHandle owner, Activation activation) {
    // On a worker thread the whole call is re-run on the UI thread. If RunOnUiThread returns
    // false, execution falls through and the loop runs on the calling thread.
    if (!platform::IsUiThread()) {
        // Asked for by a worker: the window runs on the UI thread.
        platform::LResult result = 0;
        if (platform::RunOnUiThread([&] { result = DoModal(owner, activation); })) {
            return result;
        }
    }
    ModalRun run(owner);
    // A window that already exists is reused. Otherwise it is created with run.Owner(), not with
    // the owner that was passed in.
    if (Hwnd() == 0 && Create(run.Owner()) == 0) {
        return 0;
    }
    const platform::WindowHandle hwnd = Hwnd();
    CentreOverOwner(hwnd, run.Owner());
    run.Show(hwnd, activation);
    const platform::LResult result = RunModalLoop();
    // Runs after the loop returns, whether EndModalLoop ended it or the window went away.
    run.Finish(hwnd);
    return result;
}

platform::LResult CBkDialogViewEx::RunModalLoop() {
    const platform::WindowHandle hwnd = Hwnd();
    // Resetting the flag stops an earlier EndModalLoop from ending this loop at once. It also
    // means an EndModalLoop called before this point is lost.
    m_modalEnded = false;
    m_modalResult = 0;
    if (hwnd == 0) {
        return 0;
    }
    // The first lambda is the stop test and the second offers each message to HandleDialogMessage.
    // The loop ends when the flag is set or the window no longer exists.
    platform::RunModalLoop(
        [&] { return m_modalEnded || !platform::IsWindow(hwnd); },
        [&](const platform::Message& msg) { return HandleDialogMessage(hwnd, msg); });
    // A window destroyed without EndModalLoop yields 0.
    return m_modalEnded ? m_modalResult : 0;
}

void CBkDialogViewEx::EndModalLoop(platform::LResult result) {
    m_modalResult = result;
    m_modalEnded = true;
    // Wakes the loop, which checks the flag after every message.
    if (Hwnd() != 0) {
        // The WM_NULL post gives a loop that is waiting for messages a reason to return and test
        // the flag again.
        platform::PostMessage(Hwnd(), platform::WM_NULL);
    }
}

void CBkDialogViewEx::SetOpacity(std::uint8_t opacity) {
    // The opacity is stored even while the window is not layered. LayeredOpacity() passes it to
    // UpdateLayeredWindow on each layered paint.
    m_opacity = opacity;
    if (IsLayeredWindow()) {
        platform::SetLayeredOpacity(Hwnd(), opacity);
    }
}

void CBkDialogViewEx::EnableShadow(int size, IShadowPaintHook* hook) {
    // The size takes effect only at the next Create. An existing shadow keeps its size and
    // receives only the new hook.
    m_shadowSize = size;
    m_shadowHook = hook;
    if (m_shadow) {
        m_shadow->SetPaintHook(hook);
    }
}

bool CBkDialogViewEx::IsLayeredWindow() const {
    // Tests the window's actual extended style, not the layer's setting. A child layer never
    // counts as layered.
    return Hwnd() != 0 && Layer().child == 0 &&
           (static_cast<std::uint32_t>(platform::GetWindowLong(Hwnd(), platform::GWL_EXSTYLE)) &
            platform::WS_EX_LAYERED) != 0;
}

bool CBkDialogViewEx::IsClickableTag(const CBkWindow& element) const {
    return TagIsOneOf(element,
                      {"button", "imgbtn", "dlgbtn", "dlgbtnEx2", "tabctrl", "link", "skinbtn",
                       "imgbtnsized", "check", "radio", "slider", "imgradio", "listwnd"});
}

// `screen` is in screen coordinates. With a window left edge of 100 and kBorderBand 4, x values
// 100 to 103 are on the left band. With r.right at 500, x values 496 to 499 are on the right band.
platform::LResult CBkDialogViewEx::HitTestBorder(Point screen) {
    const Rect r = platform::GetWindowRect(Hwnd());
    if (!r.Contains(screen)) {
        return platform::HTNOWHERE;
    }
    // A window that is not resizable, or is maximized, reports client area everywhere inside it.
    if (!IsResizable() || platform::IsZoomed(Hwnd())) {
        return platform::HTCLIENT;
    }
    const bool left = screen.x < r.left + kBorderBand;
    const bool right = screen.x >= r.right - kBorderBand;
    const bool top = screen.y < r.top + kBorderBand;
    const bool bottom = screen.y >= r.bottom - kBorderBand;
    // Top and bottom are tested first, so a point in both a vertical and a horizontal band becomes
    // a corner code.
    if (top) {
        return left ? platform::HTTOPLEFT : right ? platform::HTTOPRIGHT : platform::HTTOP;
    }
    if (bottom) {
        return left ? platform::HTBOTTOMLEFT : right ? platform::HTBOTTOMRIGHT : platform::HTBOTTOM;
    }
    if (left) {
        return platform::HTLEFT;
    }
    return right ? platform::HTRIGHT : platform::HTCLIENT;
}

void CBkDialogViewEx::OnPainted() {
    // The shadow is not redrawn while a size or move is in progress.
    if (m_shadow && !m_shadow->InSizeMove()) {
        m_shadow->Update();
    }
}

platform::LResult CBkDialogViewEx::HandleMessage(std::uint32_t message, platform::WParam wParam,
                                                 platform::LParam lParam) {
    const platform::WindowHandle hwnd = Hwnd();
    if (m_shadow) {
        // The shadow sees every message first, including the ones this switch consumes.
        m_shadow->OnOwnerMessage(message, wParam, lParam);
    }
    switch (message) {
        case platform::WM_NCHITTEST:
            // The result is cached so that WM_MOUSEMOVE can tell whether the cursor was last over
            // the resize band.
            m_lastHit =
                HitTestBorder({platform::LoWordSigned(lParam), platform::HiWordSigned(lParam)});
            return m_lastHit;
        case platform::WM_NCMOUSEMOVE:
            // Over the resize band no element is under the mouse.
            LeaveHot();
            return 0;
        case platform::WM_MOUSEMOVE:
            // A client-area move that follows a non-client hit test only drops the hover; it does
            // not reach the elements.
            if (m_lastHit != platform::HTCLIENT) {
                LeaveHot();
                return 0;
            }
            break;
        case platform::WM_MOUSEWHEEL:
            // The wheel goes only to the hot element, and it is consumed even when there is no hot
            // element.
            if (CBkWindow* hot = Element(m_hot)) {
                hot->ProcessMessage(message, wParam, lParam);
            }
            return 0;
        case platform::WM_GETMINMAXINFO:
            // lParam points to the system's min/max structure, which is filled from the layer's
            // limits.
            ApplyLayerSizeLimits(Layer(), *reinterpret_cast<platform::MinMaxInfo*>(lParam));
            return 0;
        case platform::WM_MOVE:
            if (IsLayeredWindow()) {
                // Real windows of a layered host are top-level windows of
                // their own and follow it.
                for (CBkDialog* panel : {&Header(), &Body(), &Footer()}) {
                    panel->SyncRealWindow();
                }
            }
            return 0;
        case platform::WM_NOTIFY: {
            auto* n = reinterpret_cast<ElementNotify*>(lParam);
            // This host's own notifications go to OnElementNotify. Invalidate requests, and
            // notifications from other windows, fall through to the base handler, which repaints
            // or forwards them.
            if (n != nullptr && n->hwndFrom == hwnd && n->code != kNotifyInvalidate) {
                OnElementNotify(*n);
                return 0;
            }
            break;
        }
        case kMsgSetTooltipText:
            // wParam is a pointer to a null-terminated UTF-16 string, or 0 to clear the tip.
            Tooltip().SetText(wParam != 0
                                  ? std::u16string(reinterpret_cast<const char16_t*>(wParam))
                                  : std::u16string());
            return 0;
        case kMsgGetHostWindow:
            if (lParam != 0) {
                *reinterpret_cast<platform::WindowHandle*>(lParam) = hwnd;
            }
            // Answers 1 whether or not lParam supplied a place to write the handle.
            return 1;
        case kMsgIsLayeredHost:
            // Unlike IsLayeredWindow, this reads the layer's requested style, not the live window
            // style.
            return Layer().child == 0 && (Layer().exStyle & platform::WS_EX_LAYERED) != 0 ? 1 : 0;
        case kMsgInvalidatePacked:
            // wParam packs left and top, and lParam packs right and bottom, each as a signed
            // 16-bit value. For example, wParam 0x0014000A gives left 10 and top 20.
            Invalidate(Rect{platform::LoWordSigned(static_cast<platform::LParam>(wParam)),
                            platform::HiWordSigned(static_cast<platform::LParam>(wParam)),
                            platform::LoWordSigned(lParam), platform::HiWordSigned(lParam)});
            return 0;
        default:
            break;
    }
    return CBkHostWnd::HandleMessage(message, wParam, lParam);
}

}  // namespace zeph::ui
