// The recording tray backend's read-back: every call it received, in order,
// with whether it succeeded. With a snapshot folder (headless.h, ZEPH_SHOTS)
// each call is also appended as a line of text to "tray.log" there.
#pragma once

#include <string>
#include <vector>

#include "platform/desktop/tray.h"

namespace zeph::platform {

struct RecordedTrayCall {
    NotifyIconAction action = NotifyIconAction::Add;
    NotifyIconData data;  // as applied: texts cut, balloon time-out bounded
    bool succeeded = false;
};

std::vector<RecordedTrayCall> RecordedTrayCalls();
void ClearRecordedTrayCalls();

// One call as a line of "tray.log", UTF-8, without the line end.
std::string DescribeTrayCall(const RecordedTrayCall& call);

}  // namespace zeph::platform
