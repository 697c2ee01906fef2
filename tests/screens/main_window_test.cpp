// The main window against the real channel server, on the headless backend:
// its pages, texts, tray, clicks and reports, driven as a user drives it.
#include "screens/main_window.h"

#include <gtest/gtest.h>
#include <json/json.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "base/strings.h"
#include "net/endpoints.h"
#include "platform/machine/files.h"
#include "platform/machine/registry.h"
#include "platform/windows/timer.h"
#include "screens/main_window_messages.h"
#include "tests/driver/channel_server.h"
#include "tests/screens/channel_screen_fixture.h"
#include "ui/controls/image_wnd.h"
#include "ui/controls/progress.h"

namespace zeph::screens {
namespace {

namespace fs = std::filesystem;

// The resource folder handed to every window in Run and created in SetUp. WriteIni reaches the
// same place through the profile path drive_c/work/install_res, and the auto-hide test deletes
// installconfig.ini here between cases.
const std::u16string kFolder = u"C:\\work\\install_res";

// A key (and a string value) in the installer's own registry view.
void CreateKey(platform::Hive hive, const std::u16string& key, const std::u16string& value = u"",
               const std::u16string& data = u"") {
    // An ASSERT failure here returns only from this helper, so the calling test goes on running.
    // The key is created even when no value is given; the reboot tests rely on that, since they
    // pass only the key.
    platform::RegKey opened;
    ASSERT_EQ(platform::RegKey::Create(hive, key, platform::RegView::Default, opened),
              platform::WinError::Success);
    // An empty value name means nothing is written, so this helper cannot set a key's default
    // value.
    if (!value.empty()) {
        ASSERT_EQ(opened.SetString(value, data), platform::WinError::Success);
    }
}

// The reboot tests create this key on the UI thread after the window is painted and before the
// click. For them to pass, the window must look for it when the user acts, not at start-up.
const std::u16string kRebootKey = u"SOFTWARE\\Tarnwell\\Antivirus\\KNeedReboot";

// Each test builds a fresh window through Run and then checks what was recorded: pages and
// painting through watcher, tray calls through the platform recorder, and report records through
// m_server. Derived fixtures pass server faults or a disk layout to the base constructor.
class MainWindowTest : public test::MainWindowRunTest {
  protected:
    using MainWindowRunTest::MainWindowRunTest;

    void SetUp() override {
        MainWindowRunTest::SetUp();
        Settings().workFolder = u"C:\\work\\";
        platform::CreateDirectories(kFolder);
        net::Endpoints e = net::GetEndpoints();
        e.chat = u"http://chat.test/";
        e.vip_chat = u"http://vip.test/";
        e.download_site = u"http://download.test/";
        net::SetEndpoints(e);
    }

    // Every body gets the [install] header with CRLF line ends in front of it. The
    // profile-relative path lands at kFolder\installconfig.ini.
    void WriteIni(const std::string& body) {
        profile.Write("drive_c/work/install_res/installconfig.ini", "[install]\r\n" + body);
    }

    // Runs the window with a script; the modal end code.
    platform::LResult Run(const std::function<void(test::UiScript&)>& script) {
        // The window is constructed fresh on each call, so tests that loop over cases get a new
        // window every pass. The end code is 2 for a run that finishes by itself and 0 for one
        // ended by the user or an error button.
        KDetectorMainDlg window(222, 716, 1, kFolder);
        test::UiScript ui(script);
        const platform::LResult result = window.Run();
        // Finish is called only after the modal loop has returned, so every scripted step has had
        // its chance to run against the live window.
        ui.Finish();
        return result;
    }

    // Visibility stands for painted. It turns false again while the window is hidden to the tray,
    // so When(ui, Painted) also waits for a restore.
    static bool Painted(KDetectorMainDlg& w) { return platform::IsWindowVisible(w.Hwnd()); }
    static std::u16string TextOf(KDetectorMainDlg& w, int id) {
        // The element is dereferenced without a check, so the id must exist in the window's
        // layout.
        return w.FindElementById(id)->Text();
    }
    static std::string SkinOf(KDetectorMainDlg& w, int id) {
        // Ids that are not image controls give an empty name, and the check then fails as a
        // mismatch rather than a crash. A dynamic_cast of a null pointer also yields null.
        auto* image = dynamic_cast<ui::CBkImageWnd*>(w.FindElementById(id));
        return image != nullptr ? image->SkinName() : std::string();
    }
    static bool Shown(KDetectorMainDlg& w, int id) { return w.FindElementById(id)->IsVisible(); }

    // The summary (table 5010): flags, action, first number, value.
    struct Summary {
        // Record fields 0 to 3, compared as a whole. For example, {1, 0, 1, 1} is the value after
        // a restore from the tray.
        std::vector<int> flags;
        int action = 0;
        // Record field 5. The close test expects 1 after exactly one declined confirmation.
        int declined = 0;
        // Record field 6.
        int scene = 0;
        bool operator==(const Summary&) const = default;
    };
    // One entry per 5010 record, in the order the server holds them. Looping tests therefore
    // expect one entry per run, as in the two identical entries after the tray test.
    std::vector<Summary> Summaries() const {
        std::vector<Summary> out;
        for (const auto& r : m_server.Records(5010)) {
            const Json::Value f = test::FieldsOf(r);
            out.push_back({{f[0].asInt(), f[1].asInt(), f[2].asInt(), f[3].asInt()},
                           f[4].asInt(),
                           f[5].asInt(),
                           f[6].asInt()});
        }
        return out;
    }
    // The tooltips the tray was given after the icon's own, in order.
    static std::vector<std::u16string> Tips() {
        // Only Modify calls that carry a tip are collected. The Add call's own tip and the final
        // Delete call are excluded.
        std::vector<std::u16string> tips;
        for (const auto& call : platform::RecordedTrayCalls()) {
            if (call.action == platform::NotifyIconAction::Modify && call.data.tip) {
                tips.push_back(*call.data.tip);
            }
        }
        return tips;
    }
    // The balloons as (title, text).
    static std::vector<std::pair<std::u16string, std::u16string>> Balloons() {
        // Balloons are collected from calls of any action, not only Modify.
        std::vector<std::pair<std::u16string, std::u16string>> balloons;
        for (const auto& call : platform::RecordedTrayCalls()) {
            if (call.data.balloon) {
                balloons.emplace_back(call.data.balloon->title, call.data.balloon->text);
            }
        }
        return balloons;
    }
};

// A download that waits at the server, so the window stays on its
// progress page while the test acts.
class SlowDownloadTest : public MainWindowTest {
  protected:
    // The core installer's GET waits 30 seconds, which keeps the window on its progress page.
    // Every test using this fixture ends the run itself with a click or a posted message.
    SlowDownloadTest()
        : MainWindowTest({.faults = "/sem/installer/ZephSetup_core.exe method=GET delay=30s\n"}) {}
};

TEST_F(MainWindowTest, ANormalInstallEndsByItself) {
    // An empty script: the window must end with code 2 without any input and show only page 200.
    EXPECT_EQ(Run([](test::UiScript&) {}), 2);
    EXPECT_EQ(watcher.pages, (std::vector<int>{200}));
    EXPECT_TRUE(watcher.painted);
    // The title came from the configuration.
    const auto calls = platform::RecordedTrayCalls();
    // The first tray call must add the icon and succeed, carrying the title tip, the kMsgTray
    // callback and a 32-pixel icon.
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ(calls[0].action, platform::NotifyIconAction::Add);
    EXPECT_TRUE(calls[0].succeeded);
    EXPECT_EQ(calls[0].data.tip, U16("塔威泽斐-极速安装包"));
    EXPECT_EQ(calls[0].data.callbackMessage, kMsgTray);
    ASSERT_NE(calls[0].data.icon, nullptr);
    EXPECT_EQ(calls[0].data.icon->Width(), 32);
    EXPECT_EQ(Balloons().front(), std::make_pair(U16("安装"), U16("塔威泽斐正在安装请勿中断")));
    // The download filled its fifth of the bar.
    const auto tips = Tips();
    // The tip is searched for anywhere in the list, because other progress tips come before and
    // after it.
    EXPECT_NE(std::find(tips.begin(), tips.end(), U16("正在下载，已完成：20%")), tips.end());
    // The last tray call removes the icon, so no icon is left once the window ends.
    EXPECT_EQ(platform::RecordedTrayCalls().back().action, platform::NotifyIconAction::Delete);
    EXPECT_TRUE(platform::RecordedTrayCalls().back().succeeded);
    // The one summary of a run that ends by itself: only the fourth flag is set, with action,
    // declined and scene all 0.
    EXPECT_EQ(Summaries(), (std::vector<Summary>{{{0, 0, 0, 1}, 0, 0, 0}}));
}

TEST_F(MainWindowTest, ARefusedInstallShowsTheFinishPageAndEnds) {
    // Changing just this attribute of the served document adds page 400 after 200. The end code
    // stays 2, and the last tip becomes the finish text.
    ChangeDocument("value=\"~1&amp;~2\"", "value=\"1&amp;~1\"");
    EXPECT_EQ(Run([](test::UiScript&) {}), 2);
    EXPECT_EQ(watcher.pages, (std::vector<int>{200, 400}));
    EXPECT_EQ(Tips().back(), U16("安装成功"));
}

TEST_F(SlowDownloadTest, TheFinishButtonEndsAndRemindsOfAWaitingReboot) {
    std::vector<MessageBoxRequest> boxes;
    // Every message box is recorded and answered with its second button.
    Boxes().message = [&](platform::WindowHandle, const MessageBoxRequest& request) {
        boxes.push_back(request);
        return kBoxSecondButton;
    };
    EXPECT_EQ(Run([&](test::UiScript& ui) {
                  EXPECT_TRUE(When(ui, Painted, [](KDetectorMainDlg& w) {
                      // kMsgFinished moves the window to its finish page while the download is
                      // still held at the server.
                      platform::PostMessage(w.Hwnd(), kMsgFinished);
                  }));
                  EXPECT_TRUE(When(
                      ui, [](KDetectorMainDlg& w) { return w.Page() == MainPage::Finish; },
                      [&](KDetectorMainDlg& w) {
                          EXPECT_EQ(SkinOf(w, 3), "mainbg_banner0");
                          EXPECT_EQ(w.TrayState(), 5);
                          // The reboot key appears only now, just before the finish button is
                          // clicked, and the single expected box is the reboot-pending message.
                          CreateKey(platform::Hive::LocalMachine, kRebootKey);
                          Click(w, 401);
                      }));
              }),
              0);
    ASSERT_EQ(boxes.size(), 1u);
    MessageBoxRequest expected = RebootPendingMessage();
    expected.installLogo = true;  // scene 0 on the finish path
    EXPECT_EQ(boxes[0], expected);
}

class ConfigDownFailsTest : public MainWindowTest {
  protected:
    // Every request under /seminstall/ gets a 503. The window must then show error row 0 with tray
    // state 3.
    ConfigDownFailsTest() : MainWindowTest({.faults = "/seminstall/* status=503\n"}) {}
};

TEST_F(ConfigDownFailsTest, TheNetworkRowAndItsButtonEndTheWindow) {
    const auto result = Run([&](test::UiScript& ui) {
        EXPECT_TRUE(When(
            ui, [](KDetectorMainDlg& w) { return w.Page() == MainPage::Error && Painted(w); },
            [&](KDetectorMainDlg& w) {
                EXPECT_EQ(w.ErrorRow(), 0);
                EXPECT_EQ(TextOf(w, 507), U16("当前网络断开，请稍后重试"));
                EXPECT_TRUE(Shown(w, 507));
                EXPECT_EQ(TextOf(w, 508), U16("退出安装"));
                EXPECT_EQ(SkinOf(w, 3), "mainbg_error");
                EXPECT_EQ(w.TrayState(), 3);
                // Button 501 on row 0 ends the window with code 0 and opens no page, as the empty
                // opened list confirms.
                Click(w, 501);
            }));
    });
    EXPECT_EQ(result, 0);
    EXPECT_EQ(Tips().back(), U16("下载失败"));
    EXPECT_EQ(Balloons().back().second, U16("下载安装失败！"));
    EXPECT_TRUE(opened.empty());
}

class NoRoomTest : public MainWindowTest {
  protected:
    // Drive C is a fixed SATA disk with 900 MB free and Z is a remote drive. With this layout the
    // window must pick error row 3 and tray state 7.
    NoRoomTest()
        : MainWindowTest({},
                         "[C]\npath=drive_c\ntype=fixed\nbus=sata\nfree_mb=900\n"
                         "[Z]\npath=/\ntype=remote\n") {}
};

TEST_F(NoRoomTest, TheDiskRowOpensTheHelpPage) {
    Run([&](test::UiScript& ui) {
        EXPECT_TRUE(When(
            ui, [](KDetectorMainDlg& w) { return w.Page() == MainPage::Error && Painted(w); },
            [&](KDetectorMainDlg& w) {
                EXPECT_EQ(w.ErrorRow(), 3);
                EXPECT_EQ(TextOf(w, 507), U16("硬盘空间不足，请先清理硬盘空间"));
                EXPECT_EQ(TextOf(w, 508), U16("查看教程"));
                EXPECT_EQ(w.TrayState(), 7);
                // On this row the same button 501 opens exactly one help page instead of only
                // ending.
                Click(w, 501);
            }));
    });
    EXPECT_EQ(Tips().back(), U16("空间不足，软件安装失败"));
    EXPECT_EQ(Balloons().back().second, U16("空间不足，软件安装失败"));
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0], net::WebsitePageUrl(u"//help/2/2/20200311.shtml"));
}

TEST_F(MainWindowTest, AnInstallFailureOffersSupportAndMembersGetTheirLink) {
    // Renaming both files in the served document points the installer at files the server does not
    // have. That leads to error row 2 and tray state 6.
    ChangeDocument("ZephSetup_core.exe\" md5", "missing_core.exe\" md5");
    ChangeDocument("ZephSetup_guard.exe\" md5", "missing_guard.exe\" md5");
    // The non-member pass runs first. The DLL, registry entry and environment variable written in
    // the member pass are not removed in this loop, apart from the variable.
    for (const bool member : {false, true}) {
        SCOPED_TRACE(member);
        opened.clear();
        Run([&](test::UiScript& ui) {
            EXPECT_TRUE(When(
                ui, [](KDetectorMainDlg& w) { return w.Page() == MainPage::Error && Painted(w); },
                [&](KDetectorMainDlg& w) {
                    EXPECT_EQ(w.ErrorRow(), 2);
                    EXPECT_EQ(TextOf(w, 508), U16("联系客服"));
                    EXPECT_EQ(w.TrayState(), 6);
                    // Membership is set up only after the error page shows and before the click,
                    // so the window must check it when the button is pressed.
                    if (member) {
                        // The suite's membership component says so.
                        platform::CreateDirectories(u"C:\\suite");
                        fs::copy_file(ZEPH_TEST_NUVEMKIT, profile.DriveC() / "suite/nuvemkit.dll",
                                      fs::copy_options::overwrite_existing);
                        // Points the product's ProgramPath under the 32-bit registry view at
                        // C:\suite, where the DLL was just copied.
                        profile.ImportRegistry(
                            "[HKEY_LOCAL_MACHINE\\SOFTWARE\\WOW6432Node\\Tarnwell\\Antivirus]\n"
                            "\"ProgramPath\"=\"C:\\\\suite\"\n");
                        ::setenv("ZEPH_TEST_MEMBER", "1", 1);
                    }
                    Click(w, 501);
                }));
        });
        ::unsetenv("ZEPH_TEST_MEMBER");
        // The only difference between the passes is which of the two replaced endpoints gets
        // opened.
        EXPECT_EQ(opened, (std::vector<std::u16string>{member ? u"http://vip.test/"
                                                              : u"http://chat.test/"}));
    }
}

TEST_F(SlowDownloadTest, ClosingAsksFirstAndADeclineIsReported) {
    std::vector<bool> asked;
    // Records the installLogo argument of each exit confirmation. The first call answers with the
    // second button (decline) and every later call with the first.
    Boxes().exitConfirm = [&](platform::WindowHandle, bool installLogo) {
        asked.push_back(installLogo);
        // First no, then yes.
        return asked.size() == 1 ? kBoxSecondButton : kBoxFirstButton;
    };
    const auto result = Run([&](test::UiScript& ui) {
        // Button 1 asks to close. The first click is declined, and the window must stay on its
        // progress page and remain visible.
        EXPECT_TRUE(When(ui, Painted, [](KDetectorMainDlg& w) { Click(w, 1); }));
        // The wait keys on the hook's call count, so the second click is sent only after the first
        // confirmation was answered.
        EXPECT_TRUE(When(
            ui, [&](KDetectorMainDlg&) { return asked.size() == 1; },
            [](KDetectorMainDlg& w) {
                EXPECT_EQ(w.Page(), MainPage::Progress);
                EXPECT_TRUE(platform::IsWindowVisible(w.Hwnd()));
                Click(w, 1);
            }));
    });
    EXPECT_EQ(result, 0);
    // Both confirmations got installLogo false under the default scene.
    EXPECT_EQ(asked, (std::vector<bool>{false, false}));
    // Closed by the user, with one declined confirmation.
    EXPECT_EQ(Summaries(), (std::vector<Summary>{{{0, 1, 0, 1}, 0, 1, 0}}));
}

TEST_F(SlowDownloadTest, ARebootWaitingClosesWithItsMessage) {
    std::vector<MessageBoxRequest> boxes;
    Boxes().message = [&](platform::WindowHandle, const MessageBoxRequest& request) {
        boxes.push_back(request);
        return kBoxSecondButton;
    };
    // Any exit confirmation fails the test. With the reboot key present, a close must show only
    // the reboot message.
    Boxes().exitConfirm = [](platform::WindowHandle, bool) -> int32_t {
        ADD_FAILURE() << "no confirmation while a reboot waits";
        return 0;
    };
    // Scene 2 is the reason the expected message carries installLogo true.
    Settings().scene = 2;
    EXPECT_EQ(Run([&](test::UiScript& ui) {
                  EXPECT_TRUE(When(ui, Painted, [&](KDetectorMainDlg& w) {
                      CreateKey(platform::Hive::LocalMachine, kRebootKey);
                      Click(w, 1);
                  }));
              }),
              0);
    ASSERT_EQ(boxes.size(), 1u);
    MessageBoxRequest expected = RebootPendingMessage();
    expected.installLogo = true;  // scene 2
    EXPECT_EQ(boxes[0], expected);
}

TEST_F(SlowDownloadTest, HiddenToTrayAndBackByItsIcon) {
    // Both the left and the right button on the icon must restore the window. Each pass is a
    // separate run with its own summary.
    for (const auto button : {platform::TrayButton::Left, platform::TrayButton::Right}) {
        Run([&](test::UiScript& ui) {
            // Button 2 hides the window to the tray.
            EXPECT_TRUE(When(ui, Painted, [](KDetectorMainDlg& w) { Click(w, 2); }));
            EXPECT_TRUE(When(
                ui, [](KDetectorMainDlg& w) { return !platform::IsWindowVisible(w.Hwnd()); },
                [](KDetectorMainDlg& w) {
                    // Moving over the icon, or another icon's click, does nothing.
                    platform::PostMessage(w.Hwnd(), kMsgTray, KDetectorMainDlg::kTrayIconId,
                                          platform::WM_MOUSEMOVE);
                    // A button press on an id other than kTrayIconId must also be ignored.
                    platform::PostMessage(w.Hwnd(), kMsgTray, 7, platform::WM_LBUTTONDOWN);
                }));
            // Pumping here makes both posted messages handled before the next step checks that the
            // window is still hidden and not marked restored.
            ui.OnUi([] { platform::PumpPendingMessages(); });
            ui.OnUi([&] {
                KDetectorMainDlg& w = *watcher.window;
                EXPECT_FALSE(platform::IsWindowVisible(w.Hwnd()));
                EXPECT_FALSE(w.Summary().restoredFromTray);
                // ClickTrayIcon returns whether the click reached an icon with this id on this
                // window.
                EXPECT_TRUE(
                    platform::ClickTrayIcon(w.Hwnd(), KDetectorMainDlg::kTrayIconId, button));
            });
            EXPECT_TRUE(When(ui, Painted, [](KDetectorMainDlg& w) {
                EXPECT_TRUE(w.Summary().restoredFromTray);
                // kMsgWorkerEnd ends the run the way a finished worker would.
                platform::PostMessage(w.Hwnd(), kMsgWorkerEnd);
            }));
        });
    }
    // Two runs give two identical summaries, with the first and third flags set by the restore.
    EXPECT_EQ(Summaries(), (std::vector<Summary>(2, {{1, 0, 1, 1}, 0, 0, 0})));
}

TEST_F(SlowDownloadTest, ToastOutcomesAreReportedAndSomeEndTheWindow) {
    // Turning this attribute from 0 to 2 makes the driver set optimizeFlag, which each case waits
    // for before posting its outcome.
    ChangeDocument("speedcomponentpop=\"0\"", "speedcomponentpop=\"2\"");
    struct Case {
        ToastOutcome outcome;
        int value;
        int kind;
        bool ends;
    };
    // value goes in as the message's lParam and must come back as field 2; kind must come back as
    // field 3; ends selects end code 0 instead of 2.
    const Case cases[] = {
        {ToastOutcome::Cancelled, 1, 1, true},
        {ToastOutcome::ClosedWhileWorking, 1, 2, false},
        {ToastOutcome::TimedOutAfterFailure, 2, 3, true},
        {ToastOutcome::ClosedAfterFailure, 2, 2, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.outcome));
        // Flags are reset so that an optimizeFlag left over from the previous case cannot satisfy
        // the next wait at once.
        Flags() = ProcessFlags{};
        // Records accumulate across cases, so each case checks for exactly one new 7213 record
        // past this count.
        const auto before = m_server.Records(7213).size();
        const auto result = Run([&](test::UiScript& ui) {
            // The driver told the window about the component first.
            EXPECT_TRUE(When(
                ui, [](KDetectorMainDlg& w) { return Flags().optimizeFlag && Painted(w); },
                [&](KDetectorMainDlg& w) {
                    platform::PostMessage(w.Hwnd(), kMsgComponent,
                                          static_cast<platform::WParam>(c.outcome), c.value);
                }));
            // A case that does not end the window waits for its record and then ends the run
            // itself. Its end code is therefore 2.
            if (!c.ends) {
                EXPECT_TRUE(When(
                    ui, [&](KDetectorMainDlg&) { return m_server.Records(7213).size() > before; },
                    [](KDetectorMainDlg& w) { platform::PostMessage(w.Hwnd(), kMsgWorkerEnd); }));
            }
        });
        EXPECT_EQ(result, c.ends ? 0 : 2);
        const auto records = m_server.Records(7213);
        ASSERT_EQ(records.size(), before + 1);
        const Json::Value f = test::FieldsOf(records.back());
        EXPECT_EQ(f[0].asString(), "塔威泽斐");
        EXPECT_EQ(f[1].asInt(), 5);  // the file's -rs:5
        EXPECT_EQ(f[2].asInt(), c.value);
        EXPECT_EQ(f[3].asInt(), c.kind);
    }
}

TEST_F(SlowDownloadTest, SimulatedInstallProgressStopsAt99) {
    // With a manual clock, timers fire only on Advance, so each tick below is exactly one fill
    // period.
    platform::ManualTimerClock clock;
    Run([&](test::UiScript& ui) {
        EXPECT_TRUE(When(ui, Painted, [](KDetectorMainDlg& w) {
            platform::PostMessage(w.Hwnd(), kMsgInstallStarted);
        }));
        // The fill starts at 20, the download's share. Each tick may add at most 5 and never pass
        // 99. Reaching 99 within 100 ticks needs at least 16 of them, since 79 / 5 rounds up to
        // 16.
        int last = 20;
        for (int tick = 0; tick < 100; ++tick) {
            clock.Advance(KDetectorMainDlg::kInstallFillPeriodMs);
            ui.OnUi([] { platform::PumpPendingMessages(); });
            ui.OnUi([&] {
                KDetectorMainDlg& w = *watcher.window;
                const int fill = w.InstallFill();
                EXPECT_GE(fill, last);
                EXPECT_LE(fill, std::min(last + 5, 99));
                EXPECT_LE(fill, 99);
                last = fill;
            });
        }
        EXPECT_EQ(last, 99);
        ui.OnUi([&] {
            KDetectorMainDlg& w = *watcher.window;
            EXPECT_EQ(TextOf(w, 201), U16("正在安装，已完成 99%"));
            EXPECT_EQ(dynamic_cast<ui::CBkProgress*>(w.FindElementById(206))->Value(), 99);
            // Tray state 4 belongs to the install stage.
            EXPECT_EQ(w.TrayState(), 4);
            // A late download percentage moves the text and bar, not the tip.
            platform::PostMessage(w.Hwnd(), kMsgProgress, 30, 0);
        });
        EXPECT_TRUE(When(
            ui,
            [](KDetectorMainDlg& w) {
                return dynamic_cast<ui::CBkProgress*>(w.FindElementById(206))->Value() == 30;
            },
            [&](KDetectorMainDlg& w) {
                EXPECT_EQ(TextOf(w, 201), U16("正在安装，已完成 30%"));
                platform::PostMessage(w.Hwnd(), kMsgWorkerEnd);
            }));
    });
    EXPECT_EQ(Tips().back(), U16("正在安装，已完成：99%"));
}

TEST_F(SlowDownloadTest, BannersRotateUntilTheErrorPage) {
    // With four images the skin index wraps modulo 4. Starting on banner0, five periods give 1, 2,
    // 3, 0, 1.
    WriteIni("imagecounts=4\r\n");
    platform::ManualTimerClock clock;
    Run([&](test::UiScript& ui) {
        EXPECT_TRUE(When(ui, Painted));
        std::vector<std::string> skins;
        for (int i = 0; i < 5; ++i) {
            clock.Advance(KDetectorMainDlg::kBannerPeriodMs);
            ui.OnUi([] { platform::PumpPendingMessages(); });
            ui.OnUi([&] { skins.push_back(SkinOf(*watcher.window, 3)); });
        }
        EXPECT_EQ(skins,
                  (std::vector<std::string>{"mainbg_banner1", "mainbg_banner2", "mainbg_banner3",
                                            "mainbg_banner0", "mainbg_banner1"}));
        // After the error page shows, one more period must leave the error skin in place, so
        // rotation no longer touches element 3.
        ui.OnUi([&] { watcher.window->ShowErrorPage(0); });
        clock.Advance(KDetectorMainDlg::kBannerPeriodMs);
        ui.OnUi([] { platform::PumpPendingMessages(); });
        ui.OnUi([&] {
            EXPECT_EQ(SkinOf(*watcher.window, 3), "mainbg_error");
            Click(*watcher.window, 501);
        });
    });
}

// An empty ini means no file at all.
TEST_F(SlowDownloadTest, AutoHideLeavesTheInstallInTheTray) {
    struct Case {
        std::string ini;  // empty: no file
        bool hides;
    };
    const Case cases[] = {
        {"autoclose=1\r\ndelaytime=2\r\n", true},
        {"autoclose=1\r\n", true},  // two seconds by default
        {"autoclose=0\r\n", false},
        {"", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.ini);
        // The previous case's file is deleted first so that it cannot carry over into this case.
        platform::DeleteFile(kFolder + u"\\installconfig.ini");
        if (!c.ini.empty()) {
            WriteIni(c.ini);
        }
        platform::ManualTimerClock clock;
        Run([&](test::UiScript& ui) {
            EXPECT_TRUE(When(ui, Painted));
            // After 1999 ms the window must still be visible. One more millisecond, 2000 in all,
            // hides it only when autoclose is 1, with or without delaytime.
            clock.Advance(1999);
            ui.OnUi([] { platform::PumpPendingMessages(); });
            ui.OnUi([&] { EXPECT_TRUE(platform::IsWindowVisible(watcher.window->Hwnd())); });
            clock.Advance(1);
            ui.OnUi([] { platform::PumpPendingMessages(); });
            ui.OnUi([&] {
                EXPECT_EQ(platform::IsWindowVisible(watcher.window->Hwnd()), !c.hides);
                platform::PostMessage(watcher.window->Hwnd(), kMsgWorkerEnd);
            });
        });
    }
}

TEST_F(SlowDownloadTest, TheCustomAreaGrowsTheWindowAndTakesABrowsedFolder) {
    int browsed = 0;
    // Counts browse calls. The first returns no folder, as a cancel would, and each later call
    // returns E:\Apps.
    Boxes().browseFolder = [&](platform::WindowHandle) -> std::optional<std::u16string> {
        // The first time the user cancels.
        return ++browsed == 1 ? std::nullopt : std::optional<std::u16string>(u"E:\\Apps");
    };
    Run([&](test::UiScript& ui) {
        EXPECT_TRUE(When(ui, Painted, [](KDetectorMainDlg& w) {
            // The start page is left during initialisation; show it again.
            w.SetElementVisible(200, false);
            w.SetElementVisible(100, true);
            // Before any change, the edit holds DefaultInstallFolder.
            EXPECT_EQ(w.InstallFolder(), DefaultInstallFolder());
            // Button 102 toggles the custom area, and button 104 opens the browse hook.
            Click(w, 102);
        }));
        EXPECT_TRUE(When(
            ui, [](KDetectorMainDlg& w) { return w.Area().Expanded(); },
            [](KDetectorMainDlg& w) {
                // Expanded height is 364, 50 pixels more than the 314 checked after collapsing.
                EXPECT_EQ(platform::GetWindowRect(w.Hwnd()).Height(), 364);
                EXPECT_EQ(SkinOf(w, 107), "expand_arrow_up");
                EXPECT_TRUE(platform::IsWindowVisible(w.Edit().Hwnd()));
                Click(w, 104);
            }));
        EXPECT_TRUE(When(
            ui, [&](KDetectorMainDlg&) { return browsed == 1; },
            [](KDetectorMainDlg& w) {
                // A cancelled browse keeps the default folder, and the action flags stay at 1 from
                // the expansion alone.
                EXPECT_EQ(w.Edit().Text(), DefaultInstallFolder());
                EXPECT_EQ(w.ActionFlags(), 1);
                Click(w, 104);
            }));
        // A folder on a drive without room: its error shows.
        EXPECT_TRUE(When(
            ui, [](KDetectorMainDlg& w) { return Shown(w, 154); },
            [](KDetectorMainDlg& w) {
                // The product subfolder is appended to the browsed folder. The flags become 3, so
                // browsing adds a 2 to the 1 set by expanding.
                EXPECT_EQ(w.Edit().Text(), u"E:\\Apps\\tarnwell antivirus\\");
                EXPECT_EQ(w.ActionFlags(), 3);
                EXPECT_TRUE(Shown(w, 150));
                // Button 150 resets the edit to the default folder, which hides the error at 154.
                Click(w, 150);
            }));
        EXPECT_TRUE(When(
            ui, [](KDetectorMainDlg& w) { return !Shown(w, 154); },
            [](KDetectorMainDlg& w) {
                EXPECT_EQ(w.Edit().Text(), DefaultInstallFolder());
                Click(w, 102);
            }));
        EXPECT_TRUE(When(
            ui, [](KDetectorMainDlg& w) { return !w.Area().Expanded(); },
            [](KDetectorMainDlg& w) {
                EXPECT_EQ(platform::GetWindowRect(w.Hwnd()).Height(), 314);
                platform::PostMessage(w.Hwnd(), kMsgWorkerEnd);
            }));
    });
    // Expanded and browsed, in the summary's action.
    EXPECT_EQ(Summaries().back().action, 3);
}

// A silent run with a pending RunOnce value must end with 0 at once: no pages, no /seminstall/
// request, but still one summary.
TEST_F(MainWindowTest, SilentWithARebootWaitingEndsAtOnce) {
    Settings().silent = true;
    CreateKey(platform::Hive::LocalMachine,
              u"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\RunOnce", u"TAV7NEEDREBOOT",
              u"C:\\suite\\finish.exe");
    EXPECT_EQ(Run([](test::UiScript&) {}), 0);
    EXPECT_TRUE(watcher.pages.empty());
    EXPECT_EQ(m_server.CountRequests("/seminstall/"), 0u);
    EXPECT_EQ(Summaries().size(), 1u);
}

}  // namespace
}  // namespace zeph::screens

namespace zeph::screens {
namespace {

// The headless desktop around a window: every visible top-level window that
// meets the area (the window, its shadow) drawn back to front on white.
platform::Bitmap Desktop(platform::WindowHandle hwnd, int margin) {
    // The area is the window rect grown by margin on each side. A 400 by 314 window with margin 12
    // gives a 424 by 338 bitmap.
    const platform::Rect wr = platform::GetWindowRect(hwnd);
    const platform::Rect area{wr.left - margin, wr.top - margin, wr.right + margin,
                              wr.bottom + margin};
    platform::Bitmap desktop(area.Width(), area.Height());
    desktop.Clear(0xFFFFFFFF);
    platform::DeviceContext dc(desktop);
    auto windows = platform::GetTopLevelWindows();
    // Reversed so that windows are blended back to front, with each later window drawn over the
    // earlier ones.
    std::reverse(windows.begin(), windows.end());
    for (const platform::WindowHandle w : windows) {
        const platform::Rect r = platform::GetWindowRect(w);
        if (!platform::IsWindowVisible(w) || !r.Intersects(area)) {
            continue;
        }
        const platform::Bitmap picture = platform::CaptureWindow(w);
        // Each window is placed at its screen rect shifted by the area's origin. It is blended at
        // full alpha with nearest sampling, so its own alpha decides what shows through.
        dc.AlphaBlend(picture, {0, 0, picture.Width(), picture.Height()},
                      r.Offset(-area.left, -area.top), 255, platform::Interpolation::Nearest);
    }
    return desktop;
}

bool SamePixels(const platform::Bitmap& a, const platform::Bitmap& b) {
    // Bitmaps of different sizes count as different.
    if (a.Width() != b.Width() || a.Height() != b.Height()) {
        return false;
    }
    for (int y = 0; y < a.Height(); ++y) {
        // Only Width pixels of each row are compared, so data past a row's width is never looked
        // at.
        if (!std::equal(a.Row(y), a.Row(y) + a.Width(), b.Row(y))) {
            return false;
        }
    }
    return true;
}

// Each page of the main window as the headless backend shows it: start,
// the custom area with a folder error, download, install, finish and every
// error row. Every pixel of the window is covered and each page looks
// different from the one before. With ZEPH_INSTALLER_SNAPSHOTS set they
// are written there (scripts/regenerate-art --previews puts them in
// docs/images/installer/).
TEST_F(SlowDownloadTest, SnapshotsOfEveryPage) {
    // Read once. When it is unset, shots are still taken and compared but never written.
    const char* folder = std::getenv("ZEPH_INSTALLER_SNAPSHOTS");
    platform::ManualTimerClock clock;
    std::vector<std::pair<std::string, platform::Bitmap>> shots;
    // Each shot is three UI steps: apply the setup, pump the messages it posted, then force a
    // paint and capture.
    auto shoot = [&](test::UiScript& ui, const std::string& name,
                     const std::function<void(KDetectorMainDlg&)>& setUp) {
        ui.OnUi([&] { setUp(*watcher.window); });
        ui.OnUi([] { platform::PumpPendingMessages(); });
        ui.OnUi([&] {
            KDetectorMainDlg& w = *watcher.window;
            platform::UpdateWindow(w.Hwnd());
            platform::PumpPendingMessages();
            const platform::Bitmap window = platform::CaptureWindow(w.Hwnd());
            for (int y = 0; y < window.Height(); ++y) {
                for (int x = 0; x < window.Width(); ++x) {
                    // A zero alpha byte means nothing drew that pixel. The first such pixel fails
                    // the shot and stops it, so it is not recorded and the count check below fails
                    // too.
                    if ((window.Pixel(x, y) >> 24) == 0) {
                        ADD_FAILURE() << name << ": pixel " << x << "," << y << " uncovered";
                        return;
                    }
                }
            }
            // The 12-pixel margin keeps the window's shadow in the picture.
            shots.emplace_back(name, Desktop(w.Hwnd(), 12));
        });
    };
    Run([&](test::UiScript& ui) {
        ASSERT_TRUE(When(ui, Painted));
        shoot(ui, "main-start", [](KDetectorMainDlg& w) {
            w.SetElementVisible(200, false);
            w.SetElementVisible(100, true);
        });
        shoot(ui, "main-custom-area", [](KDetectorMainDlg& w) {
            w.ToggleCustomArea();
            w.Edit().SetText(u"E:\\Games\\tarnwell antivirus\\");
            ShowFolderError(w, ToInt(FolderCheck::NoRoom));
        });
        shoot(ui, "main-download", [](KDetectorMainDlg& w) {
            w.ToggleCustomArea();
            w.SetElementVisible(100, false);
            w.SetElementVisible(200, true);
            // Posts a download percentage of 45 so the progress page shows a partly filled bar.
            platform::PostMessage(w.Hwnd(), kMsgProgress, 45, 300);
        });
        ui.OnUi([&] { platform::PostMessage(watcher.window->Hwnd(), kMsgInstallStarted); });
        ui.OnUi([] { platform::PumpPendingMessages(); });
        // 80 ticks are more than the 16 that the fill needs, at most 5 per tick from 20, to reach
        // its cap of 99.
        for (int tick = 0; tick < 80; ++tick) {
            clock.Advance(KDetectorMainDlg::kInstallFillPeriodMs);
            ui.OnUi([] { platform::PumpPendingMessages(); });
        }
        shoot(ui, "main-install", [](KDetectorMainDlg& w) { EXPECT_EQ(w.InstallFill(), 99); });
        shoot(ui, "main-finish",
              [](KDetectorMainDlg& w) { platform::PostMessage(w.Hwnd(), kMsgFinished); });
        for (int row = 0; row < 5; ++row) {
            shoot(ui, "main-error-" + std::to_string(row),
                  [row](KDetectorMainDlg& w) { w.ShowErrorPage(row); });
        }
        ui.OnUi([&] { platform::PostMessage(watcher.window->Hwnd(), kMsgWorkerEnd); });
    });
    // Five pages plus five error rows make ten shots, in the order they were taken.
    ASSERT_EQ(shots.size(), 10u);
    // Only neighbouring shots are compared, so two identical pages that are not adjacent would
    // pass.
    for (size_t i = 1; i < shots.size(); ++i) {
        EXPECT_FALSE(SamePixels(shots[i - 1].second, shots[i].second)) << shots[i].first;
    }
    if (folder != nullptr) {
        for (const auto& [name, picture] : shots) {
            EXPECT_TRUE(picture.WritePng(fs::path(folder) / (name + ".png"))) << name;
        }
    }
}

}  // namespace
}  // namespace zeph::screens
