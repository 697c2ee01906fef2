// The host's tooltip: a small top-level window drawn by the engine that
// shows the text of the element under the mouse after the mouse has rested
// on it for a moment, and goes away on a button press, when the mouse leaves
// or when the text changes. The host relays its mouse messages to it. UI
// thread only.
#pragma once

#include <string>

#include "platform/drawing/draw_geometry.h"
#include "platform/windows/message.h"

namespace zeph::ui {

class CBkTooltip {
  public:
    CBkTooltip() = default;
    ~CBkTooltip();
    CBkTooltip(const CBkTooltip&) = delete;
    CBkTooltip& operator=(const CBkTooltip&) = delete;

    // The window, hidden, owned by the host's top-level window.
    bool Create(platform::WindowHandle owner);
    void Destroy();
    platform::WindowHandle Hwnd() const { return m_hwnd; }

    // An empty text hides the tip; another text hides it until the mouse
    // rests again.
    void SetText(std::u16string text);
    const std::u16string& Text() const { return m_text; }
    // A mouse message of the host, with the cursor in screen coordinates.
    void RelayEvent(std::uint32_t message, platform::Point screen);
    bool IsShown() const;

    // How long the mouse must rest before the tip shows, and the timer that
    // counts it on the tip's window.
    static constexpr unsigned kInitialDelayMs = 500;
    static constexpr std::uintptr_t kShowTimer = 1;
    // Where the tip goes relative to the cursor.
    static constexpr int kCursorGap = 20;

  private:
    platform::LResult Proc(platform::WindowHandle hwnd, std::uint32_t message,
                           platform::WParam wParam, platform::LParam lParam);
    void Show();
    void Hide();
    void Paint();

    platform::WindowHandle m_hwnd = 0;
    std::u16string m_text;
    platform::Point m_cursor;
    bool m_timerRunning = false;
};

}  // namespace zeph::ui
