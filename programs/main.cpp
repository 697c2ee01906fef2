// zephsetup: the installer's process entry. Turns the arguments into the
// Windows-style command line the installer reads and runs it.
#include <string>
#include <vector>

#include "app/entry.h"
#include "base/strings.h"
#include "programs/screens_not_built.h"

int main(int argc, char** argv) {
    std::vector<std::u16string> arguments;
    for (int i = 1; i < argc; ++i) {
        arguments.push_back(zeph::Utf8ToUtf16(argv[i]));
    }
    zeph::ScreensNotBuilt screens;
    return zeph::WinMain(zeph::JoinInstallerArguments(arguments), screens);
}
