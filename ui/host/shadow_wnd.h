// The drop shadow of a top-level host: a separate layered window, `size`
// pixels larger than its owner on every side, kept directly behind the
// owner, drawn from the skin "dlg_shadow" cut into corners and edges (or by
// a screen's hook). It follows the owner's moves and size changes and hides
// with it. UI thread only.
#pragma once

#include "platform/drawing/draw.h"
#include "platform/windows/message.h"

namespace zeph::ui {

// Draws the shadow picture instead of the default one. An answer of false
// means the default picture is not drawn.
class IShadowPaintHook {
  public:
    virtual ~IShadowPaintHook() = default;
    virtual bool OnShadowPaint(platform::DeviceContext& dc, const platform::Rect& rect) = 0;
};

class CShadowWnd {
  public:
    CShadowWnd() = default;
    ~CShadowWnd();
    CShadowWnd(const CShadowWnd&) = delete;
    CShadowWnd& operator=(const CShadowWnd&) = delete;

    // The shadow window for `owner`, hidden until the owner shows.
    bool Create(platform::WindowHandle owner, int size);
    void Destroy();
    void SetPaintHook(IShadowPaintHook* hook) { m_hook = hook; }
    platform::WindowHandle Hwnd() const { return m_hwnd; }
    int Size() const { return m_size; }

    // Every message of the owner, before the owner handles it; the shadow
    // follows moving, sizing, showing, setting changes and the end, and
    // ignores the rest.
    void OnOwnerMessage(std::uint32_t message, platform::WParam wParam, platform::LParam lParam);
    // Places, draws and shows the shadow for the owner as it is now (hidden
    // while the owner is hidden, minimised or empty).
    void Update();
    bool InSizeMove() const { return m_inSizeMove; }

    // The skin the default picture comes from.
    static constexpr const char* kSkinName = "dlg_shadow";

  private:
    void DrawDefault(platform::DeviceContext& dc, const platform::Rect& rect);

    platform::WindowHandle m_hwnd = 0;
    platform::WindowHandle m_owner = 0;
    int m_size = 0;
    IShadowPaintHook* m_hook = nullptr;  // not owned: the screen outlives its shadow
    bool m_inSizeMove = false;
    platform::Size m_drawnSize;
};

}  // namespace zeph::ui
