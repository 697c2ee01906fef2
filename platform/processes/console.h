// The console of a command-line program: whether a person can answer on
// standard input, and the stop requests the program is sent (Ctrl+C, or a
// service manager's SIGTERM) so that a long-running command ends cleanly.
//
// Call from the main thread; StopRequest from any thread.
#pragma once

namespace zeph::platform {

// True when standard input is a terminal (an interactive user may answer).
bool StandardInputIsTerminal();

// From now on an interrupt or termination request no longer ends the
// process at once; StopRequest tells that one came.
void CatchStopRequests();
// 0 until a stop request came, then its signal number.
int StopRequest();

}  // namespace zeph::platform
