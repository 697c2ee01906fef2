// The access log file of "zephctl serve". Request threads only append the
// line to a buffer; one thread of its own writes whatever has gathered with
// one write, so that no request waits on the disk and a busy server writes
// many lines at a time. Lines reach the file in the order they came, at
// most a few milliseconds after they were written; Flush and closing write
// the rest at once.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

namespace zeph::server {

class AccessLogFile {
  public:
    // Appends to `path`, or to standard output for "" and "-"; nullptr with
    // `error` set when the file cannot be opened.
    static std::unique_ptr<AccessLogFile> Open(const std::string& path, std::string& error);
    ~AccessLogFile();  // writes what is left, then closes
    AccessLogFile(const AccessLogFile&) = delete;
    AccessLogFile& operator=(const AccessLogFile&) = delete;

    // One line, without its line end. Any thread; blocks only while the
    // writer is far behind.
    void Write(std::string_view line);

    // Returns once every line written before the call is in the file.
    void Flush();

  private:
    AccessLogFile(std::FILE* file, bool owned);
    void Run();

    std::FILE* m_file;
    bool m_owned;
    std::mutex m_mutex;
    std::condition_variable m_wake;     // the writer: lines came, or stop
    std::condition_variable m_written;  // writers waiting for room or Flush
    std::string m_pending;
    uint64_t m_queued = 0;  // bytes ever handed to Write
    uint64_t m_done = 0;    // bytes ever written out
    int m_flushes = 0;      // Flush calls waiting
    bool m_stopping = false;
    std::thread m_writer;
};

}  // namespace zeph::server
