/*
 * Carries out the console front-end's screen steps by printing lines instead of drawing anything.
 * Every line goes through Say, which writes under m_outLock and flushes. RunMainWindow builds a
 * download callback and a KMain driver, points the driver's window and pop-up hooks back at this
 * object, and runs RunWorker on the calling thread. RunWorker records m_outcome and m_outcomeCode,
 * which RunMainWindow turns into one final line. Download progress and component messages arrive
 * through PostWindowMessage and PostComponentNotification, and the recommendation pop-up returns
 * the answer preset in the options.
 */
#include "app/console_front_end.h"

#include <atomic>
#include <cstdarg>

#include "base/install_settings.h"
#include "base/log.h"
#include "base/strings.h"
#include "net/soft_detail.h"
#include "rules/environment_probes.h"

namespace zeph {
namespace {

// The window handle the console gives the download callback; one window.
constexpr net::WindowHandle kConsoleWindow = 1;

// Any value other than accepted or closed prints as "timed out", so an unrecognised preset still
// gets a word.
const char* AnswerWord(int32_t answer) {
    switch (answer) {
        case IRecommendPopup::kAccepted:
            return "accepted";
        case IRecommendPopup::kClosed:
            return "closed";
        default:
            return "timed out";
    }
}

}  // namespace

// Only the exact lower-case words match; "Accept" gives nullopt.
std::optional<int32_t> ConsoleFrontEnd::ParsePopupAnswer(std::string_view word) {
    if (word == "accept") {
        return IRecommendPopup::kAccepted;
    }
    if (word == "close") {
        return IRecommendPopup::kClosed;
    }
    if (word == "timeout") {
        return IRecommendPopup::kTimedOut;
    }
    return std::nullopt;
}

// Each line gets the "zephsetup: " prefix and a newline. The flush makes the line visible at once
// even when the output is a pipe or a file.
void ConsoleFrontEnd::Say(const char* format, ...) {
    std::lock_guard lock(m_outLock);
    std::fputs("zephsetup: ", m_options.out);
    va_list args;
    va_start(args, format);
    std::vfprintf(m_options.out, format, args);
    va_end(args);
    std::fputc('\n', m_options.out);
    std::fflush(m_options.out);
}

bool ConsoleFrontEnd::ScreenPicture(const std::u16string& /*resourceFolder*/, int32_t /*tid*/) {
    // Nothing is drawn: the channel's picture is not fetched, and the
    // built-in markup stands in for the packet's.
    return false;
}

void ConsoleFrontEnd::LoadDefinitions(DefinitionSet /*set*/,
                                      const std::u16string& /*resourceFolder*/) {}

// The message is printed and 0 is returned without waiting for any answer.
int32_t ConsoleFrontEnd::ShowMessageBox(const MessageBoxRequest& request) {
    Say("message: %s", U8(request.message).c_str());
    return 0;
}

int32_t ConsoleFrontEnd::RunPartnerStartScreen(const std::u16string& /*resourceFolder*/,
                                               bool source3) {
    Say("partner start screen (source %d): not shown, the flow ends", source3 ? 3 : 1);
    // 5 is returned in both cases; the source flag only changes the printed number.
    return 5;
}

int32_t ConsoleFrontEnd::RunMainWindow(const ChannelIds& ids,
                                       const std::u16string& /*resourceFolder*/) {
    Say("main window: channel cid=%d tid=%d kid=%d", ids.cid, ids.tid, ids.kid);
    // The cancel counter is local and no code here raises it. It lives until this function
    // returns, which outlasts the callback holding its address.
    std::atomic<int32_t> cancel{0};
    net::KDowloadCallback callback(*this, kConsoleWindow, kProgressMessage, &cancel,
                                   IsSuiteInstalled() ? net::KDowloadCallback::Suite::Installed
                                                      : net::KDowloadCallback::Suite::NotInstalled);
    KMain driver(ids.kid);
    driver.SetDownloadCallback(&callback);
    driver.SetWindow(this);
    driver.SetRecommendPopup(this);
    // RunWorker runs on this thread and returns after the driver is uninitialised, so the outcome
    // is final by the switch below.
    RunWorker(driver, ids);
    switch (m_outcome) {
        case ConsoleOutcome::Finished:
            Say("finished: the packages were started");
            break;
        case ConsoleOutcome::Refused:
            Say("finished: the channel's condition refused the install");
            break;
        case ConsoleOutcome::InitFailed:
            Say("failed: the install could not start (code %d)", m_outcomeCode);
            break;
        case ConsoleOutcome::InstallFailed:
            Say("failed: the install did not complete (code %d)", m_outcomeCode);
            break;
        case ConsoleOutcome::SoftwareDone:
            if (m_outcomeCode == 0) {
                Say("finished: the software was downloaded");
            } else {
                Say("failed: the software download (code %d)", m_outcomeCode);
            }
            break;
        case ConsoleOutcome::NotRun:
            break;
    }
    // Returns 0 whatever the outcome; the result is read through Outcome and OutcomeCode.
    return 0;
}

bool ConsoleFrontEnd::RunSoftwareManager(KMain& driver) {
    const InstallSettings& settings = Settings();
    const net::SoftDetail& detail = net::GetSoftDetail();
    // These are the same conditions the install worker uses: not source 2, a software id given, a
    // valid catalogue entry, and either the suite installed or scene 1. Otherwise the suite
    // install runs.
    if (settings.source == 2 || settings.softId.empty() || detail.valid == 0 ||
        !(IsSuiteInstalled() || settings.scene == 1)) {
        return false;
    }
    Say("software %s: %s", U8(settings.softId).c_str(), U8(detail.softname).c_str());
    // The outcome is set before the download, so it reads SoftwareDone even when the download
    // fails; the failing code goes into m_outcomeCode.
    m_outcome = ConsoleOutcome::SoftwareDone;
    m_outcomeCode = driver.DownloadSoftware(detail.fileName, detail.downurl, detail.filemd5,
                                            KMain::SoftwareAction::Start);
    driver.Uninit();
    return true;
}

void ConsoleFrontEnd::RunWorker(KMain& driver, const ChannelIds& ids) {
    if (RunSoftwareManager(driver)) {
        return;
    }
    const int32_t init = driver.Init(ids.cid, ids.tid);
    if (init != 0) {
        m_outcome = ConsoleOutcome::InitFailed;
        m_outcomeCode = init;
        driver.Uninit();
        return;
    }
    if (!driver.SoftName().empty()) {
        Say("installing %s", U8(driver.SoftName()).c_str());
    }
    // Nobody presses the start button: the install starts at once.
    Log("_RunDetector start nAction = %d", 3);
    // Verification runs only after the check and download returned 0, so result holds the first
    // non-zero code of the two.
    int32_t result = driver.CheckEnvironmentAndDownload();
    if (result == 0) {
        result = driver.VerifyPackages();
        if (result == 0) {
            Log("_RunDetector end nAction = %d", 3);
        }
    }
    if (result != 0) {
        Log("_RunDetector start nAction = %d", 8);
        // The after-install list runs even after a failure; its own result is only logged, never
        // stored.
        if (driver.RunAfterInstall() == 0) {
            Log("_RunDetector end nAction = %d", 8);
        }
        // DriverResult::ConditionFails counts as a refusal and its code is stored as 0; any other
        // failure keeps its code.
        m_outcome = result == ToInt(DriverResult::ConditionFails) ? ConsoleOutcome::Refused
                                                                  : ConsoleOutcome::InstallFailed;
        m_outcomeCode = m_outcome == ConsoleOutcome::Refused ? 0 : result;
    } else {
        Say("installing: starting the packages");
        Log("_RunDetector start nAction = %d", 12);
        result = driver.LoadPackages();
        if (result == 0) {
            result = driver.RunAfterInstall();
            if (result == 0) {
                Log("_RunDetector end nAction = %d", 12);
            }
        }
        // The window ends here whatever the load phase returned.
        m_outcome = result == 0 ? ConsoleOutcome::Finished : ConsoleOutcome::InstallFailed;
        m_outcomeCode = result;
    }
    driver.Uninit();
}

void ConsoleFrontEnd::PostWindowMessage(net::WindowHandle /*window*/, uint32_t message,
                                        uintptr_t wParam, intptr_t lParam) {
    if (message != kProgressMessage) {
        return;
    }
    // wParam carries the percentage. A repeated value is dropped, so at most one line is printed
    // per change of percentage.
    const int32_t percent = static_cast<int32_t>(wParam);
    if (percent == m_lastPercent) {
        return;
    }
    m_lastPercent = percent;
    // lParam: bytes per millisecond, which is about KB/s.
    Say("progress: %d%%, %ld KB/s", percent, static_cast<long>(lParam));
}

void ConsoleFrontEnd::PostComponentNotification(ComponentNotification code, intptr_t value) {
    switch (code) {
        case ComponentNotification::RsValue:
            Say("component number %ld", static_cast<long>(value));
            break;
        case ComponentNotification::ShowToast:
            // The component toast would set this for the packages still to start.
            Flags().optimizeFlag = true;
            Say("component download (speed component %ld)", static_cast<long>(value));
            break;
        case ComponentNotification::NoToast:
            Say("installing, please do not interrupt");
            break;
        case ComponentNotification::Title:
            // A Title notification prints nothing.
            break;
    }
}

void ConsoleFrontEnd::PostComponentTitle(std::u16string title) {
    Say("component: %s", U8(title).c_str());
}

int32_t ConsoleFrontEnd::ShowRecommendPopup(const std::u16string& /*picturePath*/,
                                            const std::u16string& buttonText) {
    // The button text and its leading space appear only when the text is non-empty, so an empty
    // text prints "recommendation pop-up: timed out" under the default answer.
    Say("recommendation pop-up%s%s: %s", buttonText.empty() ? "" : " ", U8(buttonText).c_str(),
        AnswerWord(m_options.popupAnswer));
    return m_options.popupAnswer;
}

}  // namespace zeph
