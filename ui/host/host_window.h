// What both host windows share: the real window that shows an element tree,
// its back buffer and paint pipeline, the mouse routing to elements (hot and
// pushed element, clicks, header drag, cursors, tooltips), element
// notifications and repaint requests. `CBkDialogView` and `CBkDialogViewEx`
// add what differs. UI thread only: every call and message comes on the
// thread that created the window.
#pragma once

#include <memory>
#include <optional>

#include "platform/drawing/draw.h"
#include "platform/windows/window.h"
#include "ui/bk_notify.h"
#include "ui/bk_view.h"
#include "ui/host/tooltip_wnd.h"

namespace zeph::ui {

// Sent to the real child window that holds the focus, with the message
// (lParam: const platform::Message*) before the host's dialog keys act on
// it; an answer of 1 takes it.
inline constexpr std::uint32_t kMsgForwardDialogMessage = 895;
// Answer to WM_GETDLGCODE: arrows, all keys, characters.
inline constexpr platform::LResult kHostDialogCode = 0x85;

// The cut-corner border line drawn over the panels.
enum class BorderLine { None, CutCorners };

class CBkHostWnd : public CBkViewImpl {
  public:
    ~CBkHostWnd() override;

    platform::WindowHandle Hwnd() const { return GetContainerWindow(); }
    // The layout `Create` loads when none is loaded yet.
    void SetLayoutNumber(int number) { m_layoutNumber = number; }
    int LayoutNumber() const { return m_layoutNumber; }

    // Element repaints arrive as WM_NOTIFY code 1000 on the host window.
    void RequestRepaint(const Rect& rect) override;
    platform::LResult SendNotify(ElementNotify& notify) override;

    ElementHandle HotElement() const { return m_hot; }
    ElementHandle PushedElement() const { return m_pushed; }
    // The picture of the client area as last painted.
    const platform::Bitmap& BackBuffer() const { return m_backBuffer; }
    // Paints what is invalid into the back buffer now (a window effect takes
    // it as its picture), without showing it.
    void PaintBackBuffer();
    void SetBorderLine(BorderLine line) { m_borderLine = line; }
    CBkTooltip& Tooltip() { return m_tooltip; }

  protected:
    explicit CBkHostWnd(HostKind kind);

    // Loads the layout when needed and creates the window; the host's
    // procedure handles its messages. 0 on failure.
    platform::WindowHandle CreateHostWindow(platform::WindowParams params);

    // A screen's message map: it sees every message first, and an answer
    // ends the message there.
    virtual std::optional<platform::LResult> OnScreenMessage(std::uint32_t message,
                                                             platform::WParam wParam,
                                                             platform::LParam lParam);
    // The last message the window gets (WM_NCDESTROY).
    virtual void OnFinalMessage() {}
    // The host's own handling; derived hosts handle theirs and pass the rest.
    virtual platform::LResult HandleMessage(std::uint32_t message, platform::WParam wParam,
                                            platform::LParam lParam);

    // Where notifications go, and the idFrom they carry.
    virtual platform::WindowHandle NotifyTarget() const = 0;
    virtual std::uintptr_t NotifyIdFrom() const = 0;
    // The window a header drag moves and a header double click maximises.
    virtual platform::WindowHandle DragWindow() const = 0;
    // Whether a button-down on an element of this tag in the header is a
    // click rather than the start of a drag.
    virtual bool IsClickableTag(const CBkWindow& element) const = 0;
    // Whether the layer allows resizing by the borders and maximising.
    bool IsResizable() const { return Layer().resize != 0 && Layer().child == 0; }

    // Paint pipeline pieces.
    virtual void DrawBorder(platform::DeviceContext& dc);
    // Called with the finished back buffer before it goes to the screen.
    virtual void OnBackBuffer(platform::Bitmap&) {}
    // Copies the back buffer to the window (a layered host hands it over as
    // its picture instead, after OnBackBuffer).
    virtual void Present(platform::PaintScope& paint);
    // After each paint that reached the screen.
    virtual void OnPainted() {}
    // The constant opacity of a layered host's picture.
    virtual std::uint8_t LayeredOpacity() const { return 255; }

    void OnLayoutReloaded() override;
    void OnInvalidated() override;

    // Mouse handling, for derived hosts that extend it.
    CBkWindow* Element(ElementHandle handle) const { return BkHandleMap::Find(handle); }
    // Clears the hot element: it loses hover, gets WM_MOUSELEAVE, code 4.
    void LeaveHot();
    void OnMouseMove(platform::WParam wParam, Point point);
    void OnMouseLeave();
    void OnLButtonDown(platform::WParam wParam, Point point);
    void OnLButtonUp(platform::WParam wParam, Point point);
    void OnRButtonDown(platform::WParam wParam, Point point);
    void OnRButtonUp(platform::WParam wParam, Point point);
    void OnLButtonDblClk(platform::WParam wParam, Point point);
    platform::LResult OnSetCursor(platform::WParam wParam, platform::LParam lParam);
    // Sends a notification about an element (0 for none).
    void Notify(std::uint32_t code, const CBkWindow* element);

    // The element captures and pushes (Ex also keeps a right-button one).
    ElementHandle m_hot = 0;
    ElementHandle m_pushed = 0;
    ElementHandle m_rightPushed = 0;
    bool m_captured = false;
    bool m_tracking = false;

  private:
    platform::LResult WindowProc(platform::WindowHandle hwnd, std::uint32_t message,
                                 platform::WParam wParam, platform::LParam lParam);
    void OnSize();
    void OnPaint();
    platform::LResult OnNotify(platform::WParam wParam, platform::LParam lParam);
    // Changes an element's state bits and repaints when its look depends
    // on them.
    void ChangeState(CBkWindow* element, std::uint32_t add, std::uint32_t remove);
    void Deliver(CBkWindow* element, std::uint32_t message, platform::WParam wParam, Point point);
    void FocusHost();
    void Capture();
    void Release();

    int m_layoutNumber = 0;
    platform::Bitmap m_backBuffer{0, 0};
    BorderLine m_borderLine = BorderLine::None;
    CBkTooltip m_tooltip;
    bool m_layeredPaintPosted = false;
};

// The element's tag is one of `tags`.
bool TagIsOneOf(const CBkWindow& element, std::initializer_list<std::string_view> tags);

}  // namespace zeph::ui
