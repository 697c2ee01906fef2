#include "app/logger.h"

#include <algorithm>
#include <chrono>
#include <cstdarg>
#include <iterator>
#include <system_error>
#include <utility>

#include "base/format.h"
#include "base/strings.h"
#include "platform/machine/files.h"
#include "platform/machine/system_info.h"
#include "platform/processes/process.h"

namespace zeph {
namespace {

// GetTempPathW's buffer in the original call.
constexpr size_t kTempPathChars = 260;

size_t CodePageLength(std::u16string_view text, unsigned codePage) {
    return Utf16ToCodePage(text, codePage).size();
}

// Rotation at start: a large log is moved aside to "<path>0", replacing the
// previous backup, so the log never grows without bound.
void RotateLog(const std::u16string& path) {
    uint64_t size = 0;
    {
        platform::File file;
        if (platform::File::Open(path, platform::FileAccess::Read, platform::FileShare::ReadWrite,
                                 platform::Disposition::OpenExisting,
                                 file) != platform::WinError::Success ||
            file.Size(size) != platform::WinError::Success) {
            return;
        }
    }
    if (size < Logger::kRotateSize) {
        return;
    }
    const std::u16string backup = path + u"0";
    platform::SetFileAttributes(backup, platform::kFileAttributeNormal);
    platform::DeleteFile(backup);
    platform::SetFileAttributes(path, platform::kFileAttributeNormal);
    platform::MoveFile(path, backup, platform::MoveFlags::None);
}

}  // namespace

std::u16string LogPath() {
    std::u16string temp = platform::GetTempPath();
    if (temp.empty() || temp.size() >= kTempPathChars) {
        return {};
    }
    if (temp.back() != u'\\') {
        temp.push_back(u'\\');
    }
    return temp + u"vudaz.log";
}

std::string LogLinePrefix(const platform::SystemTime& t) {
    return Format("%d-%d-%d %02d:%02d:%02d %03d  ", t.year, t.month, t.day, t.hour, t.minute,
                  t.second, t.milliseconds);
}

std::string LogMessageText(std::string_view utf8, unsigned codePage) {
    const std::u16string wide = Utf8ToUtf16(utf8);
    std::string bytes = Utf16ToCodePage(wide, codePage);
    if (bytes.size() <= Logger::kMaxMessageBytes) {
        return bytes;
    }
    // The longest prefix that fits; every character takes at least one
    // byte, so it is at most kMaxMessageBytes units long.
    const std::u16string_view all(wide);
    auto fits = [&](size_t n) {
        return CodePageLength(all.substr(0, n), codePage) <= Logger::kMaxMessageBytes;
    };
    size_t low = 0;
    size_t high = std::min(wide.size(), Logger::kMaxMessageBytes);
    while (low < high) {
        const size_t mid = low + (high - low + 1) / 2;
        if (fits(mid)) {
            low = mid;
        } else {
            high = mid - 1;
        }
    }
    // Never split a surrogate pair.
    if (low > 0 && wide[low - 1] >= 0xD800 && wide[low - 1] <= 0xDBFF) {
        --low;
    }
    return Utf16ToCodePage(std::u16string_view(wide).substr(0, low), codePage);
}

Logger::~Logger() {
    Stop();
}

Logger& Logger::Instance() {
    // Never destroyed: threads may still log while the process exits.
    static Logger* const logger = new Logger;
    return *logger;
}

std::u16string Logger::EnableEventName(uint32_t processId) {
    return FormatW(u"Global\\BFD88F2D-0990-4de4-AD0F-764F5894389A-%d", static_cast<int>(processId));
}

bool Logger::Start(const std::u16string& path) {
    std::lock_guard startGuard(m_startLock);
    if (m_started) {
        return true;
    }
    if (m_abandoned) {
        // A writer that never ended still uses this object's state.
        return false;
    }
    m_path = path;
    RotateLog(path);
    if (!m_enableEvent.IsOpen()) {
        const platform::WinError e = platform::Event::Create(
            EnableEventName(platform::GetCurrentProcessId()), platform::EventReset::Manual,
            platform::EventState::Set, m_enableEvent, platform::ObjectSecurity::Everyone);
        if (e != platform::WinError::Success && e != platform::WinError::AlreadyExists) {
            return false;
        }
    }
    m_codePage = platform::GetAnsiCodePage();
    {
        std::lock_guard lock(m_lock);
        m_wake = false;
        m_stopRequested = false;
        m_writerEnded = false;
    }
    try {
        m_thread = std::thread(&Logger::WriterLoop, this);
    } catch (const std::system_error&) {
        return false;
    }
    m_started = true;
    m_previousSink = GetLogSink();
    SetLogSink(this);
    return true;
}

void Logger::Stop() {
    std::lock_guard startGuard(m_startLock);
    if (!m_started) {
        return;
    }
    if (GetLogSink() == this) {
        SetLogSink(m_previousSink);
    }
    m_started = false;
    std::unique_lock lock(m_lock);
    m_stopRequested = true;
    m_wake = true;
    m_wakeCondition.notify_all();
    const bool ended = m_endedCondition.wait_for(lock, std::chrono::milliseconds(kStopWaitMs),
                                                 [&] { return m_writerEnded; });
    lock.unlock();
    if (ended) {
        m_thread.join();
    } else {
        // Threads are never killed; the stuck writer is left to the process's end.
        m_thread.detach();
        m_abandoned = true;
    }
}

bool Logger::IsStarted() const {
    return m_started;
}

void Logger::Log(const char* format, ...) {
    if (!m_started || !Enabled()) {
        return;
    }
    va_list args;
    va_start(args, format);
    const std::string message = FormatV(format, args);
    va_end(args);
    Write(message);
}

bool Logger::Enabled() const {
    return m_enableEvent.IsOpen() && m_enableEvent.Wait(0) == platform::WaitResult::Signaled;
}

void Logger::Write(std::string_view message) {
    // Formatting happens outside the lock; only the append is inside.
    std::string line = LogLinePrefix(platform::GetLocalTime());
    line += LogMessageText(message, m_codePage);
    std::lock_guard lock(m_lock);
    if (m_queue.size() >= kMaxQueuedLines) {
        m_queue.pop_front();
        ++m_dropped;
    }
    m_queue.push_back(std::move(line));
    m_wake = true;
    m_wakeCondition.notify_one();
}

void Logger::WaitForWake(std::unique_lock<std::mutex>& lock) {
    m_wakeCondition.wait(lock, [&] { return m_wake; });
}

void Logger::WriterLoop() {
    // Lines taken from the queue and not written yet, oldest first.
    std::deque<std::string> pending;
    size_t dropped = 0;
    std::unique_lock lock(m_lock);
    WaitForWake(lock);
    for (;;) {
        const bool stopping = m_stopRequested;
        dropped += std::exchange(m_dropped, 0);
        std::move(m_queue.begin(), m_queue.end(), std::back_inserter(pending));
        m_queue.clear();
        // While the file cannot be written, the pending lines are bounded
        // like the queue: the oldest go and are counted.
        while (pending.size() > kMaxQueuedLines) {
            pending.pop_front();
            ++dropped;
        }
        m_wake = false;
        if (!pending.empty() || dropped != 0) {
            lock.unlock();
            const bool written = AppendToFile(pending, dropped);
            lock.lock();
            if (written) {
                pending.clear();
                dropped = 0;
                continue;
            }
        }
        // Nothing to write, or the file cannot be written now. A stop asked
        // for during a failed attempt has woken us already and gets one more
        // attempt: the file may be writable by now.
        if (stopping) {
            break;
        }
        WaitForWake(lock);
    }
    m_writerEnded = true;
    m_endedCondition.notify_all();
}

bool Logger::AppendToFile(const std::deque<std::string>& lines, size_t dropped) {
    std::string text;
    if (m_writeError != platform::WinError::Success) {
        text += LogLinePrefix(platform::GetLocalTime());
        text += Format("the log file could not be written for a while (%s); %zu lines waited",
                       platform::WinErrorMessage(m_writeError).c_str(), lines.size());
        text += "\r\n";
    }
    if (dropped != 0) {
        text += LogLinePrefix(platform::GetLocalTime());
        text +=
            Format("%zu log lines were dropped while the log file could not be written", dropped);
        text += "\r\n";
    }
    for (const auto& line : lines) {
        text += line;
        text += "\r\n";
    }
    platform::WinError error = platform::WinError::Success;
    if (!AppendLogText(m_path, text, &error)) {
        m_writeError = error;
        ++m_failedPasses;
        return false;
    }
    m_writeError = platform::WinError::Success;
    return true;
}

bool AppendLogText(const std::u16string& path, std::string_view text, platform::WinError* error) {
    auto fail = [error](platform::WinError e) {
        if (error != nullptr) {
            *error = e;
        }
        return false;
    };
    platform::File file;
    if (const platform::WinError opened =
            platform::File::Open(path, platform::FileAccess::Write, platform::FileShare::ReadWrite,
                                 platform::Disposition::OpenAlways, file);
        opened != platform::WinError::Success) {
        return fail(opened);
    }
    uint64_t end = 0;
    if (const platform::WinError sought = file.Seek(0, platform::SeekOrigin::End, &end);
        sought != platform::WinError::Success) {
        return fail(sought);
    }
    size_t written = 0;
    const platform::WinError wrote = file.Write(text.data(), text.size(), &written);
    if (wrote != platform::WinError::Success || written != text.size()) {
        // A full disk: the lines stay pending, and no half line is left for
        // the next pass to append to.
        if (written != 0 && file.Seek(static_cast<int64_t>(end), platform::SeekOrigin::Begin) ==
                                platform::WinError::Success) {
            file.SetEndOfFile();
        }
        return fail(wrote != platform::WinError::Success ? wrote : platform::WinError::DiskFull);
    }
    return true;
}

}  // namespace zeph
