// The top-level host: a `CBkDialogViewEx` is itself the window of a screen
// (the main installer window, say). It sends its notifications to itself
// (the screen's OnElementNotify sees them), can be resized by a 4-pixel
// border band when the layer allows it, runs modally, may be layered (per-
// pixel alpha) and may carry a drop shadow. UI thread only, except DoModal.
#pragma once

#include <memory>

#include "ui/host/host_window.h"
#include "ui/host/modal_support.h"
#include "ui/host/shadow_wnd.h"

namespace zeph::ui {

class CBkDialogViewEx : public CBkHostWnd {
  public:
    explicit CBkDialogViewEx(int layoutNumber = 0);
    ~CBkDialogViewEx() override;

    // Loads the layout when none is loaded and creates the window with the
    // layer's title, styles and size, at `rect` (centred on the work area
    // when not given), hidden. 0 on failure.
    platform::WindowHandle Create(platform::WindowHandle owner = 0,
                                  std::optional<Rect> rect = std::nullopt);
    // Creates the window when needed, centres it over the owner, shows it
    // and runs the modal loop; then hides and destroys it. The result given
    // to EndModalLoop (0 when the window went away otherwise). Any thread,
    // like CBkDialogImpl::DoModal.
    platform::LResult DoModal(platform::WindowHandle owner = 0,
                              Activation activation = Activation::Normal);
    // Runs until EndModalLoop, WM_QUIT or the window's end.
    virtual platform::LResult RunModalLoop();
    void EndModalLoop(platform::LResult result);

    // The constant opacity of a layered window's picture.
    void SetOpacity(std::uint8_t opacity);
    // A drop shadow `size` pixels wide on every side, optionally drawn by a
    // hook; created with the window.
    void EnableShadow(int size, IShadowPaintHook* hook = nullptr);
    CShadowWnd* Shadow() { return m_shadow.get(); }
    // The border zone under the mouse at the last hit test.
    platform::LResult LastHitCode() const { return m_lastHit; }

    // The width of the band along the edges that resizes the window.
    static constexpr int kBorderBand = 4;

  protected:
    virtual std::uint32_t GetWindowStyle() const { return Layer().style; }
    virtual std::uint32_t GetWindowExStyle() const { return Layer().exStyle; }
    // The element notifications of this host (it sends them to itself).
    virtual void OnElementNotify(const ElementNotify&) {}

    platform::LResult HandleMessage(std::uint32_t message, platform::WParam wParam,
                                    platform::LParam lParam) override;
    platform::WindowHandle NotifyTarget() const override { return Hwnd(); }
    std::uintptr_t NotifyIdFrom() const override { return kViewExId; }
    platform::WindowHandle DragWindow() const override { return Hwnd(); }
    bool IsClickableTag(const CBkWindow& element) const override;
    std::uint8_t LayeredOpacity() const override { return m_opacity; }
    void OnPainted() override;

  private:
    platform::LResult HitTestBorder(Point screen);
    bool IsLayeredWindow() const;

    std::unique_ptr<CShadowWnd> m_shadow;
    int m_shadowSize = 0;
    IShadowPaintHook* m_shadowHook = nullptr;  // not owned
    platform::LResult m_lastHit = platform::HTCLIENT;
    std::uint8_t m_opacity = 255;
    bool m_modalEnded = false;
    platform::LResult m_modalResult = 0;
};

}  // namespace zeph::ui
