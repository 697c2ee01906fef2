// The recording tray backend: nothing on screen, every call kept.
#include "platform/desktop/tray_recording.h"

#include <fstream>
#include <mutex>

#include "base/format.h"
#include "base/strings.h"
#include "platform/desktop/tray_backend.h"
#include "platform/windows/headless.h"

namespace zeph::platform {

namespace {

// Shared by Apply, RecordedTrayCalls and ClearRecordedTrayCalls; `m` guards `calls` because the
// front may call a backend from any thread while a reader takes a copy.
struct Log {
    std::mutex m;
    std::vector<RecordedTrayCall> calls;
};

// Built on first use, and C++ makes that first construction thread-safe. Because the Log is never
// deleted, a call recorded during static destruction still finds a live mutex and vector.
Log& TheLog() {
    static Log* log = new Log;  // outlives the exit hook that may still record
    return *log;
}

// The fallback "?" is only reached for a value outside the three enumerators.
const char* ActionName(NotifyIconAction action) {
    switch (action) {
        case NotifyIconAction::Add:
            return "add";
        case NotifyIconAction::Modify:
            return "modify";
        case NotifyIconAction::Delete:
            return "delete";
    }
    return "?";
}

const char* BalloonIconName(BalloonIcon icon) {
    switch (icon) {
        case BalloonIcon::None:
            return "none";
        case BalloonIcon::Info:
            return "info";
        case BalloonIcon::Warning:
            return "warning";
        case BalloonIcon::Error:
            return "error";
    }
    return "?";
}

// Quotes a text so that the line stays one line.
std::string Quoted(std::u16string_view text) {
    std::string out = "\"";
    // Escapes only the four ASCII bytes that could break or end the line. Every other UTF-8 byte,
    // including parts of multi-byte characters, is copied as is, so a"b becomes "a\"b".
    for (char c : U8(text)) {
        switch (c) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            default:
                out += c;
        }
    }
    return out + "\"";
}

class RecordingTray final : public internal::TrayBackend {
  public:
    TrayBackendKind Kind() const override { return TrayBackendKind::Recording; }

    void Apply(NotifyIconAction action, const NotifyIconData& data,
               internal::TrayCallResult result) override {
        // A refused call is still kept, with succeeded false, so the read-back shows every call in
        // the order it arrived.
        RecordedTrayCall call{action, data, result == internal::TrayCallResult::Applied};
        // The file is appended before the lock is taken. A failed create_directories is ignored
        // through `ec`, and a stream that cannot open writes nothing, so a missing folder never
        // stops the in-memory record.
        if (auto folder = headless::SnapshotFolder()) {
            std::error_code ec;
            std::filesystem::create_directories(*folder, ec);
            std::ofstream(*folder / "tray.log", std::ios::app | std::ios::binary)
                << DescribeTrayCall(call) << '\n';
        }
        Log& log = TheLog();
        std::lock_guard lock(log.m);
        log.calls.push_back(std::move(call));
    }

    bool HostPresent() const override { return true; }
    void Flush() override {}
    void Shutdown() override {}
};

}  // namespace

namespace internal {

std::unique_ptr<TrayBackend> MakeRecordingTray() {
    return std::make_unique<RecordingTray>();
}

}  // namespace internal

// Returns a copy made under the lock, so the caller can walk it while later Apply calls keep
// appending.
std::vector<RecordedTrayCall> RecordedTrayCalls() {
    Log& log = TheLog();
    std::lock_guard lock(log.m);
    return log.calls;
}

void ClearRecordedTrayCalls() {
    Log& log = TheLog();
    std::lock_guard lock(log.m);
    log.calls.clear();
}

// Optional parts appear only when set, for example: add owner=1 id=2 icon=16x16 tip="x". A refused
// call ends with " -> refused".
std::string DescribeTrayCall(const RecordedTrayCall& call) {
    const NotifyIconData& d = call.data;
    std::string line = Format("%s owner=%ju id=%u", ActionName(call.action),
                              static_cast<std::uintmax_t>(d.owner), d.id);
    if (d.callbackMessage) {
        line += Format(" message=%u", *d.callbackMessage);
    }
    if (d.icon) {
        line += Format(" icon=%dx%d", d.icon->Width(), d.icon->Height());
    }
    if (d.tip) {
        line += " tip=" + Quoted(*d.tip);
    }
    if (d.balloon) {
        line += " balloon=" + Quoted(d.balloon->title) + "/" + Quoted(d.balloon->text) +
                Format(" balloon_icon=%s timeout=%u", BalloonIconName(d.balloon->icon),
                       d.balloon->timeoutMs);
    }
    if (!call.succeeded) {
        line += " -> refused";
    }
    return line;
}

}  // namespace zeph::platform
