// The tray tests' owner window and the icon data they hand the shell: the
// icon alone, with a tip or with a balloon. The tray is shut down after
// each test, whichever backend it ran on.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "platform/desktop/tray.h"
#include "tests/platform_ui/window_fixture.h"

namespace zeph::test {

inline constexpr std::uint32_t kCallback = platform::WM_USER + 104;  // 1128
inline constexpr std::uint32_t kIconId = 2;

class TrayTest : public ::testing::Test {
  protected:
    void SetUp() override {
        platform::InitWindowSystem(platform::BackendKind::Headless);
        m_owner = m_log.Create({0, 0, 458, 314});
    }
    void TearDown() override { platform::ShutdownTray(); }

    platform::NotifyIconData Icon() const {
        platform::NotifyIconData d;
        d.owner = m_owner;
        d.id = kIconId;
        return d;
    }
    platform::NotifyIconData WithTip(std::u16string tip) const {
        platform::NotifyIconData d = Icon();
        d.tip = std::move(tip);
        return d;
    }
    platform::NotifyIconData WithBalloon(std::u16string text, unsigned timeoutMs = 30) const {
        platform::NotifyIconData d = Icon();
        d.balloon =
            platform::TrayBalloon{u"下载", std::move(text), platform::BalloonIcon::Info, timeoutMs};
        return d;
    }

    WindowLog m_log;
    platform::WindowHandle m_owner = 0;
};

}  // namespace zeph::test
