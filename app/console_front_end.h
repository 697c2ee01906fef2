// The installer's front-end for a run without windows (a terminal, a
// script, the demo): the screen steps of the install routine, with the main
// window's part done as its worker does it — Init, then the download and
// digest phases, then loading and the run list (or only the run list after
// a failure), then Uninit — and the window's messages printed as lines on
// standard output: download progress (percentage and speed), component
// notifications, the recommendation pop-up's answer and the outcome.
//
// The recommendation pop-up cannot be shown; it is answered with a preset
// answer, by default "timed out" as an unattended pop-up would end.
#pragma once

#include <cstdint>
#include <cstdio>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "app/kmain.h"
#include "app/screens.h"
#include "net/downloader.h"

namespace zeph {

// How the main window's run ended.
enum class ConsoleOutcome : uint8_t {
    NotRun,
    Finished,       // packages launched (page 400)
    Refused,        // the channel's condition refused the install (page 400)
    InitFailed,     // the driver could not start (page 500, download kind)
    InstallFailed,  // a phase failed (page 500, install kind)
    SoftwareDone,   // the software-manager path ran
};

class ConsoleFrontEnd : public IInstallerScreens,
                        private IDriverWindow,
                        private IRecommendPopup,
                        private net::IWindowMessagePoster {
  public:
    struct Options {
        int32_t popupAnswer = IRecommendPopup::kTimedOut;
        std::FILE* out = stdout;  // not owned
    };

    ConsoleFrontEnd() : ConsoleFrontEnd(Options{}) {}
    explicit ConsoleFrontEnd(const Options& options) : m_options(options) {}

    // "accept", "close" or "timeout": the pop-up answer; nullopt otherwise.
    static std::optional<int32_t> ParsePopupAnswer(std::string_view word);

    bool ScreenPicture(const std::u16string& resourceFolder, int32_t tid) override;
    void LoadDefinitions(DefinitionSet set, const std::u16string& resourceFolder) override;
    int32_t ShowMessageBox(const MessageBoxRequest& request) override;
    int32_t RunMainWindow(const ChannelIds& ids, const std::u16string& resourceFolder) override;
    int32_t RunPartnerStartScreen(const std::u16string& resourceFolder, bool source3) override;

    ConsoleOutcome Outcome() const { return m_outcome; }
    // The failing code of InitFailed and InstallFailed, else 0.
    int32_t OutcomeCode() const { return m_outcomeCode; }

  private:
    void PostComponentNotification(ComponentNotification code, intptr_t value) override;
    void PostComponentTitle(std::u16string title) override;
    int32_t ShowRecommendPopup(const std::u16string& picturePath,
                               const std::u16string& buttonText) override;
    void PostWindowMessage(net::WindowHandle window, uint32_t message, uintptr_t wParam,
                           intptr_t lParam) override;

    void Say(const char* format, ...) __attribute__((format(printf, 2, 3)));
    void RunWorker(KMain& driver, const ChannelIds& ids);
    bool RunSoftwareManager(KMain& driver);

    Options m_options;
    std::mutex m_outLock;  // lines come from the worker and the download
    ConsoleOutcome m_outcome = ConsoleOutcome::NotRun;
    int32_t m_outcomeCode = 0;
    int32_t m_lastPercent = -1;
};

}  // namespace zeph
