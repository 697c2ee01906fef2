// KDetectorMainDlgShell, the partner flow's start screen (layout 11006):
// the requested software above, the choice between the secure install
// through the suite's software manager and the normal install below, or a
// failure panel when the software's details are missing. Run modally on
// the UI thread; every user action is reported through the report queue,
// so that a click never waits on the network.
//
// End codes: 5 closed after confirming the exit question, 6 secure install
// chosen, 8 secure install chosen in the normal-install question, 9 normal
// install confirmed, 10 exit on the failure panel. 7 (the normal-install
// button) is an action the screen reports, never an end code: of the
// codes, only 9 makes the main window run in the reboot scene.
#pragma once

#include <cstdint>
#include <string>

#include "ui/host/dialog_view_ex.h"

namespace zeph::screens {

enum class PartnerEnd : int32_t {
    ClosedAfterConfirm = 5,
    SecureInstall = 6,
    SecureFromQuestion = 8,
    NormalInstall = 9,
    FailureExit = 10,
};

// Which partner source started the flow: source 3 offers the download
// through the software manager instead.
enum class PartnerSource : uint8_t { Source1, Source3 };

class KDetectorMainDlgShell : public ui::CBkDialogViewEx {
  public:
    KDetectorMainDlgShell(std::u16string resourceFolder, PartnerSource source);

    static constexpr int kLayout = 11006;
    // The software's logo, fetched beside the resource folder (its path
    // followed by the name, without a separator: the main window's partner
    // look reads the same file).
    static constexpr std::u16string_view kIconFileName = u"softtemprory.png";
    static constexpr std::u16string_view kPrivacyPath = u"/privacy/zephPrivacy.html";

    // Creates the screen, sets its page up, runs it modally and returns its
    // end code (0 when it could not be made or went away otherwise).
    int32_t Run();

  protected:
    void OnElementNotify(const ui::ElementNotify& notify) override;
    std::optional<platform::LResult> OnScreenMessage(std::uint32_t message, platform::WParam wParam,
                                                     platform::LParam lParam) override;

  private:
    void SetUpPage();
    void ShowFailureLook();
    void ShowSoftwareIcon(const std::u16string& logoUrl);
    void AskToExit();
    void AskAboutNormalInstall();
    void End(PartnerEnd end);

    std::u16string m_resourceFolder;
    PartnerSource m_source;
    bool m_asking = false;
};

// The screen for the partner flow, as start-up asks for it.
int32_t RunPartnerStartScreen(const std::u16string& resourceFolder, PartnerSource source);

}  // namespace zeph::screens
