// zephsetup: the installer's process entry. Turns the arguments into the
// Windows-style command line the installer reads and runs it.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "app/entry.h"
#include "base/strings.h"
#include "programs/screens_not_built.h"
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
    std::vector<std::u16string> arguments;
    for (int i = 1; i < argc; ++i) {
        arguments.push_back(zeph::Utf8ToUtf16(argv[i]));
    }
    zeph::ScreensNotBuilt screens;
    return zeph::WinMain(zeph::JoinInstallerArguments(arguments), screens);
}
