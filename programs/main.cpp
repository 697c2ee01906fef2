// zephsetup: the installer's process entry. Turns the arguments into the
// Windows-style command line the installer reads and runs it.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "app/console_front_end.h"
#include "app/entry.h"
#include "base/strings.h"
#include "net/curl_easy.h"
#include "platform/drawing/font.h"
#include "platform/windows/ui_thread.h"
#include "platform/windows/window.h"
#include "report/crash_poster.h"
#include "screens/installer_windows.h"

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
    "Our own options, taken out before the installer reads its switches:\n"
    "  --console         run without a window (as ZEPH_UI=console)\n"
    "  --popup-answer=accept|close|timeout\n"
    "                    with ZEPH_UI=console: how the recommendation pop-up\n"
    "                    is answered (default timeout, as an unattended pop-up\n"
    "                    ends)\n"
    "The installer shows its window (ZEPH_UI=sdl, or ZEPH_UI=headless for a\n"
    "window in memory); with --console, ZEPH_UI=console, or without ZEPH_UI\n"
    "and without a display it runs without one and prints progress and the\n"
    "outcome on standard output.\n"
    "The channel may also come from the file name (setup_222_f716_k0001_ch0.exe)\n"
    "or from the appended resource packet. Environment: ZEPH_PREFIX (machine\n"
    "profile), ZEPH_ENDPOINTS (server table), ZEPH_UI. See docs/installer.md.\n";

// The console front-end when asked for, or when nothing could show a window
// and nobody chose the in-memory one: a run without a display has nobody
// to press the buttons of the finish and failure pages.
bool WantsConsole() {
    const char* ui = std::getenv("ZEPH_UI");
    if (ui != nullptr && *ui != '\0') {
        return std::string_view(ui) == "console";
    }
    const char* x11 = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    return (x11 == nullptr || *x11 == '\0') && (wayland == nullptr || *wayland == '\0');
}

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
    bool console = WantsConsole();
    std::vector<std::u16string> arguments;
    static constexpr std::string_view kPopupAnswer = "--popup-answer=";
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "--console") {
            console = true;
            continue;
        }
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
    const std::u16string commandLine = zeph::JoinInstallerArguments(arguments);
    if (console) {
        zeph::ConsoleFrontEnd screens(options);
        return zeph::WinMain(commandLine, screens);
    }
    // The network library and the fonts get ready on a second thread while
    // this one reads the profile and the packet: the update check needs the
    // one and the first frame the other. Joined when main returns. The
    // Chinese code page's converter, which the profile needs at once, is
    // loaded first: loading it later would wait for the library loader.
    zeph::CodePageToUtf16("a", zeph::kCodePageGbk);
    std::jthread warmUp([] {
        zeph::net::LoadNetworkLibrary();
        zeph::platform::WarmUpText(u"微软雅黑");
    });
    zeph::platform::InitWindowSystem();
    zeph::platform::SetUiThread();
    zeph::screens::InstallerWindows screens;
    return zeph::WinMain(commandLine, screens);
}
