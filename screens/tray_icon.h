// The main window's notification-area icon: its tooltip, the balloon tips
// and the callback message its clicks arrive with. The desktop's tray (or
// the recording one of headless runs) is behind the backend interface.
// UI thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/windows/message.h"

namespace zeph::screens {

struct TrayIconData {
    platform::WindowHandle owner = 0;
    std::uint32_t id = 0;
    std::uint32_t callbackMessage = 0;  // posted to owner: wParam id, lParam mouse message
    int iconResource = 0;
    std::u16string tip;
};

struct TrayBalloon {
    std::u16string title;
    std::u16string text;
    std::uint32_t timeoutMs = 0;
    bool operator==(const TrayBalloon&) const = default;
};

// What a tray offers, in the manner of the shell's notify-icon calls.
class ITrayBackend {
  public:
    virtual ~ITrayBackend() = default;
    // False when an icon of this owner and id is already there.
    virtual bool Add(const TrayIconData& icon) = 0;
    virtual bool SetTip(platform::WindowHandle owner, std::uint32_t id,
                        const std::u16string& tip) = 0;
    virtual bool ShowBalloon(platform::WindowHandle owner, std::uint32_t id,
                             const TrayBalloon& balloon) = 0;
    virtual bool Remove(platform::WindowHandle owner, std::uint32_t id) = 0;
};

// The backend the screens use; a recording one until another is set.
ITrayBackend& TrayBackend();
void SetTrayBackend(std::shared_ptr<ITrayBackend> backend);

// A tray that keeps its icons and every call in memory: headless runs and
// tests.
class RecordingTray : public ITrayBackend {
  public:
    struct Call {
        std::string what;  // "add", "tip", "balloon", "remove"
        std::uint32_t id = 0;
        std::u16string text;   // tip, or balloon text
        std::u16string title;  // balloon
        bool accepted = false;
    };

    bool Add(const TrayIconData& icon) override;
    bool SetTip(platform::WindowHandle owner, std::uint32_t id, const std::u16string& tip) override;
    bool ShowBalloon(platform::WindowHandle owner, std::uint32_t id,
                     const TrayBalloon& balloon) override;
    bool Remove(platform::WindowHandle owner, std::uint32_t id) override;

    std::vector<Call> Calls() const { return m_calls; }
    void Clear() { m_calls.clear(); }
    // The icon as it is now, if there is one.
    const TrayIconData* Find(platform::WindowHandle owner, std::uint32_t id) const;

  private:
    std::vector<TrayIconData> m_icons;
    std::vector<Call> m_calls;
};

}  // namespace zeph::screens
