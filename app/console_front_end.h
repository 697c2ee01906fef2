// The installer's front-end for a run without windows (a terminal, a
// script, `ZEPH_UI=console`): the screen steps of the install routine, with
// the main window's part done by the same install worker the window runs,
// started at once with the default install folder as the window starts it,
// and the window's messages printed as lines on standard output: download
// progress (percentage and speed), component notifications, the
// recommendation pop-up's answer and the outcome.
//
// The recommendation pop-up cannot be shown; it is answered with a preset
// answer, by default "timed out" as an unattended pop-up would end. The
// message boxes print their message; the partner start screen ends the
// flow as its close button would.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "app/install_worker.h"
#include "app/screens.h"

namespace zeph {

// How the main window's run ended.
enum class ConsoleOutcome : uint8_t {
    NotRun,
    Finished,       // packages launched (the window closes itself)
    Refused,        // the channel's condition refused the install (page 400)
    InitFailed,     // the driver could not start (page 500, download kind)
    InstallFailed,  // a phase failed (page 500, install kind)
    SoftwareDone,   // the software-manager path ran
};

class ConsoleFrontEnd : public IInstallerScreens {
  public:
    struct Options {
        int32_t popupAnswer = IRecommendPopup::kTimedOut;
        std::FILE* out = stdout;  // not owned
    };

    ConsoleFrontEnd() : ConsoleFrontEnd(Options{}) {}
    explicit ConsoleFrontEnd(const Options& options);
    ~ConsoleFrontEnd() override;

    // "accept", "close" or "timeout": the pop-up answer; nullopt otherwise.
    static std::optional<int32_t> ParsePopupAnswer(std::string_view word);

    void LoadDefinitions(DefinitionSet set, const std::u16string& resourceFolder) override;
    int32_t ShowMessageBox(const MessageBoxRequest& request) override;
    int32_t RunMainWindow(const ChannelIds& ids, const std::u16string& resourceFolder) override;
    int32_t RunPartnerStartScreen(const std::u16string& resourceFolder, bool source3) override;

    ConsoleOutcome Outcome() const;
    // The failing code of InitFailed, InstallFailed and SoftwareDone, else 0.
    int32_t OutcomeCode() const;

  private:
    class Printer;
    std::shared_ptr<Printer> m_printer;
};

}  // namespace zeph
