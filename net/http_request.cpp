/*
 * Performs small libcurl requests and collects the whole reply in a string. Each function rewrites
 * the URL and converts it to ANSI, makes an easy handle, and sets options through the chained
 * Options builder, whose Result gives the first failure. It then applies the proxy, performs the
 * transfer and maps the outcome to an int: 0 or an HTTP status, a libcurl code, or an HttpResult.
 * Replies are written through BoundedBuffer, whose Overflowed flag marks a reply past the limit,
 * and a too-large reply becomes ReplyTooLarge. PlainPost serves the two city POSTs, where 0 means
 * failure.
 */
#include "net/http_request.h"

#include "base/log.h"
#include "net/curl_easy.h"
#include "net/proxy.h"
#include "net/url_rewrite.h"

namespace zeph::net {
namespace {

// libcurl reads the body from POSTFIELDS; a null pointer would make it read
// the body from standard input instead.
const char* BodyPointer(const void* data) {
    return data != nullptr ? static_cast<const char*>(data) : "";
}

// Logs the refusal and returns 63, so callers can return its result directly.
int TooLarge(const char* what, const std::string& url) {
    Log("%s: reply larger than %zu bytes refused: %s", what, kMaxReplyBytes, url.c_str());
    return static_cast<int>(HttpResult::ReplyTooLarge);
}

// The two plain POSTs of the city lookups share everything but the body, the
// header lines and the time limits.
int PlainPost(const std::u16string& url, const char* body, size_t length, const HeaderList& headers,
              long timeoutSeconds, std::string& reply) {
    // The reply is cleared first, so every early return leaves it empty.
    reply.clear();
    if (url.empty()) {
        // An empty URL (a city service with no host) gives 0, the same as a failure.
        return 0;
    }
    // Rewriting comes before the ANSI conversion; the rewritten URL also decides the scheme that
    // ApplyProxy picks a proxy for.
    const std::string ansiUrl = ToAnsi(RewriteUrl(url));
    EasyHandle handle(NewEasyHandle());
    if (!handle) {
        return 0;
    }
    // The buffer writes straight into `reply`, so a failed transfer may leave partial data there;
    // the failure branch clears it.
    BoundedBuffer buffer(reply);
    Options options(handle.get());
    options.Text(CURLOPT_URL, ansiUrl.c_str())
        .Long(CURLOPT_POST, 1)
        .Pointer(CURLOPT_POSTFIELDS, body)
        .Offset(CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(length))
        .Headers(headers)
        .Long(CURLOPT_TIMEOUT, timeoutSeconds)
        .Long(CURLOPT_CONNECTTIMEOUT, timeoutSeconds)
        .Write(BoundedBuffer::Write, &buffer);
    long status = 0;
    // The || short-circuits, so the first failing step skips the rest. The proxy is applied after
    // the other options, on the same handle.
    if (options.Result() != CURLE_OK || ApplyProxy(handle.get(), ansiUrl) != 0 ||
        Perform(handle.get()) != CURLE_OK ||
        curl_easy_getinfo(handle.get(), CURLINFO_RESPONSE_CODE, &status) != CURLE_OK) {
        // A half-received answer is no answer: callers take any non-empty
        // reply as the service's.
        if (buffer.Overflowed()) {
            // The result of TooLarge is dropped: PlainPost reports every failure as 0.
            TooLarge("HttpPost", ansiUrl);
        }
        reply.clear();
        return 0;
    }
    // Any status is returned, with its body kept, including statuses other than 200.
    return static_cast<int>(status);
}

}  // namespace

int HttpGet(const std::u16string& url, std::string& body) {
    body.clear();
    const std::string ansiUrl = ToAnsi(RewriteUrl(url));
    EasyHandle handle(NewEasyHandle());
    if (!handle) {
        return static_cast<int>(HttpResult::NoHandle);
    }
    HeaderList headers;
    AppendDownloadHeaders(headers);
    BoundedBuffer buffer(body);
    Options options(handle.get());
    options.Text(CURLOPT_URL, ansiUrl.c_str())
        .Long(CURLOPT_HTTPGET, 1)
        .Headers(headers)
        .Long(CURLOPT_TIMEOUT, 10)
        .Long(CURLOPT_CONNECTTIMEOUT, 10)
        .Write(BoundedBuffer::Write, &buffer)
        .Long(CURLOPT_FOLLOWLOCATION, 1)
        .Long(CURLOPT_MAXREDIRS, kMaxRedirects)
        .Offset(CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(kMaxReplyBytes));
    // A failed option returns its libcurl code as the result.
    if (options.Result() != CURLE_OK) {
        return options.Result();
    }
    if (const int proxy = ApplyProxy(handle.get(), ansiUrl); proxy != 0) {
        return proxy;
    }
    const CURLcode performed = Perform(handle.get());
    // Overflow is checked before the libcurl code, so a refused reply reports 63 whatever code
    // Perform gave.
    if (buffer.Overflowed() || performed == CURLE_FILESIZE_EXCEEDED) {
        body.clear();
        return TooLarge("HttpGet", ansiUrl);
    }
    if (performed != CURLE_OK) {
        return performed;
    }
    const long status = ResponseCode(handle.get(), 0);
    // 200 maps to 0; any other status is returned with its body left in `body`.
    return status == 200 ? 0 : static_cast<int>(status);
}

int HttpPost(const std::u16string& url, const void* data, size_t length, std::string& reply) {
    reply.clear();
    const std::string ansiUrl = ToAnsi(RewriteUrl(url));
    EasyHandle handle(NewEasyHandle());
    if (!handle) {
        return static_cast<int>(HttpResult::NoHandle);
    }
    HeaderList headers;
    headers.Append("Content-Type: application/x-www-form-urlencoded");
    headers.Append("User-Agent: Mozilla/4.0");
    headers.Append("Accept: */*");
    // Collecting into a separate string means `reply` receives the body only on success; a non-200
    // status leaves it empty.
    std::string received;
    BoundedBuffer buffer(received);
    Options options(handle.get());
    options.Text(CURLOPT_URL, ansiUrl.c_str())
        .Long(CURLOPT_POST, 1)
        .Pointer(CURLOPT_POSTFIELDS, BodyPointer(data))
        .Offset(CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(length))
        .Headers(headers)
        .Long(CURLOPT_TIMEOUT, 10)
        .Long(CURLOPT_CONNECTTIMEOUT, 10)
        .Write(BoundedBuffer::Write, &buffer)
        .Offset(CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(kMaxReplyBytes));
    if (options.Result() != CURLE_OK) {
        return options.Result();
    }
    if (const int proxy = ApplyProxy(handle.get(), ansiUrl); proxy != 0) {
        return proxy;
    }
    const CURLcode performed = Perform(handle.get());
    if (buffer.Overflowed() || performed == CURLE_FILESIZE_EXCEEDED) {
        return TooLarge("HttpPost", ansiUrl);
    }
    if (performed != CURLE_OK) {
        return performed;
    }
    long status = 0;
    const CURLcode statusRead = curl_easy_getinfo(handle.get(), CURLINFO_RESPONSE_CODE, &status);
    // A failed status read also hands over the body and returns the libcurl code; on 200 it
    // returns CURLE_OK, which is 0.
    if (statusRead != CURLE_OK || status == 200) {
        reply = std::move(received);
        return statusRead;
    }
    return static_cast<int>(status);
}

int HttpPostBytes(const std::u16string& url, const void* data, size_t length, std::string& reply,
                  long timeoutSeconds) {
    HeaderList headers;
    headers.Append("Content-Type: application/octet-stream");
    headers.Append("User-Agent: Mozilla/4.0");
    // Null data with length 0 still posts an empty body, because BodyPointer substitutes "".
    return PlainPost(url, BodyPointer(data), length, headers, timeoutSeconds, reply);
}

int HttpPostEmpty(const std::u16string& url, const std::vector<std::string>& headerLines,
                  std::string& reply, long timeoutSeconds) {
    HeaderList headers;
    headers.Append("User-Agent: Mozilla/4.0");
    for (const std::string& line : headerLines) {
        headers.Append(line);
    }
    // The literal is non-null, so libcurl sends an empty body rather than reading standard input.
    return PlainPost(url, "", 0, headers, timeoutSeconds, reply);
}

}  // namespace zeph::net
