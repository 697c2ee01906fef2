// The desktop tray backend against a private session bus and a desktop of
// our own (a recording StatusNotifierWatcher and notification server): the
// bus calls and properties each tray call produces, and the desktop's
// clicks coming back to the owner window as its callback message.
#include <gio/gio.h>
#include <gtest/gtest.h>

#include <optional>

#include "platform/desktop/tray.h"
#include "tests/platform_desktop/tray_fixture.h"
#include "tests/support/session_bus.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_desktop.h"
#include "tests/support/tool_run.h"

namespace zeph::platform {
namespace {

using test::DesktopRecord;
using test::TestDesktop;
using test::TestDesktopParts;

using test::kCallback;
using test::kIconId;

// A GVariant owned by the test.
struct Owned {
    GVariant* v;
    explicit Owned(GVariant* value) : v(value) {}
    // Releases the reference once. Copying is deleted so that two wrappers can never release the
    // same reference.
    ~Owned() {
        if (v != nullptr) {
            g_variant_unref(v);
        }
    }
    Owned(const Owned&) = delete;
    Owned& operator=(const Owned&) = delete;
    // g_variant_get_string needs a string-typed variant, so Str is used only on string properties.
    std::string Str() const { return v != nullptr ? g_variant_get_string(v, nullptr) : "<none>"; }
    std::string Type() const { return v != nullptr ? g_variant_get_type_string(v) : "<none>"; }
    std::string Print() const {
        if (v == nullptr) {
            return "<none>";
        }
        // g_variant_print returns new text, which is freed after copying. FALSE leaves out type
        // annotations, so the output can match the literals below.
        gchar* text = g_variant_print(v, FALSE);
        std::string out = text;
        g_free(text);
        return out;
    }
};

// Each test gets its own private session bus, and DBUS_SESSION_BUS_ADDRESS points at it for the
// test's length. TrayTest provides the owner window m_owner and the message log m_log.
class DesktopTray : public test::TrayTest {
  protected:
    void SetUp() override {
        TrayTest::SetUp();
        // An empty address means the bus did not start, and Error() says why.
        ASSERT_FALSE(m_bus.Address().empty()) << m_bus.Error();
        // m_env is optional so that the variable is set only after the bus check passes.
        m_env.emplace("DBUS_SESSION_BUS_ADDRESS", m_bus.Address().c_str());
    }

    // The desktop has to be on the bus before the tray looks for it.
    void StartDesktop(TestDesktopParts parts = {}) {
        m_desktop = std::make_unique<TestDesktop>(m_bus.Address(), parts);
        ASSERT_TRUE(m_desktop->Error().empty()) << m_desktop->Error();
        // Asking for Desktop must return Desktop here. Any other result means the tray found no
        // desktop on the bus.
        ASSERT_EQ(InitTray(TrayBackendKind::Desktop), TrayBackendKind::Desktop);
    }

    // Adds the icon and returns its bus name as the watcher got it.
    std::string AddRegisteredIcon(NotifyIconData add) {
        // FlushTray drains the queued bus work, so the record already holds the registration. The
        // result is "" unless exactly one item registered.
        EXPECT_TRUE(ShellNotifyIcon(NotifyIconAction::Add, add));
        FlushTray();
        const DesktopRecord r = m_desktop->Record();
        return r.registrations.size() == 1 ? r.registrations[0] : "";
    }

    test::PrivateSessionBus m_bus;
    std::optional<test::ScopedEnv> m_env;
    std::unique_ptr<TestDesktop> m_desktop;
};

// Two pixels: opaque red and half-transparent white (premultiplied).
std::shared_ptr<const Bitmap> TwoPixels() {
    // Pixels are 0xAARRGGBB and premultiplied. 0xFFFF0000 is sent as ff ff 00 00. 0x80808080 is
    // alpha 0x80 with channels of 0x80, which un-premultiply to 0xff, so it is sent as 80 ff ff
    // ff.
    auto b = std::make_shared<Bitmap>(2, 1);
    b->Row(0)[0] = 0xFFFF0000;
    b->Row(0)[1] = 0x80808080;
    b->MarkDirty();
    return b;
}

TEST_F(DesktopTray, AddRegistersAnItemThatShowsTheTipAndPicture) {
    StartDesktop();
    EXPECT_TRUE(TrayHostPresent());
    NotifyIconData add = WithTip(u"软件-极速安装包");
    add.callbackMessage = kCallback;
    add.icon = TwoPixels();
    const std::string item = AddRegisteredIcon(add);
    // rfind at position 0 is a starts-with test on the item's bus name.
    ASSERT_EQ(item.rfind("org.kde.StatusNotifierItem-", 0), 0u) << item;
    EXPECT_EQ(m_desktop->Record().items, std::vector<std::string>{item});

    EXPECT_EQ(Owned(m_desktop->ItemProperty(item, "Title")).Str(), "软件-极速安装包");
    EXPECT_EQ(Owned(m_desktop->ItemProperty(item, "Status")).Str(), "Active");
    EXPECT_EQ(Owned(m_desktop->ItemProperty(item, "Id")).Str(), "zephsetup");
    EXPECT_EQ(Owned(m_desktop->ItemProperty(item, "Category")).Str(), "ApplicationStatus");
    const Owned tip(m_desktop->ItemProperty(item, "ToolTip"));
    EXPECT_EQ(tip.Type(), "(sa(iiay)ss)");
    // The ToolTip fields are icon name, pixmaps, title and description, and only the title carries
    // the tip.
    EXPECT_EQ(tip.Print(), "('', [], '软件-极速安装包', '')");
    // ARGB in network order, not premultiplied.
    EXPECT_EQ(Owned(m_desktop->ItemProperty(item, "IconPixmap")).Print(),
              "[(2, 1, [0xff, 0xff, 0x00, 0x00, 0x80, 0xff, 0xff, 0xff])]");
}

TEST_F(DesktopTray, ModifyAnnouncesTheNewTipAndPicture) {
    StartDesktop();
    const std::string item = AddRegisteredIcon(WithTip(u"正在下载，已完成：10%"));
    ASSERT_FALSE(item.empty());

    ASSERT_TRUE(ShellNotifyIcon(NotifyIconAction::Modify, WithTip(u"下载完成，准备安装")));
    FlushTray();
    // The item's signals arrive asynchronously, so the test waits for NewTitle and NewToolTip
    // before reading properties.
    m_desktop->WaitFor([](const DesktopRecord& now) { return now.itemSignals.size() >= 2; });
    EXPECT_EQ(Owned(m_desktop->ItemProperty(item, "Title")).Str(), "下载完成，准备安装");
    EXPECT_EQ(Owned(m_desktop->ItemProperty(item, "ToolTip")).Print(),
              "('', [], '下载完成，准备安装', '')");

    // Icon() carries no tip, so this Modify changes only the picture and adds just NewIcon as the
    // third signal.
    NotifyIconData picture = Icon();
    picture.icon = TwoPixels();
    ASSERT_TRUE(ShellNotifyIcon(NotifyIconAction::Modify, picture));
    FlushTray();
    const DesktopRecord r =
        m_desktop->WaitFor([](const DesktopRecord& now) { return now.itemSignals.size() >= 3; });
    EXPECT_EQ(r.itemSignals, (std::vector<std::string>{"NewTitle", "NewToolTip", "NewIcon"}));
    EXPECT_EQ(Owned(m_desktop->ItemProperty(item, "IconPixmap")).Print(),
              "[(2, 1, [0xff, 0xff, 0x00, 0x00, 0x80, 0xff, 0xff, 0xff])]");
    // The tip stayed.
    EXPECT_EQ(Owned(m_desktop->ItemProperty(item, "Title")).Str(), "下载完成，准备安装");
}

TEST_F(DesktopTray, BalloonsAreNotificationsThatReplaceTheIconsLastOne) {
    StartDesktop();
    // For two balloons in a row, the first is sent with replacesId 0. The second carries the
    // first's id, so the server replaces it rather than stacking a new one.
    ASSERT_FALSE(AddRegisteredIcon(Icon()).empty());
    ASSERT_TRUE(ShellNotifyIcon(NotifyIconAction::Modify, WithBalloon(u"软件正在下载请勿中断")));
    ASSERT_TRUE(ShellNotifyIcon(NotifyIconAction::Modify, WithBalloon(u"下载安装失败！")));
    FlushTray();
    const DesktopRecord r = m_desktop->Record();
    ASSERT_EQ(r.notifications.size(), 2u);
    const test::ReceivedNotification& first = r.notifications[0];
    EXPECT_EQ(first.appName, "zephsetup");
    EXPECT_EQ(first.replacesId, 0u);
    // BalloonIcon::Info is sent as the icon name "dialog-information".
    EXPECT_EQ(first.appIcon, "dialog-information");
    EXPECT_EQ(first.summary, "下载");
    EXPECT_EQ(first.body, "软件正在下载请勿中断");
    // Asked for 30 ms; the shell's minimum holds.
    EXPECT_EQ(first.expireTimeout, static_cast<std::int32_t>(kBalloonMinimumMs));
    EXPECT_EQ(r.notifications[1].replacesId, first.id);
    EXPECT_EQ(r.notifications[1].body, "下载安装失败！");

    // An empty text takes it down.
    ASSERT_TRUE(ShellNotifyIcon(NotifyIconAction::Modify, WithBalloon(u"")));
    FlushTray();
    EXPECT_EQ(m_desktop->Record().closeRequests, std::vector<std::uint32_t>{first.id});
    EXPECT_EQ(m_desktop->Record().notifications.size(), 2u);
}

TEST_F(DesktopTray, BalloonTextIsEscapedOnlyForAServerThatReadsMarkup) {
    // Each pass starts a fresh desktop and tears the tray and desktop down again, so the next
    // InitTray meets a server with the other capability.
    for (const bool markup : {false, true}) {
        SCOPED_TRACE(markup ? "body-markup" : "plain body");
        StartDesktop({.watcher = true, .notifications = true, .bodyMarkup = markup});
        NotifyIconData add = WithBalloon(u"<b>磁盘</b> & 空间");
        ASSERT_TRUE(ShellNotifyIcon(NotifyIconAction::Add, add));
        FlushTray();
        const DesktopRecord r = m_desktop->Record();
        ASSERT_EQ(r.notifications.size(), 1u);
        // With body-markup, the characters <, > and & become entities, and otherwise the text is
        // sent unchanged.
        EXPECT_EQ(r.notifications[0].body,
                  markup ? "&lt;b&gt;磁盘&lt;/b&gt; &amp; 空间" : "<b>磁盘</b> & 空间");
        ShutdownTray();
        m_desktop.reset();
    }
}

TEST_F(DesktopTray, DeleteClosesTheBalloonAndTheItemLeavesTheWatcher) {
    StartDesktop();
    NotifyIconData add = WithBalloon(u"正在安装请勿中断");
    ASSERT_FALSE(AddRegisteredIcon(add).empty());
    // Delete needs only the identity fields in Icon(). The item's leaving is seen asynchronously,
    // hence the WaitFor.
    ASSERT_TRUE(ShellNotifyIcon(NotifyIconAction::Delete, Icon()));
    FlushTray();
    const DesktopRecord r =
        m_desktop->WaitFor([](const DesktopRecord& now) { return now.items.empty(); });
    EXPECT_TRUE(r.items.empty());
    ASSERT_EQ(r.notifications.size(), 1u);
    EXPECT_EQ(r.closeRequests, std::vector<std::uint32_t>{r.notifications[0].id});
}

TEST_F(DesktopTray, ShutdownAtExitTakesDownEveryIconAndBalloon) {
    StartDesktop();
    NotifyIconData other = WithBalloon(u"b");
    other.id = 3;
    ASSERT_TRUE(ShellNotifyIcon(NotifyIconAction::Add, WithBalloon(u"a")));
    ASSERT_TRUE(ShellNotifyIcon(NotifyIconAction::Add, other));
    FlushTray();
    ASSERT_EQ(m_desktop->Record().items.size(), 2u);
    // Shutdown closes each icon's balloon, which is two close requests, and removes both items.
    ShutdownTray();
    const DesktopRecord r =
        m_desktop->WaitFor([](const DesktopRecord& now) { return now.items.empty(); });
    EXPECT_TRUE(r.items.empty());
    EXPECT_EQ(r.closeRequests.size(), 2u);
}

TEST_F(DesktopTray, AProgramThatExitsWithAnIconUpTakesItAndItsBalloonDown) {
    StartDesktop();
    test::TempDir scratch;
    // The helper exits 2 or 3 if it could not get the desktop backend or add its icon, so 0 means
    // the icon was up. The test then waits for the item to be registered and gone again.
    const test::ToolRun run = test::RunTool(ZEPH_TRAY_HELPER, "", scratch.Path());
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const DesktopRecord r = m_desktop->WaitFor(
        [](const DesktopRecord& now) { return !now.registrations.empty() && now.items.empty(); });
    EXPECT_EQ(r.registrations.size(), 1u);
    EXPECT_TRUE(r.items.empty());
    ASSERT_EQ(r.notifications.size(), 1u);
    EXPECT_EQ(r.closeRequests, std::vector<std::uint32_t>{r.notifications[0].id});
}

TEST_F(DesktopTray, TheDesktopsClicksReachTheOwnerAsItsCallbackMessageOnItsThread) {
    StartDesktop();
    const ThreadId windowThread = GetCurrentThreadId();
    std::vector<ThreadId> seenOn;
    // Records the thread of each callback message and returns nullopt to leave the default
    // handling in place.
    m_log.answer = [&](WindowHandle, std::uint32_t m, WParam, LParam) -> std::optional<LResult> {
        if (m == kCallback) {
            seenOn.push_back(GetCurrentThreadId());
        }
        return std::nullopt;
    };
    NotifyIconData add = Icon();
    add.callbackMessage = kCallback;
    const std::string item = AddRegisteredIcon(add);
    ASSERT_FALSE(item.empty());

    // Each desktop method is delivered as a button-down and button-up message pair.
    const std::tuple<const char*, std::uint32_t, std::uint32_t> cases[] = {
        {"Activate", WM_LBUTTONDOWN, WM_LBUTTONUP},
        {"ContextMenu", WM_RBUTTONDOWN, WM_RBUTTONUP},
        {"SecondaryActivate", WM_MBUTTONDOWN, WM_MBUTTONUP},
    };
    for (const auto& [method, down, up] : cases) {
        SCOPED_TRACE(method);
        m_log.Clear();
        // CallItem returns after the item answers. The posted messages wait in the queue until
        // PumpPendingMessages delivers them.
        ASSERT_TRUE(m_desktop->CallItem(item, method));
        // The item posted before it answered.
        PumpPendingMessages();
        const auto got = m_log.Of(kCallback, m_owner);
        ASSERT_EQ(got.size(), 2u);
        // wParam carries the icon id, and lParam carries the mouse message.
        EXPECT_EQ(got[0].wParam, kIconId);
        EXPECT_EQ(got[0].lParam, static_cast<LParam>(down));
        EXPECT_EQ(got[1].lParam, static_cast<LParam>(up));
    }
    // Three methods times two messages makes six callbacks, all delivered on the thread that
    // created the window.
    EXPECT_EQ(seenOn, std::vector<ThreadId>(6, windowThread));
}

TEST_F(DesktopTray, WithoutAWatcherBalloonsStillShowAndAWatcherThatComesLaterGetsTheIcon) {
    // With notifications but no watcher, no tray host is present, yet the balloon is still sent.
    StartDesktop({.watcher = false, .notifications = true});
    EXPECT_FALSE(TrayHostPresent());
    ASSERT_TRUE(ShellNotifyIcon(NotifyIconAction::Add, WithBalloon(u"正在安装请勿中断")));
    FlushTray();
    EXPECT_EQ(m_desktop->Record().notifications.size(), 1u);

    // The desktop shell starts (or restarts) its watcher.
    TestDesktop shell(m_bus.Address(), {.watcher = true, .notifications = false});
    ASSERT_TRUE(shell.Error().empty()) << shell.Error();
    const DesktopRecord r =
        shell.WaitFor([](const DesktopRecord& now) { return now.registrations.size() == 1; });
    ASSERT_EQ(r.registrations.size(), 1u);
    EXPECT_TRUE(TrayHostPresent());
    FlushTray();  // the registration's answer is in before the shell goes
}

}  // namespace
}  // namespace zeph::platform
