// Placeholders for real child windows of the host (an edit box, say): the
// element draws nothing; its rectangle and visibility drive the real window.
// `realwnd` and `realwnd2` find the window by their id among the host's
// children; `realwndex` is given its window, and on a layered host keeps it
// as a separate top-level window over the element. UI thread only.
#pragma once

#include "platform/windows/message.h"
#include "ui/bk_window.h"

namespace zeph::ui {

class CBkRealWnd : public CBkWindow {
  public:
    explicit CBkRealWnd(const char* tag = "realwnd") : CBkWindow(tag) {}
    // Destroying the element hides its window.
    ~CBkRealWnd() override;

    void OnPlacement(Point origin, int boxWidth, int boxHeight) override;
    platform::LResult ProcessMessage(std::uint32_t message, platform::WParam wParam,
                                     platform::LParam lParam) override;
    // Places the window on the element and shows it when the element and all
    // its ancestors are visible, else hides it.
    void SyncRealWindow() override;
    void OnPaint(platform::DeviceContext&) override {}

    // The real window, 0 while there is none.
    virtual platform::WindowHandle RealWindow() const;

  protected:
    // The element's rectangle changed: the window follows without redrawing,
    // the host is told (code 2), and a visible window is redrawn.
    virtual void OnRectChanged();
    virtual void ShowRealWindow(bool show);
    // The window's rectangle in its parent's coordinates.
    virtual Rect WindowRectFor(const Rect& element) const { return element; }
    void ReportRect(std::uintptr_t idFrom);
};

// Like `realwnd`; when the host paints it, the real window paints again too.
class CBkRealWnd2 : public CBkRealWnd {
  public:
    CBkRealWnd2() : CBkRealWnd("realwnd2") {}
    void OnPaint(platform::DeviceContext& dc) override;
};

class CBkRealWndEx : public CBkRealWnd {
  public:
    CBkRealWndEx() : CBkRealWnd("realwndex") {}
    // On a layered host the window is destroyed with the element.
    ~CBkRealWndEx() override;

    // The window the element stands for (a child of the host, or on a
    // layered host a top-level window).
    void SetRealWindow(platform::WindowHandle hwnd);
    platform::WindowHandle RealWindow() const override { return m_real; }
    // Whether the host is layered, so the window lives on its own.
    bool OnLayeredHost() const;

  protected:
    void OnRectChanged() override;
    void ShowRealWindow(bool show) override;
    Rect WindowRectFor(const Rect& element) const override;

  private:
    platform::WindowHandle m_real = 0;
};

}  // namespace zeph::ui
