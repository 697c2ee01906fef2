// The base of screens that are top-level dialogs (message boxes, pop-ups):
// a window made from the layer's settings with a `CBkDialogView` as its
// only child (control id 1000), run modally. The screen derives from it,
// creates its real child windows in OnInitDialog (as children of View()),
// and reacts to notifications in OnElementNotify; Enter and Esc (without
// Ctrl) and closing the window arrive as the command for item 1 (OK) or 2
// (Cancel). UI thread only, except DoModal.
#pragma once

#include <memory>
#include <optional>

#include "ui/host/dialog_view.h"
#include "ui/host/modal_support.h"
#include "ui/host/shadow_wnd.h"

namespace zeph::ui {

// WM_COMMAND identifiers of the two standard answers.
inline constexpr int kIdOk = 1;
inline constexpr int kIdCancel = 2;

class CBkDialogImpl {
  public:
    explicit CBkDialogImpl(int layoutNumber);
    virtual ~CBkDialogImpl();
    CBkDialogImpl(const CBkDialogImpl&) = delete;
    CBkDialogImpl& operator=(const CBkDialogImpl&) = delete;

    // Loads the layout when needed, creates the dialog window (hidden) and
    // the view, sends WM_INITDIALOG, then shows or hides the real windows to
    // match their elements. 0 (and no window) on failure.
    platform::WindowHandle Create(platform::WindowHandle owner);
    // Creates and shows the dialog over its owner (the active window when 0)
    // and runs it until EndDialog; the owner is disabled meanwhile. Returns
    // EndDialog's result, 0 when the dialog could not be made. Any thread:
    // called on another thread than the UI thread, the dialog runs on the
    // UI thread and the caller waits for it.
    platform::LResult DoModal(platform::WindowHandle owner = 0);
    void EndDialog(platform::LResult result);

    platform::WindowHandle Hwnd() const { return m_hwnd; }
    CBkDialogView& View() { return m_view; }
    // Whether DoModal brings the window to the front.
    void SetActivation(Activation activation) { m_activation = activation; }
    // A drop shadow `size` pixels wide, optionally drawn by a hook; made
    // with the window.
    void EnableShadow(int size, IShadowPaintHook* hook = nullptr);
    CShadowWnd* Shadow() { return m_shadow.get(); }

    // The view's element operations.
    CBkWindow* FindElementById(int id) { return m_view.FindElementById(id); }
    bool SetElementText(int id, std::u16string_view text) {
        return m_view.SetElementText(id, text);
    }
    bool SetElementAttribute(int id, std::string_view name, std::string_view value) {
        return m_view.SetElementAttribute(id, name, value);
    }
    bool SetElementStringAttribute(int id, std::string_view name, std::u16string_view value) {
        return m_view.SetElementStringAttribute(id, name, value);
    }
    bool SetElementVisible(int id, bool visible) { return m_view.SetElementVisible(id, visible); }
    bool SetElementCheck(int id, bool checked) { return m_view.SetElementCheck(id, checked); }
    bool GetElementCheck(int id) { return m_view.GetElementCheck(id); }

  protected:
    // WM_INITDIALOG: the view exists; false ends the creation.
    virtual bool OnInitDialog() { return true; }
    // Notifications of the view's elements, and the commands for items 1
    // and 2.
    virtual void OnElementNotify(const ElementNotify&) {}
    // The screen's message map on the dialog window: it sees every message
    // first, and an answer ends the message there.
    virtual std::optional<platform::LResult> OnDialogMessage(std::uint32_t, platform::WParam,
                                                             platform::LParam) {
        return std::nullopt;
    }

  private:
    platform::LResult DialogProc(platform::WindowHandle hwnd, std::uint32_t message,
                                 platform::WParam wParam, platform::LParam lParam);
    platform::LResult HandleMessage(std::uint32_t message, platform::WParam wParam,
                                    platform::LParam lParam);

    int m_layoutNumber = 0;
    CBkDialogView m_view;
    platform::WindowHandle m_hwnd = 0;
    std::unique_ptr<CShadowWnd> m_shadow;
    int m_shadowSize = 0;
    IShadowPaintHook* m_shadowHook = nullptr;  // not owned
    Activation m_activation = Activation::Normal;
    bool m_ended = false;
    platform::LResult m_result = 0;
};

}  // namespace zeph::ui
