// Small helpers around libcurl's easy interface shared by the transfers of
// this folder: one-time global set-up, owned handles and header lists,
// options set in order until the first one fails, bounded in-memory replies,
// and the ANSI text libcurl is handed.
#pragma once

#include <curl/curl.h>

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

#include "net/easy_handle.h"

namespace zeph::net {

// Replies kept in memory (small requests, header text) stop here: a server
// that sends more cannot make the installer's memory grow without bound.
inline constexpr size_t kMaxReplyBytes = 32 * 1024 * 1024;

// libcurl's receive buffer for file downloads: larger than its 16 KiB
// default, so that a file is written in fewer, larger pieces.
inline constexpr long kReceiveBuffer = 512 * 1024;

// At most this many redirects are followed: a redirect loop ends at once
// with CURLE_TOO_MANY_REDIRECTS instead of running to the time limit.
inline constexpr long kMaxRedirects = 10;

// A ceiling on every transfer's time limits (CURLOPT_TIMEOUT and
// CURLOPT_CONNECTTIMEOUT), in seconds; 0, the default, keeps the limits as
// each operation sets them. Tests that rehearse bad networks lower it so
// that a stalled transfer ends in seconds rather than minutes. Set it before
// transfers start; any thread may read it.
void SetTimeLimitCeiling(long seconds);
long TimeLimitCeiling();

// curl_easy_perform, and for a refused TLS server (a certificate that is
// bad, expired, from an unknown authority or for another host name) one log
// line with the URL, libcurl's code and its reason. Every transfer of this
// folder performs through it.
CURLcode Perform(CURL* handle);

// Whether a libcurl code says the TLS connection was refused: 35, 58, 60, 77.
bool IsTlsFailure(int curlCode);

// Loads libcurl now rather than at the first transfer (it is loaded when
// first called, not at program start); whether it is there. Any thread.
bool LoadNetworkLibrary();

// curl_easy_init after libcurl's global set-up, which runs once per process
// whatever thread comes first. Null when libcurl cannot make a handle. The
// handle uses no proxy (not even one from the environment) until ApplyProxy
// sets one, no signals, and at most kMaxRedirects redirects. HTTPS servers
// are verified against the system's authorities, plus those of the CA file
// the endpoints file names (ca_file) for a private channel.
CURL* NewEasyHandle();

// A curl_slist of request header lines, freed with the object.
class HeaderList {
  public:
    HeaderList() = default;
    ~HeaderList() { curl_slist_free_all(m_list); }
    HeaderList(const HeaderList&) = delete;
    HeaderList& operator=(const HeaderList&) = delete;

    void Append(const std::string& line);
    curl_slist* Get() const { return m_list; }

  private:
    curl_slist* m_list = nullptr;
};

// The three header lines of file downloads and GET requests.
void AppendDownloadHeaders(HeaderList& list);

// Sets options one after another; after the first failure the rest are
// skipped and Result() keeps that failure. Each setter passes the exact type
// libcurl reads for its option.
class Options {
  public:
    explicit Options(CURL* handle) : m_handle(handle) {}

    Options& Long(CURLoption option, long value);
    Options& Offset(CURLoption option, curl_off_t value);
    Options& Text(CURLoption option, const char* value);
    Options& Pointer(CURLoption option, const void* value);
    Options& Headers(const HeaderList& list);
    Options& Write(curl_write_callback function, void* data);
    Options& Progress(curl_xferinfo_callback function, void* data);

    CURLcode Result() const { return m_result; }

  private:
    CURL* m_handle;
    CURLcode m_result = CURLE_OK;
};

// A write callback target that appends to a string up to a limit; a reply
// beyond it aborts the transfer (libcurl then reports CURLE_WRITE_ERROR,
// which the caller turns into CURLE_FILESIZE_EXCEEDED through Overflowed()).
class BoundedBuffer {
  public:
    explicit BoundedBuffer(std::string& out, size_t limit = kMaxReplyBytes)
        : m_out(out), m_limit(limit) {}

    static size_t Write(char* data, size_t size, size_t count, void* self);
    bool Overflowed() const { return m_overflowed; }

  private:
    std::string& m_out;
    size_t m_limit;
    bool m_overflowed = false;
};

// Wide text in the profile's ANSI code page, for libcurl.
std::string ToAnsi(std::u16string_view text);

// The response status of the last transfer; `fallback` when libcurl has
// none to give.
long ResponseCode(CURL* handle, long fallback);

}  // namespace zeph::net
