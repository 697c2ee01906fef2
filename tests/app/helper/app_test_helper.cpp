// The app tests' second process: sets or resets a named event, as another
// program on the machine would.
//
//   app_test_helper event-set NAME
//   app_test_helper event-reset NAME
#include <cstdio>
#include <cstring>

#include "base/strings.h"
#include "platform/processes/kernel_objects.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: app_test_helper event-set|event-reset NAME\n");
        return 2;
    }
    zeph::platform::Event event;
    if (zeph::platform::Event::Open(zeph::Utf8ToUtf16(argv[2]), event) !=
        zeph::platform::WinError::Success) {
        return 3;
    }
    if (std::strcmp(argv[1], "event-set") == 0) {
        return event.Set() ? 0 : 4;
    }
    if (std::strcmp(argv[1], "event-reset") == 0) {
        return event.Reset() ? 0 : 4;
    }
    return 2;
}
