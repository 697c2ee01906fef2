// The partner flow with its real start screen and message boxes against the
// channel server: each end code of the start screen and what follows it
// (the main window and its scene, or the end of the flow), and the screen's
// events as they reach the telemetry store through the report queue.
#include <gtest/gtest.h>

#include "app/installer.h"
#include "net/soft_detail.h"
#include "platform/machine/files.h"
#include "tests/driver/alt_screens_e2e.h"
#include "ui/controls/image_wnd.h"
#include "ui/system_access.h"

namespace zeph::test {
namespace {

using screens::AltScreen;

// The secure-install button shares its id with the default icon, which
// look-ups by id find.
ScriptedWatcher::Action ClickSecureInstall() {
    // ClickChild scopes the look-up for 1001 to element 104, so the click reaches the button and
    // not the default icon that a plain Click(1001) would find.
    return ClickChild(104, 1001);
}

// The fixture's watcher and telemetry store persist across the cases of one test, so results such
// as PartnerActions() accumulate until the test ends.
class PartnerFlowTest : public AltScreensE2eTest {
  protected:
    // Runs the flow for a channel that has no partner offer (222_717), so
    // that the start screen decides.
    void RunFlow(int source) {
        // The source picks the start screen's variant: source 1 opens the choice panel, and source
        // 3 opens the source-3 panel or, without a software id, the failure panel.
        Settings().source = source;
        RunPartnerFlow(std::u16string(kResourceFolder),
                       ChannelIds{.cid = 222, .tid = 717, .kid = 1}, flow);
    }

    // RunPartnerFlow fills the end code and main window scenes here; the end code stays -1 when no
    // screen is shown, as the partner-offer test expects.
    PartnerFlowScreens flow;
};

// Posting SC_CLOSE goes through the window's system close path instead of a button; the case using
// it still needs Click(108) and ends like clicking 103, with code 5 and reports {4, 5}.
ScriptedWatcher::Action SystemClose() {
    return [](AltScreen, platform::WindowHandle hwnd, ui::CBkViewImpl&) {
        platform::PostMessage(hwnd, platform::WM_SYSCOMMAND, platform::SC_CLOSE);
    };
}

TEST_F(PartnerFlowTest, EachEndCodeAndWhatFollowsIt) {
    struct Case {
        const char* what;
        int source;
        std::function<void(ScriptedWatcher&)> script;
        int32_t end;
        std::vector<int> mainWindowScenes;  // empty: the flow ends without it
        // These are only the events this case adds to the store, in click order.
        std::vector<int> reports;
    };
    // The cases run one after another on one fixture, so their order matters for the report
    // counts.
    const Case cases[] = {
        {"close, confirmed",
         1,
         [](ScriptedWatcher& w) {
             w.Then(Click(103));
             w.Then(Click(108));
         },
         5,
         {},
         {4, 5}},
        {"system close, confirmed",
         1,
         [](ScriptedWatcher& w) {
             w.Then(SystemClose());
             w.Then(Click(108));
         },
         5,
         {},
         {4, 5}},
        {"close declined, then the secure install",
         1,
         [](ScriptedWatcher& w) {
             w.Then(Click(103));
             w.Then(Click(110));
             w.ThenOnClose(AltScreen::PartnerStart, ClickSecureInstall());
         },
         6,
         {0},
         {4, 6}},
        {"normal install, then the secure install in the question",
         1,
         [](ScriptedWatcher& w) {
             w.Then(Click(1005));
             w.Then(Click(1010));
         },
         8,
         {0},
         {4, 7, 8}},
        {"normal install confirmed",
         1,
         [](ScriptedWatcher& w) {
             w.Then(Click(1005));
             w.Then(Click(1008));
         },
         9,
         {1},
         {4, 7, 9}},
        {"the question closed, then the secure install",
         1,
         [](ScriptedWatcher& w) {
             w.Then(Click(1005));
             w.Then(Press(platform::VK_ESCAPE));
             w.ThenOnClose(AltScreen::PartnerStart, ClickSecureInstall());
         },
         6,
         {0},
         {4, 7, 6}},
        // Source 3 without a software id opens on the failure panel.
        {"source 3, failure panel",
         3,
         [](ScriptedWatcher& w) { w.Then(Click(110)); },
         10,
         {},
         {4, 11}},
    };
    // The store keeps earlier cases' events, so each case compares only the tail past this count:
    // after the first case it is 2, and the second case compares from index 2.
    size_t reportsSeen = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Resetting the result keeps the previous case's end code and scenes from leaking into
        // this one.
        flow = PartnerFlowScreens{};
        // The steps are queued before the run; the watcher plays them as the screens appear.
        c.script(watcher);
        RunFlow(c.source);
        EXPECT_TRUE(watcher.Done());
        EXPECT_EQ(flow.endCode, c.end);
        EXPECT_EQ(flow.mainWindowScenes, c.mainWindowScenes);
        // The flow waited for the queue at its end: every event is stored,
        // in the order of the clicks.
        const std::vector<int> all = PartnerActions();
        // This guards the iterator offset below, which would run past end() if the store had
        // shrunk.
        ASSERT_GE(all.size(), reportsSeen);
        EXPECT_EQ(std::vector<int>(all.begin() + static_cast<long>(reportsSeen), all.end()),
                  c.reports);
        reportsSeen = all.size();
    }
}

TEST_F(PartnerFlowTest, ThePageFollowsTheSoftwareDetails) {
    struct Look {
        bool choice = false;       // 104
        bool source3 = false;      // 200
        bool failure = false;      // 109
        bool title = false;        // 101
        bool icon = false;         // 100
        bool defaultIcon = false;  // 1001
        std::u16string titleText;
        std::string background;
    };
    // The returned action writes into the Look by reference, so that Look must outlive the run;
    // `seen` is declared before RunFlow in the same iteration.
    const auto look = [](Look& into) {
        return [&into](AltScreen, platform::WindowHandle, ui::CBkViewImpl& v) {
            // Each id is dereferenced without a null check, so every listed id must exist in the
            // page.
            const auto shown = [&v](int id) { return v.FindElementById(id)->IsVisibleDeep(); };
            // The initializers follow the field order of Look: choice, source3, failure, title,
            // icon, defaultIcon, then the title text and the skin of 107.
            into = {shown(104),
                    shown(200),
                    shown(109),
                    shown(101),
                    shown(100),
                    shown(1001),
                    v.FindElementById(101)->Text(),
                    dynamic_cast<ui::CBkImageWnd*>(v.FindElementById(107))->SkinName()};
        };
    };
    struct Case {
        const char* what;
        int source;
        const char16_t* softId;  // loaded from the catalogue when set
        // A successful load is followed by clearing `valid`, to show the page for details that are
        // not valid.
        bool spoilDetails;
        Look expected;
    };
    // The logo is written to this path when fetched; deleting it before each case makes FileExists
    // report only this case.
    const std::u16string iconPath = std::u16string(kResourceFolder) + u"softtemprory.png";
    const Case cases[] = {
        {"no software",
         1,
         nullptr,
         false,
         {.choice = true, .titleText = u"默认软件，一键安装", .background = "mainbg_new"}},
        {"a catalogue entry",
         1,
         u"1001",
         false,
         {.choice = true,
          .title = true,
          .icon = true,
          .titleText = u"塔威泽斐安全套件纯净安全安装",
          .background = "aladdin_mainbg_new"}},
        {"a catalogue entry, source 3",
         3,
         u"1001",
         false,
         {.source3 = true,
          .title = true,
          .icon = true,
          .titleText = u"塔威泽斐安全套件纯净安全安装",
          .background = "aladdin_mainbg_new"}},
        {"incomplete details",
         1,
         u"1001",
         true,
         {.failure = true, .titleText = u"默认软件，一键安装", .background = "aladdin_error_ui"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Settings().softId = c.softId != nullptr ? c.softId : u"";
        // The detail is global, so it is cleared to keep the previous case's entry out.
        net::GetSoftDetail() = net::SoftDetail{};
        if (c.softId != nullptr) {
            net::LoadSoftDetail(c.softId);
            // The load must succeed, so that the spoiled case differs from the others only by
            // `valid`.
            ASSERT_EQ(net::GetSoftDetail().valid, 1);
            if (c.spoilDetails) {
                net::GetSoftDetail().valid = 0;
            }
        }
        platform::DeleteFile(iconPath);
        Look seen;
        // The look is recorded first, then the page is left: the failure panel through 110, the
        // others through 103 and the confirmation at 108.
        watcher.Then(LookThen(look(seen), Click(c.expected.failure ? 110 : 103)));
        if (!c.expected.failure) {
            watcher.Then(Click(108));
        }
        RunFlow(c.source);
        const Look& e = c.expected;
        EXPECT_EQ(seen.choice, e.choice);
        EXPECT_EQ(seen.source3, e.source3);
        EXPECT_EQ(seen.failure, e.failure);
        EXPECT_EQ(seen.title, e.title);
        EXPECT_EQ(seen.icon, e.icon);
        EXPECT_EQ(seen.defaultIcon, e.defaultIcon);
        EXPECT_EQ(seen.titleText, e.titleText);
        EXPECT_EQ(seen.background, e.background);
        // The logo is fetched beside the resource folder, where the main
        // window's partner look finds it.
        EXPECT_EQ(platform::FileExists(iconPath), e.icon);
    }
    // The global detail is cleared so that later tests start without a software entry.
    net::GetSoftDetail() = net::SoftDetail{};
}

TEST_F(PartnerFlowTest, ALogoThatCannotBeFetchedShowsTheDefaultIcon) {
    Settings().softId = u"1001";
    net::LoadSoftDetail(u"1001");
    // The suffix makes the logo path one that cannot be fetched.
    net::GetSoftDetail().logo = net::GetSoftDetail().logo + u".missing";
    // An eleven-character name keeps no suffix.
    net::GetSoftDetail().softname = u"十一个字的软件名称啊呀";
    // These start opposite to the expected values, so the test fails if the look step never runs.
    bool icon = true;
    bool defaultIcon = false;
    std::u16string title;
    watcher.Then(LookThen(
        [&](AltScreen, platform::WindowHandle hwnd, ui::CBkViewImpl& v) {
            icon = v.FindElementById(100)->IsVisible();
            defaultIcon = v.FindElementById(1001)->IsVisible();
            title = v.FindElementById(101)->Text();
            // The page is also saved as an image under this name for visual checking.
            Snapshot(hwnd, "partner-start-default-icon");
        },
        ClickSecureInstall()));
    RunFlow(1);
    EXPECT_FALSE(icon);
    EXPECT_TRUE(defaultIcon);
    EXPECT_EQ(title, u"十一个字的软件名称啊呀");
    // Secure install from the start screen ends with 6, the same as in the case where the close
    // was declined and secure install was then clicked.
    EXPECT_EQ(flow.endCode, 6);
    net::GetSoftDetail() = net::SoftDetail{};
}

TEST_F(PartnerFlowTest, ThePrivacyLinkOpensTheSitePage) {
    Settings().softId = u"1001";
    net::LoadSoftDetail(u"1001");
    std::vector<std::u16string> opened;
    // Shell opens are captured instead of performed; the opener is reset right after the run,
    // because it refers to `opened`, a local.
    ui::SetShellOpener([&](std::u16string_view target) { opened.emplace_back(target); });
    // 201 is clicked on the source-3 page, then secure install ends the flow.
    watcher.Then(LookThen(Click(201), Click(1002)));
    RunFlow(3);
    ui::SetShellOpener(nullptr);
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0], net::WebsitePageUrl(u"/privacy/zephPrivacy.html"));
    EXPECT_EQ(flow.endCode, 6);
    net::GetSoftDetail() = net::SoftDetail{};
}

TEST_F(PartnerFlowTest, AChannelWithAPartnerOfferShowsNoScreen) {
    // 222_716 is in the sample channel's offer list: its package starts and
    // the flow ends there.
    Settings().source = 1;
    // Only the tid differs from RunFlow's 717.
    RunPartnerFlow(std::u16string(kResourceFolder), ChannelIds{.cid = 222, .tid = 716, .kid = 1},
                   flow);
    // The empty `seen` list, end code -1, absent scenes and empty store together show that no
    // screen ran.
    EXPECT_TRUE(watcher.seen.empty());
    EXPECT_EQ(flow.endCode, -1);
    EXPECT_TRUE(flow.mainWindowScenes.empty());
    EXPECT_TRUE(PartnerActions().empty());
}

}  // namespace
}  // namespace zeph::test
