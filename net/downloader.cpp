// DownloadUrlToFile and its file sink.
#include "net/downloader.h"

#include <algorithm>

#include "base/ascii.h"
#include "base/log.h"
#include "base/strings.h"
#include "net/curl_easy.h"
#include "net/proxy.h"
#include "net/web_page.h"

namespace zeph::net {
namespace {

// Reports the full byte count only when the sink stored every byte, so any write failure becomes
// CURLE_WRITE_ERROR for the transfer.
size_t SinkWrite(char* data, size_t size, size_t count, void* sink) {
    const size_t n = size * count;
    // A short count makes libcurl abort with CURLE_WRITE_ERROR.
    return static_cast<CDownloadFile*>(sink)->Write(data, n) == kSOk ? n : 0;
}

int SinkProgress(void* sink, curl_off_t total, curl_off_t now, curl_off_t, curl_off_t) {
    // A total of 0 (length not yet known) gives fraction 0 instead of dividing by zero; with total
    // 1000 and now 250 the fraction is 0.25.
    const double fraction = static_cast<double>(total) > 1e-6
                                ? static_cast<double>(now) / static_cast<double>(total)
                                : 0.0;
    return static_cast<CDownloadFile*>(sink)->OnProgress(fraction);
}

// One GET into the sink: the curl code, or the HTTP status when it was not
// 200, or 0.
int SingleRequest(CDownloadFile& sink, const std::u16string& url, long timeoutSeconds) {
    // Each single request gets its own handle, released when this function returns.
    EasyHandle handle(NewEasyHandle());
    if (!handle) {
        return CURLE_FAILED_INIT;
    }
    const std::string ansiUrl = ToAnsi(url);
    HeaderList headers;
    AppendDownloadHeaders(headers);
    Options options(handle.get());
    // The chain stops at the first option libcurl refuses, and that code becomes the result.
    options.Text(CURLOPT_URL, ansiUrl.c_str())
        .Long(CURLOPT_HTTPGET, 1)
        .Headers(headers)
        .Long(CURLOPT_TIMEOUT, timeoutSeconds)
        .Long(CURLOPT_CONNECTTIMEOUT, 10)
        .Write(SinkWrite, &sink)
        .Progress(SinkProgress, &sink)
        .Long(CURLOPT_FOLLOWLOCATION, 1)
        .Long(CURLOPT_MAXREDIRS, kMaxRedirects)
        .Long(CURLOPT_BUFFERSIZE, kReceiveBuffer);
    if (options.Result() != CURLE_OK) {
        return options.Result();
    }
    // The proxy is applied after the options because it needs the handle and the URL; a proxy
    // failure code is returned as it is.
    if (const int proxy = ApplyProxy(handle.get(), ansiUrl); proxy != 0) {
        return proxy;
    }
    // The file is created only after the handle is fully set up, so a set-up failure leaves no
    // file behind.
    if (sink.Open() != kSOk) {
        // Without a file there is nothing to receive into: the request is
        // not sent and fails as a failed write would.
        Log("DownloadUrlToFile cannot create %s", U8(sink.Path()).c_str());
        return CURLE_WRITE_ERROR;
    }
    int result = Perform(handle.get());
    if (result == CURLE_OK) {
        const long status = ResponseCode(handle.get(), 0);
        // For example, a 404 makes the result 404, which the caller reports as auxCode.
        if (status != 200) {
            result = static_cast<int>(status);
        }
        // A captive portal answers 200 with its login page: say what came,
        // so that the failed package check that follows can be understood.
        char* type = nullptr;
        curl_easy_getinfo(handle.get(), CURLINFO_CONTENT_TYPE, &type);
        const std::string contentType = type != nullptr ? type : "";
        if (IsWebPageContentType(contentType) || LooksLikeWebPage(sink.FirstBytes())) {
            curl_off_t size = 0;
            curl_easy_getinfo(handle.get(), CURLINFO_SIZE_DOWNLOAD_T, &size);
            Log("DownloadUrlToFile %s: the answer is a web page: status %ld, Content-Type %s, "
                "%lld bytes, starting \"%s\"",
                ansiUrl.c_str(), status, contentType.empty() ? "(none)" : contentType.c_str(),
                static_cast<long long>(size), TextPreview(sink.FirstBytes()).c_str());
        }
    }
    // Cuts the file at the written length and closes it, on success and on a failed transfer
    // alike.
    sink.Close();
    return result;
}

}  // namespace

bool IsTimeout(int auxCode) {
    return auxCode == CURLE_OPERATION_TIMEDOUT;
}

int32_t HresultFromWin32(platform::WinError error) {
    const uint32_t code = platform::ToNumber(error);
    if (code == 0) {
        return kSOk;
    }
    // Keeps the low 16 bits and sets the failure and Win32 facility bits: code 112 becomes
    // 0x80070070.
    return static_cast<int32_t>((code & 0xFFFFu) | 0x80070000u);
}

bool CreateParentFolders(std::u16string_view path) {
    // Starting at index 3 skips a drive root such as "C:\"; for "C:\a\b\f.zip" it makes "C:\a\"
    // and then "C:\a\b\".
    for (size_t i = 3; i < path.size(); ++i) {
        if (path[i] != u'\\') {
            continue;
        }
        const std::u16string_view folder = path.substr(0, i + 1);
        // A folder that exists after a failed create still counts as success.
        if (!platform::DirectoryExists(folder) &&
            platform::CreateDirectory(folder) != platform::WinError::Success &&
            !platform::DirectoryExists(folder)) {
            return false;
        }
    }
    return true;
}

CDownloadFile::CDownloadFile(std::u16string path, IDownloadCallback* callback)
    : m_callback(callback), m_path(std::move(path)) {}

CDownloadFile::~CDownloadFile() = default;

int32_t CDownloadFile::Open() {
    m_file.Close();
    if (!CreateParentFolders(m_path)) {
        return kEFail;
    }
    return HresultFromWin32(platform::File::Open(m_path, platform::FileAccess::All,
                                                 platform::FileShare::Read,
                                                 platform::Disposition::CreateAlways, m_file));
}

int32_t CDownloadFile::Seek(int64_t offset) {
    return HresultFromWin32(m_file.Seek(offset, platform::SeekOrigin::Begin));
}

int32_t CDownloadFile::Write(const void* data, size_t size) {
    // Keeps only the first kWebPageProbeBytes: with 300 bytes kept and 400 arriving, 212 more are
    // copied.
    if (m_firstBytes.size() < kWebPageProbeBytes) {
        m_firstBytes.append(static_cast<const char*>(data),
                            std::min(size, kWebPageProbeBytes - m_firstBytes.size()));
    }
    const platform::WinError error = m_file.Write(data, size);
    if (error != platform::WinError::Success) {
        // A full disk shows here; the request then fails and the file goes.
        Log("DownloadUrlToFile cannot write %s: %s", U8(m_path).c_str(),
            platform::WinErrorMessage(error).c_str());
    }
    return HresultFromWin32(error);
}

int32_t CDownloadFile::Close() {
    // Closing twice, or closing a file that never opened, succeeds and does nothing.
    if (!m_file.IsOpen()) {
        return kSOk;
    }
    const platform::WinError cut = m_file.SetEndOfFile();
    m_file.Close();
    return HresultFromWin32(cut);
}

int32_t CDownloadFile::OnProgress(double fraction) {
    return m_callback != nullptr ? m_callback->OnProgress(m_totalLength, fraction, 0) : 0;
}

DownloadCode DownloadUrlToFile(const std::u16string& url, const std::u16string& path, int& auxCode,
                               IDownloadCallback* callback, int timeoutSeconds) {
    auxCode = 0;
    if (url.empty() || path.empty()) {
        return DownloadCode::EmptyArgument;
    }
    CDownloadFile sink(path, callback);
    {
        // The probe's handle is released at the end of this block, before the download's own
        // request; a failed probe leaves the total length at 0.
        DownloadTask probe;
        probe.url = url;
        probe.path = path;
        probe.curl.reset(NewEasyHandle());
        if (GetDownloadFileLength(probe) == DownloadCode::Ok) {
            sink.SetTotalLength(probe.totalLength);
        }
    }
    // An older file is removed first, so that after a failure no stale file can pass the final
    // existence check.
    if (platform::FileExists(path)) {
        platform::DeleteFile(path);
    }
    const int result = SingleRequest(sink, url, timeoutSeconds != 0 ? timeoutSeconds : 300);
    if (result != 0) {
        // Nothing half-written stays behind, whatever step failed.
        sink.Close();
        // The sink is closed before the delete, because the file may still be open if the failure
        // came after Open.
        if (platform::FileExists(path) &&
            platform::DeleteFile(path) != platform::WinError::Success) {
            Log("DownloadUrlToFile cannot delete %s", U8(path).c_str());
        }
        auxCode = result;
        return DownloadCode::RequestFailed;
    }
    // Even after a successful request, the result is Ok only if the file is actually there.
    return platform::FileExists(path) ? DownloadCode::Ok : DownloadCode::FileMissing;
}

}  // namespace zeph::net
