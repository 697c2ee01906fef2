#include "tools/server/access_log.h"

#include <chrono>

namespace zeph::server {
namespace {

// How far the file may fall behind before Write waits.
constexpr size_t kMaxPending = 8 * 1024 * 1024;
// Once a line came, the writer waits this long for more (or for this many
// bytes) before it writes: one write per burst instead of one per request.
constexpr auto kGather = std::chrono::milliseconds(10);
constexpr size_t kGatherBytes = 64 * 1024;

}  // namespace

std::unique_ptr<AccessLogFile> AccessLogFile::Open(const std::string& path, std::string& error) {
    if (path.empty() || path == "-") {
        return std::unique_ptr<AccessLogFile>(new AccessLogFile(stdout, false));
    }
    std::FILE* file = std::fopen(path.c_str(), "a");
    if (file == nullptr) {
        error = "cannot open the access log " + path;
        return nullptr;
    }
    return std::unique_ptr<AccessLogFile>(new AccessLogFile(file, true));
}

AccessLogFile::AccessLogFile(std::FILE* file, bool owned) : m_file(file), m_owned(owned) {
    m_writer = std::thread([this] { Run(); });
}

AccessLogFile::~AccessLogFile() {
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_wake.notify_one();
    m_writer.join();
    if (m_owned) {
        std::fclose(m_file);
    }
}

void AccessLogFile::Write(std::string_view line) {
    std::unique_lock lock(m_mutex);
    m_written.wait(lock, [this] { return m_pending.size() < kMaxPending; });
    const bool wasEmpty = m_pending.empty();
    m_pending.append(line);
    m_pending.push_back('\n');
    m_queued += line.size() + 1;
    lock.unlock();
    // The writer sleeps only on an empty buffer.
    if (wasEmpty) {
        m_wake.notify_one();
    }
}

void AccessLogFile::Flush() {
    std::unique_lock lock(m_mutex);
    const uint64_t target = m_queued;
    ++m_flushes;
    m_wake.notify_one();
    m_written.wait(lock, [&] { return m_done >= target; });
    --m_flushes;
}

void AccessLogFile::Run() {
    std::string writing;
    std::unique_lock lock(m_mutex);
    while (true) {
        m_wake.wait(lock, [this] { return m_stopping || !m_pending.empty(); });
        if (m_pending.empty()) {
            return;  // stopping, and everything is out
        }
        m_wake.wait_for(lock, kGather, [this] {
            return m_stopping || m_flushes > 0 || m_pending.size() >= kGatherBytes;
        });
        writing.swap(m_pending);
        lock.unlock();
        std::fwrite(writing.data(), 1, writing.size(), m_file);
        std::fflush(m_file);
        lock.lock();
        m_done += writing.size();
        writing.clear();
        m_written.notify_all();
    }
}

}  // namespace zeph::server
