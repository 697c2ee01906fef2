#include "net/curl_easy.h"

#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <atomic>
#include <mutex>
#include <set>

#include "base/log.h"
#include "base/strings.h"
#include "net/endpoints.h"
#include "platform/machine/system_info.h"

namespace zeph::net {
namespace {

std::atomic<long> g_timeLimitCeiling{0};

// The CA file of a private channel, added to the system's authorities when
// libcurl sets up a TLS connection. `path` lives as long as the process.
CURLcode AddChannelAuthorities(CURL*, void* context, void* path) {
    const auto& file = *static_cast<const std::string*>(path);
    X509_STORE* store = SSL_CTX_get_cert_store(static_cast<SSL_CTX*>(context));
    if (store == nullptr || X509_STORE_load_file(store, file.c_str()) != 1) {
        Log("TLS: cannot load the channel's CA file %s", file.c_str());
        return CURLE_SSL_CACERT_BADFILE;
    }
    return CURLE_OK;
}

// A stable address for each CA file named so far (there is one per run, in
// practice), handed to libcurl as the callback's data.
const std::string* KeepCaFile(const std::string& path) {
    static std::mutex lock;
    static std::set<std::string> files;
    std::lock_guard guard(lock);
    return &*files.insert(path).first;
}

}  // namespace

void SetTimeLimitCeiling(long seconds) {
    g_timeLimitCeiling.store(seconds > 0 ? seconds : 0);
}

long TimeLimitCeiling() {
    return g_timeLimitCeiling.load();
}

CURL* NewEasyHandle() {
    // curl_global_init is not thread-safe; curl_easy_init would call it
    // implicitly on whichever thread comes first.
    static std::once_flag once;
    static CURLcode globalResult = CURLE_OK;
    std::call_once(once, [] { globalResult = curl_global_init(CURL_GLOBAL_DEFAULT); });
    if (globalResult != CURLE_OK) {
        return nullptr;
    }
    CURL* handle = curl_easy_init();
    if (handle != nullptr) {
        // No proxy unless ApplyProxy sets one: libcurl would otherwise take
        // one from the environment (http_proxy), which the installer's own
        // settings do not name.
        curl_easy_setopt(handle, CURLOPT_PROXY, "");
        // Name resolution must not use signals in a threaded program.
        curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(handle, CURLOPT_MAXREDIRS, kMaxRedirects);
        if (const std::u16string& caFile = GetEndpoints().ca_file; !caFile.empty()) {
            curl_easy_setopt(handle, CURLOPT_SSL_CTX_FUNCTION, &AddChannelAuthorities);
            curl_easy_setopt(handle, CURLOPT_SSL_CTX_DATA, KeepCaFile(U8(caFile)));
        }
    }
    return handle;
}

bool IsTlsFailure(int curlCode) {
    return curlCode == CURLE_SSL_CONNECT_ERROR || curlCode == CURLE_SSL_CERTPROBLEM ||
           curlCode == CURLE_PEER_FAILED_VERIFICATION || curlCode == CURLE_SSL_CACERT_BADFILE;
}

CURLcode Perform(CURL* handle) {
    char reason[CURL_ERROR_SIZE] = {};
    curl_easy_setopt(handle, CURLOPT_ERRORBUFFER, reason);
    const CURLcode result = curl_easy_perform(handle);
    curl_easy_setopt(handle, CURLOPT_ERRORBUFFER, nullptr);
    if (IsTlsFailure(result)) {
        char* url = nullptr;
        curl_easy_getinfo(handle, CURLINFO_EFFECTIVE_URL, &url);
        Log("TLS: the server of %s was refused (curl code %d): %s", url != nullptr ? url : "?",
            static_cast<int>(result), reason[0] != '\0' ? reason : curl_easy_strerror(result));
    }
    return result;
}

void EasyDeleter::operator()(void* handle) const {
    curl_easy_cleanup(handle);
}

void HeaderList::Append(const std::string& line) {
    if (curl_slist* grown = curl_slist_append(m_list, line.c_str())) {
        m_list = grown;
    }
}

void AppendDownloadHeaders(HeaderList& list) {
    list.Append("Content-Type: application/octet-stream");
    list.Append("User-Agent: Mozilla/4.0");
    list.Append("Accept: */*");
}

Options& Options::Long(CURLoption option, long value) {
    if (option == CURLOPT_TIMEOUT || option == CURLOPT_CONNECTTIMEOUT) {
        // 0 means no limit to libcurl: the ceiling applies to it as well.
        const long ceiling = TimeLimitCeiling();
        if (ceiling > 0 && (value == 0 || value > ceiling)) {
            value = ceiling;
        }
    }
    if (m_result == CURLE_OK) {
        m_result = curl_easy_setopt(m_handle, option, value);
    }
    return *this;
}

Options& Options::Offset(CURLoption option, curl_off_t value) {
    if (m_result == CURLE_OK) {
        m_result = curl_easy_setopt(m_handle, option, value);
    }
    return *this;
}

Options& Options::Text(CURLoption option, const char* value) {
    if (m_result == CURLE_OK) {
        m_result = curl_easy_setopt(m_handle, option, value);
    }
    return *this;
}

Options& Options::Pointer(CURLoption option, const void* value) {
    if (m_result == CURLE_OK) {
        m_result = curl_easy_setopt(m_handle, option, value);
    }
    return *this;
}

Options& Options::Headers(const HeaderList& list) {
    if (m_result == CURLE_OK) {
        m_result = curl_easy_setopt(m_handle, CURLOPT_HTTPHEADER, list.Get());
    }
    return *this;
}

Options& Options::Write(curl_write_callback function, void* data) {
    if (m_result == CURLE_OK) {
        m_result = curl_easy_setopt(m_handle, CURLOPT_WRITEFUNCTION, function);
    }
    if (m_result == CURLE_OK) {
        m_result = curl_easy_setopt(m_handle, CURLOPT_WRITEDATA, data);
    }
    return *this;
}

Options& Options::Progress(curl_xferinfo_callback function, void* data) {
    if (m_result == CURLE_OK) {
        m_result = curl_easy_setopt(m_handle, CURLOPT_NOPROGRESS, 0L);
    }
    if (m_result == CURLE_OK) {
        m_result = curl_easy_setopt(m_handle, CURLOPT_XFERINFOFUNCTION, function);
    }
    if (m_result == CURLE_OK) {
        m_result = curl_easy_setopt(m_handle, CURLOPT_XFERINFODATA, data);
    }
    return *this;
}

size_t BoundedBuffer::Write(char* data, size_t size, size_t count, void* self) {
    auto* buffer = static_cast<BoundedBuffer*>(self);
    const size_t n = size * count;
    if (n > buffer->m_limit - buffer->m_out.size()) {
        buffer->m_overflowed = true;
        return 0;
    }
    buffer->m_out.append(data, n);
    return n;
}

std::string ToAnsi(std::u16string_view text) {
    return Utf16ToCodePage(text, platform::GetAnsiCodePage());
}

long ResponseCode(CURL* handle, long fallback) {
    long status = fallback;
    curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &status);
    return status;
}

}  // namespace zeph::net
