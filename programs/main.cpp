// zephsetup: the installer's process entry. Turns the arguments into the
// Windows-style command line the installer reads and runs it.
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "app/console_front_end.h"
#include "app/entry.h"
#include "base/strings.h"
#include "report/crash_poster.h"

namespace {

const char kHelp[] =
    "usage: zephsetup [switches]\n"
    "\n"
    "The online installer of the Tarnwell Zeph suite. Switches start with -, --\n"
    "or /, names ignore case, values follow : or = (-cid:222, --tid=716,\n"
    "/silent):\n"
    "  cid, tid, kid     the channel (company, tryno and third id)\n"
    "  scene             the install scene (1 after a reboot)\n"
    "  sysdoctorid       the system-doctor id\n"
    "  silent            no message boxes\n"
    "  update            this is a newer build started by the self-update\n"
    "Our own option, taken out before the installer reads its switches:\n"
    "  --popup-answer=accept|close|timeout\n"
    "                    how the recommendation pop-up is answered (default\n"
    "                    timeout, as an unattended pop-up ends)\n"
    "Progress and the outcome are printed on standard output.\n"
    "The channel may also come from the file name (setup_222_f716_k0001_ch0.exe)\n"
    "or from the appended resource packet. Environment: ZEPH_PREFIX (machine\n"
    "profile), ZEPH_ENDPOINTS (server table), ZEPH_UI. See docs/installer.md.\n";

}  // namespace

int main(int argc, char** argv) {
    // A crashed installer starts this program again to post its crash report.
    if (const int posted = zeph::RunCrashRecordPoster(argc, argv); posted >= 0) {
        return posted;
    }
    if (argc == 2 && std::strcmp(argv[1], "--help") == 0) {
        std::fputs(kHelp, stdout);
        return 0;
    }
    zeph::ConsoleFrontEnd::Options options;
    std::vector<std::u16string> arguments;
    static constexpr std::string_view kPopupAnswer = "--popup-answer=";
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg.starts_with(kPopupAnswer)) {
            const auto answer =
                zeph::ConsoleFrontEnd::ParsePopupAnswer(arg.substr(kPopupAnswer.size()));
            if (!answer) {
                std::fprintf(
                    stderr,
                    "zephsetup: --popup-answer takes accept, close or timeout, not \"%s\"\n",
                    argv[i] + kPopupAnswer.size());
                return 2;
            }
            options.popupAnswer = *answer;
            continue;
        }
        arguments.push_back(zeph::Utf8ToUtf16(arg));
    }
    zeph::ConsoleFrontEnd screens(options);
    return zeph::WinMain(zeph::JoinInstallerArguments(arguments), screens);
}
