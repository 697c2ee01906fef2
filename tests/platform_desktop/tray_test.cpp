// The tray's calls on the recording backend: which calls succeed, what an
// icon keeps, how texts and time-outs are held to the shell's limits, and
// clicks coming back as the icon's callback message.
#include "platform/desktop/tray.h"

#include <gtest/gtest.h>

#include "base/strings.h"
#include "platform/desktop/tray_recording.h"
#include "platform/windows/headless.h"
#include "tests/platform_desktop/tray_fixture.h"
#include "tests/support/temp_dir.h"

namespace zeph::platform {
namespace {

using test::kCallback;
using test::kIconId;

// Each test in this suite starts on the recording backend with an empty call record, so
// RecordedTrayCalls holds only the test's own calls, in order.
class Tray : public test::TrayTest {
  protected:
    void SetUp() override {
        TrayTest::SetUp();
        // InitTray returns the backend it actually chose, so the assertion stops the test before
        // any tray call if the recording backend was not taken.
        ASSERT_EQ(InitTray(TrayBackendKind::Recording), TrayBackendKind::Recording);
        // Clearing here makes calls[0] the first ShellNotifyIcon of the test, which the
        // step-by-step comparison below relies on.
        ClearRecordedTrayCalls();
    }
};

TEST_F(Tray, AddSucceedsOnlyForAnAbsentIconAndModifyAndDeleteOnlyForAPresentOne) {
    struct Step {
        NotifyIconAction action;
        bool expected;
    };
    // Traced: Modify and Delete fail while nothing is there, the first Add succeeds, a second Add
    // for the same owner and id fails, Modify and Delete then succeed, a repeated Delete fails,
    // and Add works again once the icon is gone.
    const Step steps[] = {
        {NotifyIconAction::Modify, false}, {NotifyIconAction::Delete, false},
        {NotifyIconAction::Add, true},     {NotifyIconAction::Add, false},
        {NotifyIconAction::Modify, true},  {NotifyIconAction::Delete, true},
        {NotifyIconAction::Delete, false}, {NotifyIconAction::Add, true},
    };
    for (std::size_t i = 0; i < std::size(steps); ++i) {
        EXPECT_EQ(ShellNotifyIcon(steps[i].action, Icon()), steps[i].expected) << "step " << i;
    }
    // Failed calls are recorded too, with their outcome, so the record has exactly one entry per
    // step.
    const auto calls = RecordedTrayCalls();
    ASSERT_EQ(calls.size(), std::size(steps));
    for (std::size_t i = 0; i < calls.size(); ++i) {
        EXPECT_EQ(calls[i].action, steps[i].action) << "step " << i;
        EXPECT_EQ(calls[i].succeeded, steps[i].expected) << "step " << i;
    }
}

TEST_F(Tray, IconsAreKeptPerOwnerAndIdAndNeedALiveOwner) {
    ASSERT_TRUE(ShellNotifyIcon(NotifyIconAction::Add, Icon()));
    NotifyIconData other = Icon();
    // Same owner with a new id counts as a separate icon, so this Add succeeds while kIconId is
    // still present.
    other.id = 3;
    EXPECT_TRUE(ShellNotifyIcon(NotifyIconAction::Add, other));

    const WindowHandle second = m_log.Create({0, 0, 10, 10});
    NotifyIconData secondOwner = Icon();
    secondOwner.owner = second;
    EXPECT_TRUE(ShellNotifyIcon(NotifyIconAction::Add, secondOwner));

    // Id 9 is unused, so the refusal below comes only from the owner being destroyed; owner 0 is
    // refused the same way.
    DestroyWindow(second);
    NotifyIconData gone = Icon();
    gone.owner = second;
    gone.id = 9;
    EXPECT_FALSE(ShellNotifyIcon(NotifyIconAction::Add, gone));
    NotifyIconData none = Icon();
    none.owner = 0;
    EXPECT_FALSE(ShellNotifyIcon(NotifyIconAction::Add, none));
}

TEST_F(Tray, ModifyChangesOnlyTheFieldsItCarries) {
    NotifyIconData add = WithTip(u"正在下载，已完成：10%");
    add.callbackMessage = kCallback;
    add.icon = std::make_shared<const Bitmap>(16, 16);
    ASSERT_TRUE(ShellNotifyIcon(NotifyIconAction::Add, add));

    // WithTip carries no icon, callback message or balloon, so this Modify must leave those three
    // as the Add set them.
    ASSERT_TRUE(ShellNotifyIcon(NotifyIconAction::Modify, WithTip(u"下载失败")));
    auto state = FindTrayIcon(m_owner, kIconId);
    ASSERT_TRUE(state);
    EXPECT_EQ(state->tip, u"下载失败");
    EXPECT_EQ(state->icon, add.icon);
    EXPECT_EQ(state->callbackMessage, kCallback);
    EXPECT_FALSE(state->balloon);

    // A Modify with only a balloon keeps the tip from the step before.
    ASSERT_TRUE(ShellNotifyIcon(NotifyIconAction::Modify, WithBalloon(u"下载安装失败！")));
    state = FindTrayIcon(m_owner, kIconId);
    ASSERT_TRUE(state && state->balloon);
    EXPECT_EQ(state->balloon->text, u"下载安装失败！");
    EXPECT_EQ(state->tip, u"下载失败");

    // An empty balloon text takes the balloon down.
    ASSERT_TRUE(ShellNotifyIcon(NotifyIconAction::Modify, WithBalloon(u"")));
    EXPECT_FALSE(FindTrayIcon(m_owner, kIconId)->balloon);

    ASSERT_TRUE(ShellNotifyIcon(NotifyIconAction::Delete, Icon()));
    EXPECT_FALSE(FindTrayIcon(m_owner, kIconId));
}

// Limits are 127 tip, 63 title and 255 text units. A smiley needs two units, so 126 'a' plus the
// pair is 128; cutting at 127 would leave half a pair, so the whole pair goes and 126 remain. With
// 125 'a' the pair ends at 127 and stays.
TEST_F(Tray, TextsAreCutToTheShellsFieldsWithoutSplittingASurrogatePair) {
    const std::u16string pair = u"\U0001F600";  // two units
    struct Case {
        const char* what;
        std::u16string tip, title, text;
        std::size_t tipLen, titleLen, textLen;
    };
    const Case cases[] = {
        {"at the limits", std::u16string(127, u'a'), std::u16string(63, u'b'),
         std::u16string(255, u'c'), 127, 63, 255},
        {"one over", std::u16string(128, u'a'), std::u16string(64, u'b'), std::u16string(256, u'c'),
         127, 63, 255},
        {"a pair across the limit", std::u16string(126, u'a') + pair,
         std::u16string(62, u'b') + pair, std::u16string(254, u'c') + pair, 126, 62, 254},
        {"a pair just inside", std::u16string(125, u'a') + pair, std::u16string(61, u'b') + pair,
         std::u16string(253, u'c') + pair, 127, 63, 255},
    };
    for (const Case& c : cases) {
        NotifyIconData d = WithTip(c.tip);
        d.balloon = TrayBalloon{c.title, c.text, BalloonIcon::Info, 30};
        ASSERT_TRUE(ShellNotifyIcon(NotifyIconAction::Add, d)) << c.what;
        const auto state = FindTrayIcon(m_owner, kIconId);
        ASSERT_TRUE(state && state->balloon) << c.what;
        EXPECT_EQ(state->tip, c.tip.substr(0, c.tipLen)) << c.what;
        EXPECT_EQ(state->balloon->title, c.title.substr(0, c.titleLen)) << c.what;
        EXPECT_EQ(state->balloon->text, c.text.substr(0, c.textLen)) << c.what;
        // The cut happens before the call is recorded, so the data handed to the shell already
        // matches the kept state.
        EXPECT_EQ(RecordedTrayCalls().back().data.tip, state->tip) << c.what;
        // Deleting lets the next case's Add find no icon; otherwise that Add would be refused.
        ASSERT_TRUE(ShellNotifyIcon(NotifyIconAction::Delete, Icon()));
    }
}

TEST_F(Tray, BalloonTimeOutsAreHeldToTheShellsBounds) {
    ASSERT_TRUE(ShellNotifyIcon(NotifyIconAction::Add, Icon()));
    // Out-of-range requests are raised to kBalloonMinimumMs or lowered to kBalloonMaximumMs, and
    // 15 000 lies between the two. The log test below shows a 30 ms request kept as 10000.
    const std::pair<unsigned, unsigned> cases[] = {
        {0, kBalloonMinimumMs},
        {30, kBalloonMinimumMs},
        {15'000, 15'000},
        {60'000, kBalloonMaximumMs},
    };
    for (const auto& [asked, kept] : cases) {
        // Each Modify replaces the balloon on the one icon added above.
        ASSERT_TRUE(ShellNotifyIcon(NotifyIconAction::Modify, WithBalloon(u"x", asked)));
        EXPECT_EQ(FindTrayIcon(m_owner, kIconId)->balloon->timeoutMs, kept) << asked;
        EXPECT_EQ(RecordedTrayCalls().back().data.balloon->timeoutMs, kept) << asked;
    }
}

TEST_F(Tray, AClickPostsTheCallbackMessageWithTheButtonsMouseMessages) {
    NotifyIconData add = Icon();
    add.callbackMessage = kCallback;
    ASSERT_TRUE(ShellNotifyIcon(NotifyIconAction::Add, add));
    const std::tuple<TrayButton, std::uint32_t, std::uint32_t> cases[] = {
        {TrayButton::Left, WM_LBUTTONDOWN, WM_LBUTTONUP},
        {TrayButton::Right, WM_RBUTTONDOWN, WM_RBUTTONUP},
        {TrayButton::Middle, WM_MBUTTONDOWN, WM_MBUTTONUP},
    };
    for (const auto& [button, down, up] : cases) {
        // Clearing before each click leaves only that click's two callback messages in the log.
        m_log.Clear();
        ASSERT_TRUE(ClickTrayIcon(m_owner, kIconId, button));
        // The click only posts messages; pumping delivers them to the owner so the log sees them.
        PumpPendingMessages();
        const auto got = m_log.Of(kCallback, m_owner);
        ASSERT_EQ(got.size(), 2u) << down;
        // wParam carries the icon id and lParam the mouse message, down first and then up.
        EXPECT_EQ(got[0].wParam, kIconId);
        EXPECT_EQ(got[0].lParam, static_cast<LParam>(down));
        EXPECT_EQ(got[1].lParam, static_cast<LParam>(up));
    }
}

// A click on an absent icon fails. Once the icon exists the click succeeds, but without a callback
// message the owner must not get the button messages followed by kCallback.
TEST_F(Tray, AClickPostsNothingWithoutACallbackMessageAndFailsWithoutTheIcon) {
    EXPECT_FALSE(ClickTrayIcon(m_owner, kIconId, TrayButton::Left));
    ASSERT_TRUE(ShellNotifyIcon(NotifyIconAction::Add, Icon()));
    EXPECT_TRUE(ClickTrayIcon(m_owner, kIconId, TrayButton::Left));
    PumpPendingMessages();
    EXPECT_TRUE(m_log.Sequence({WM_LBUTTONDOWN, WM_LBUTTONUP, kCallback}).empty());
}

// Each call becomes one line. The refused second Add is written as "-> refused", quotes and
// newlines in texts are escaped, the 30 ms time-out shows as 10000, and 1128 is kCallback.
TEST_F(Tray, AHeadlessRunWritesEveryCallToTheTrayLogOfTheSnapshotFolder) {
    test::TempDir shots;
    headless::SetSnapshotFolder(shots.Path());
    NotifyIconData add = WithTip(u"塔威泽斐-极速安装包 \"1\"");
    add.callbackMessage = kCallback;
    add.icon = std::make_shared<const Bitmap>(32, 32);
    ShellNotifyIcon(NotifyIconAction::Add, add);
    ShellNotifyIcon(NotifyIconAction::Add, Icon());
    ShellNotifyIcon(NotifyIconAction::Modify, WithBalloon(u"正在安装请勿中断\n"));
    ShellNotifyIcon(NotifyIconAction::Delete, Icon());
    // Unsetting the folder stops later calls from writing into this temporary folder after it is
    // removed.
    headless::SetSnapshotFolder(std::nullopt);

    const std::string id = std::to_string(m_owner);
    EXPECT_EQ(
        test::ReadFile(shots.Path() / "tray.log"),
        "add owner=" + id +
            " id=2 message=1128 icon=32x32 tip=\"塔威泽斐-极速安装包 \\\"1\\\"\"\n" +
            "add owner=" + id + " id=2 -> refused\n" + "modify owner=" + id +
            " id=2 balloon=\"下载\"/\"正在安装请勿中断\\n\" balloon_icon=info timeout=10000\n" +
            "delete owner=" + id + " id=2\n");
}

// ShutdownTray removes the icon, yet the next Add succeeds without another InitTray call.
TEST_F(Tray, ShutdownDeletesEveryIconAndTheNextCallStartsAfresh) {
    ASSERT_TRUE(ShellNotifyIcon(NotifyIconAction::Add, Icon()));
    ShutdownTray();
    EXPECT_FALSE(FindTrayIcon(m_owner, kIconId));
    EXPECT_TRUE(ShellNotifyIcon(NotifyIconAction::Add, Icon()));
    EXPECT_EQ(CurrentTrayBackend(), TrayBackendKind::Recording);  // ZEPH_UI=headless
}

}  // namespace
}  // namespace zeph::platform
