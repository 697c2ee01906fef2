/*
 * Records SIGINT and SIGTERM in a sig_atomic_t flag instead of ending the process, for StopRequest
 * to poll; also tells whether standard input is a terminal.
 */
#include "platform/processes/console.h"

#include <unistd.h>

#include <csignal>

namespace zeph::platform {
namespace {

volatile std::sig_atomic_t g_stopRequest = 0;

extern "C" void OnStopRequest(int signal) {
    g_stopRequest = signal;
}

}  // namespace

bool StandardInputIsTerminal() {
    return ::isatty(STDIN_FILENO) != 0;
}

void CatchStopRequests() {
    std::signal(SIGINT, OnStopRequest);
    std::signal(SIGTERM, OnStopRequest);
}

int StopRequest() {
    return static_cast<int>(g_stopRequest);
}

}  // namespace zeph::platform
