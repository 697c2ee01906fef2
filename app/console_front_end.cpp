#include "app/console_front_end.h"

#include <cstdarg>
#include <mutex>

#include "base/install_settings.h"
#include "base/strings.h"

namespace zeph {
namespace {

// The window handle the console gives the download callback; one window.
constexpr net::WindowHandle kConsoleWindow = 1;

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

// The worker's sink: every milestone and message becomes a line. Called on
// the worker's thread (which is the console's calling thread) and from the
// download inside it.
class ConsoleFrontEnd::Printer : public IInstallSink {
  public:
    explicit Printer(const Options& options) : m_options(options) {}

    void Say(const char* format, ...) __attribute__((format(printf, 2, 3))) {
        std::lock_guard lock(m_outLock);
        std::fputs("zephsetup: ", m_options.out);
        va_list args;
        va_start(args, format);
        std::vfprintf(m_options.out, format, args);
        va_end(args);
        std::fputc('\n', m_options.out);
        std::fflush(m_options.out);
    }

    void Reset() {
        m_outcome = ConsoleOutcome::NotRun;
        m_outcomeCode = 0;
        m_lastPercent = -1;
    }

    void OnInitDone(const std::u16string& title) override {
        if (title != kDefaultTitle) {
            Say("installing %s", U8(title).c_str());
        }
    }
    void OnFailed(FailureKind kind, int32_t code) override {
        m_outcome = kind == FailureKind::Download ? ConsoleOutcome::InitFailed
                                                  : ConsoleOutcome::InstallFailed;
        m_outcomeCode = code;
    }
    void OnInstallStarted() override { Say("installing: starting the packages"); }
    void OnFinished() override { m_outcome = ConsoleOutcome::Refused; }
    void OnEnded(InstallEnd end, int32_t code) override {
        switch (end) {
            case InstallEnd::Launched:
                m_outcome = ConsoleOutcome::Finished;
                break;
            case InstallEnd::LaunchFailed:
                m_outcome = ConsoleOutcome::InstallFailed;
                m_outcomeCode = code;
                break;
            case InstallEnd::SoftwareDone:
                m_outcome = ConsoleOutcome::SoftwareDone;
                m_outcomeCode = code;
                break;
            case InstallEnd::Refused:
            case InstallEnd::Failed:
            case InstallEnd::Abandoned:
                break;
        }
    }

    void PostWindowMessage(net::WindowHandle /*window*/, uint32_t message, uintptr_t wParam,
                           intptr_t lParam) override {
        if (message != kProgressMessage) {
            return;
        }
        const auto percent = static_cast<int32_t>(wParam);
        if (percent == m_lastPercent) {
            return;
        }
        m_lastPercent = percent;
        // lParam: bytes per millisecond, which is about KB/s.
        Say("progress: %d%%, %ld KB/s", percent, static_cast<long>(lParam));
    }
    void PostComponentNotification(ComponentNotification code, intptr_t value) override {
        switch (code) {
            case ComponentNotification::RsValue:
                Say("component number %ld", static_cast<long>(value));
                break;
            case ComponentNotification::ShowToast:
                // What the window does when it shows the component toast.
                Flags().optimizeFlag = true;
                Say("component download (speed component %ld)", static_cast<long>(value));
                break;
            case ComponentNotification::NoToast:
                Say("installing, please do not interrupt");
                break;
            case ComponentNotification::Title:
                break;
        }
    }
    void PostComponentTitle(std::u16string title) override {
        Say("component: %s", U8(title).c_str());
    }
    int32_t ShowRecommendPopup(const std::u16string& /*picturePath*/,
                               const std::u16string& buttonText) override {
        Say("recommendation pop-up%s%s: %s", buttonText.empty() ? "" : " ", U8(buttonText).c_str(),
            AnswerWord(m_options.popupAnswer));
        return m_options.popupAnswer;
    }

    ConsoleOutcome m_outcome = ConsoleOutcome::NotRun;
    int32_t m_outcomeCode = 0;

  private:
    Options m_options;
    std::mutex m_outLock;
    int32_t m_lastPercent = -1;
};

ConsoleFrontEnd::ConsoleFrontEnd(const Options& options)
    : m_printer(std::make_shared<Printer>(options)) {}

ConsoleFrontEnd::~ConsoleFrontEnd() = default;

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

ConsoleOutcome ConsoleFrontEnd::Outcome() const {
    return m_printer->m_outcome;
}

int32_t ConsoleFrontEnd::OutcomeCode() const {
    return m_printer->m_outcome == ConsoleOutcome::Refused ? 0 : m_printer->m_outcomeCode;
}

void ConsoleFrontEnd::LoadDefinitions(DefinitionSet /*set*/,
                                      const std::u16string& /*resourceFolder*/) {}

int32_t ConsoleFrontEnd::ShowMessageBox(const MessageBoxRequest& request) {
    m_printer->Say("message: %s", U8(request.message).c_str());
    return 0;
}

int32_t ConsoleFrontEnd::RunPartnerStartScreen(const std::u16string& /*resourceFolder*/,
                                               bool source3) {
    m_printer->Say("partner start screen (source %d): not shown, the flow ends", source3 ? 3 : 1);
    return 5;
}

int32_t ConsoleFrontEnd::RunMainWindow(const ChannelIds& ids,
                                       const std::u16string& /*resourceFolder*/) {
    Printer& printer = *m_printer;
    printer.Reset();
    printer.Say("main window: channel cid=%d tid=%d kid=%d", ids.cid, ids.tid, ids.kid);
    InstallWorker worker(m_printer, {.ids = ids,
                                     .revealOnly = SpeaksOfDownloading(),
                                     .progressWindow = kConsoleWindow,
                                     .title = kDefaultTitle});
    // The window starts the install during its initialisation with the
    // default folder; nobody presses a button here either.
    const std::u16string folder = DefaultInstallFolder();
    worker.BeginInstall(folder);
    printer.Say("install folder: %s", U8(folder).c_str());
    worker.RunHere();
    switch (printer.m_outcome) {
        case ConsoleOutcome::Finished:
            printer.Say("finished: the packages were started");
            break;
        case ConsoleOutcome::Refused:
            printer.Say("finished: the channel's condition refused the install");
            break;
        case ConsoleOutcome::InitFailed:
            printer.Say("failed: the install could not start (code %d)", printer.m_outcomeCode);
            break;
        case ConsoleOutcome::InstallFailed:
            printer.Say("failed: the install did not complete (code %d)", printer.m_outcomeCode);
            break;
        case ConsoleOutcome::SoftwareDone:
            if (printer.m_outcomeCode == 0) {
                printer.Say("finished: the software was downloaded");
            } else {
                printer.Say("failed: the software download (code %d)", printer.m_outcomeCode);
            }
            break;
        case ConsoleOutcome::NotRun:
            break;
    }
    return 0;
}

}  // namespace zeph
