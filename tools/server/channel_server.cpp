#include "tools/server/channel_server.h"

#include <httplib.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>

#include "base/format.h"
#include "base/numbers.h"
#include "platform/processes/tcp_reset.h"
#include "rules/signed_document.h"
#include "tools/server/byte_range.h"
#include "tools/server/city_table.h"
#include "tools/server/documents.h"
#include "tools/server/fault_rules.h"
#include "tools/server/http_server.h"
#include "tools/server/telemetry.h"
#include "tools/server/telemetry_store.h"

namespace zeph::server {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr size_t kChunk = 64 * 1024;
// Documents are read whole to replace the placeholder and sign them.
constexpr uintmax_t kMaxDocumentSize = 16 * 1024 * 1024;
// Records are at most 64 KiB; city requests 28 bytes.
constexpr size_t kMaxRequestBody = 1024 * 1024;

constexpr std::string_view kTelemetryPath = "/c/";
constexpr std::string_view kCityInfoPath = "/cityinfo";
constexpr std::string_view kCityIdPath = "/ip/cityid";

// What the access log needs to know about the request being served. The
// HTTP library calls the handler, the body provider and the logger of one
// request on the same worker thread.
struct RequestState {
    Clock::time_point start;
    bool started = false;
    std::string fault;  // the rule that applied
    bool reset = false;
    bool stoppedEarly = false;  // a stall or delay cut short by the stop
    uint64_t bodyBytes = 0;
    std::string note;  // e.g. why a record was rejected
};
thread_local RequestState t_state;

// Whether a reply honours a Range header: files and documents do, service
// answers are always whole.
enum class Ranges { Whole, Allowed };

// A reply body: bytes in memory or a file read piece by piece.
struct Body {
    std::shared_ptr<const std::string> bytes;
    std::shared_ptr<std::ifstream> file;
    uint64_t size = 0;

    static Body Text(std::string text) {
        Body body;
        body.size = text.size();
        body.bytes = std::make_shared<const std::string>(std::move(text));
        return body;
    }

    bool Read(uint64_t offset, char* out, size_t n) const {
        if (bytes) {
            std::copy_n(bytes->data() + offset, n, out);
            return true;
        }
        file->clear();
        file->seekg(static_cast<std::streamoff>(offset));
        file->read(out, static_cast<std::streamsize>(n));
        return file->gcount() == static_cast<std::streamsize>(n);
    }
};

bool IsValidHostHeader(std::string_view host) {
    if (host.empty() || host.size() > 255) {
        return false;
    }
    return std::all_of(host.begin(), host.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
               c == '.' || c == '-' || c == ':' || c == '[' || c == ']';
    });
}

// The access log is written for every request: its lines are put together
// by hand rather than through printf.
void AppendNumber(std::string& out, uint64_t value, int width = 1) {
    char digits[24];
    int n = 0;
    do {
        digits[n++] = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value != 0);
    for (int i = n; i < width; ++i) {
        out += '0';
    }
    while (n > 0) {
        out += digits[--n];
    }
}

// 2026-12-11T12:08:59.487Z
void AppendUtcTimestamp(std::string& out) {
    using namespace std::chrono;
    const auto now = system_clock::now();
    const auto day = floor<days>(now);
    const year_month_day date(day);
    const hh_mm_ss time(floor<milliseconds>(now - day));
    AppendNumber(out, static_cast<uint64_t>(static_cast<int>(date.year())), 4);
    out += '-';
    AppendNumber(out, static_cast<unsigned>(date.month()), 2);
    out += '-';
    AppendNumber(out, static_cast<unsigned>(date.day()), 2);
    out += 'T';
    AppendNumber(out, static_cast<uint64_t>(time.hours().count()), 2);
    out += ':';
    AppendNumber(out, static_cast<uint64_t>(time.minutes().count()), 2);
    out += ':';
    AppendNumber(out, static_cast<uint64_t>(time.seconds().count()), 2);
    out += '.';
    AppendNumber(out, static_cast<uint64_t>(time.subseconds().count()), 3);
    out += 'Z';
}

// Printable for a log line: control bytes, quotes and backslashes as \xNN.
void AppendPrintable(std::string& out, std::string_view text) {
    static const char kHex[] = "0123456789ABCDEF";
    for (const char c : text) {
        const auto u = static_cast<unsigned char>(c);
        if (u < 0x20 || u == 0x7F || c == '"' || c == '\\') {
            out += "\\x";
            out += kHex[u >> 4];
            out += kHex[u & 15];
        } else {
            out += c;
        }
    }
}

int64_t UnixNow() {
    return std::chrono::duration_cast<std::chrono::seconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

}  // namespace

bool IsLoopbackHost(std::string_view host) {
    if (host == "localhost" || host == "::1" || host == "[::1]") {
        return true;
    }
    // 127.0.0.0/8 in dotted decimal.
    if (!host.starts_with("127.")) {
        return false;
    }
    int parts = 0;
    size_t start = 0;
    while (start <= host.size()) {
        size_t end = host.find('.', start);
        if (end == std::string_view::npos) {
            end = host.size();
        }
        const std::string_view part = host.substr(start, end - start);
        const auto value = ParseDecimal(part, 3);
        if (!value || *value > 255) {
            return false;
        }
        ++parts;
        start = end + 1;
    }
    return parts == 4;
}

bool SplitHostPort(std::string_view text, std::string& host, int& port) {
    size_t colon;
    if (text.starts_with("[")) {
        const size_t close = text.find(']');
        if (close == std::string_view::npos || close + 1 >= text.size() || text[close + 1] != ':') {
            return false;
        }
        host = std::string(text.substr(1, close - 1));
        colon = close + 1;
    } else {
        colon = text.rfind(':');
        if (colon == std::string_view::npos || colon == 0 || text.find(':') != colon) {
            return false;
        }
        host = std::string(text.substr(0, colon));
    }
    const std::string_view digits = text.substr(colon + 1);
    const auto value = ParseDecimal(digits, 5);
    if (!value || *value > 65535) {
        return false;
    }
    port = static_cast<int>(*value);
    return !host.empty();
}

struct ChannelServer::Impl {
    ServerOptions options;
    std::unique_ptr<httplib::Server> http;
    std::function<bool()> widenBacklog;
    std::thread listener;
    std::string host;  // as listened on
    int port = 0;
    bool wildcard = false;
    std::string baseUrl;

    std::optional<FaultRules> faults;
    CityTable cities;
    std::optional<RsaKey> key;
    std::unique_ptr<TelemetryStore> store;

    std::mutex stopMutex;
    std::condition_variable stopWake;
    bool stopping = false;
    bool started = false;

    std::mutex logMutex;

    // Waits for `duration`; false when the server stops meanwhile.
    bool Sleep(std::chrono::milliseconds duration) {
        std::unique_lock lock(stopMutex);
        const bool stopped = stopWake.wait_for(lock, duration, [this] { return stopping; });
        if (stopped) {
            t_state.stoppedEarly = true;
        }
        return !stopped;
    }
    void SleepUntilStop() {
        std::unique_lock lock(stopMutex);
        stopWake.wait(lock, [this] { return stopping; });
        t_state.stoppedEarly = true;
    }

    std::string BaseUrlFor(const httplib::Request& req) const {
        if (wildcard && options.baseUrl.empty()) {
            const std::string hostHeader = req.get_header_value("Host");
            if (IsValidHostHeader(hostHeader)) {
                return "http://" + hostHeader;
            }
        }
        return baseUrl;
    }

    void Dispatch(const httplib::Request& req, httplib::Response& res);
    void ServeFile(const httplib::Request& req, httplib::Response& res, const FaultRule& fault);
    void ServePost(const httplib::Request& req, httplib::Response& res, const FaultRule& fault);
    void Emit(const httplib::Request& req, httplib::Response& res, Body body, int status,
              const std::string& contentType, Ranges ranges, const FaultRule& fault);
    void EmitText(const httplib::Request& req, httplib::Response& res, int status, std::string text,
                  const FaultRule& fault) {
        Emit(req, res, Body::Text(std::move(text)), status, "text/plain; charset=utf-8",
             Ranges::Whole, fault);
    }
    void LogRequest(const httplib::Request& req, const httplib::Response& res);
};

void ChannelServer::Impl::Dispatch(const httplib::Request& req, httplib::Response& res) {
    // Ranges are answered (or ignored) here; the library must not apply them
    // a second time.
    const_cast<httplib::Request&>(req).ranges.clear();

    const std::optional<FaultRule> taken =
        faults ? faults->Take(req.path, req.method) : std::nullopt;
    const FaultRule fault = taken.value_or(FaultRule{});
    if (taken) {
        t_state.fault = taken->text;
    }
    if (fault.delay.count() > 0 && !Sleep(fault.delay)) {
        EmitText(req, res, 503, "the server is stopping\n", FaultRule{});
        return;
    }
    if (fault.reset) {
        t_state.reset = platform::ResetTcpConnection(req.local_port, req.remote_port);
        res.status = 500;
        return;
    }
    if (fault.status != 0) {
        EmitText(req, res, fault.status, Format("fault %d\n", fault.status), fault);
        return;
    }
    if (!fault.redirect.empty()) {
        res.set_header("Location", fault.redirect);
        EmitText(req, res, 302, "moved\n", fault);
        return;
    }
    if (req.method == "GET" || req.method == "HEAD") {
        ServeFile(req, res, fault);
    } else if (req.method == "POST") {
        ServePost(req, res, fault);
    } else {
        res.set_header("Allow", "GET, HEAD, POST");
        EmitText(req, res, 405, "method not allowed\n", fault);
    }
}

void ChannelServer::Impl::ServeFile(const httplib::Request& req, httplib::Response& res,
                                    const FaultRule& fault) {
    const std::string& path = req.path;
    if (path == kTelemetryPath || path == kCityInfoPath || path == kCityIdPath) {
        res.set_header("Allow", "POST");
        EmitText(req, res, 405, "this path takes POST\n", fault);
        return;
    }
    if (!IsServablePath(path)) {
        EmitText(req, res, 404, "not found\n", fault);
        return;
    }
    const fs::path hostPath = fs::path(options.root) / path.substr(1);
    std::error_code ec;
    const auto status = fs::status(hostPath, ec);
    if (ec || !fs::is_regular_file(status)) {
        EmitText(req, res, 404, "not found\n", fault);
        return;
    }
    const uintmax_t size = fs::file_size(hostPath, ec);
    if (ec) {
        EmitText(req, res, 404, "not found\n", fault);
        return;
    }
    const bool signedPath = IsSignedDocumentPath(path);
    if ((signedPath || IsTextDocument(path)) && size <= kMaxDocumentSize) {
        std::ifstream in(hostPath, std::ios::binary);
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (!in.good() && !in.eof()) {
            EmitText(req, res, 500, "cannot read the file\n", fault);
            return;
        }
        if (IsTextDocument(path)) {
            text = ReplaceServerPlaceholder(text, BaseUrlFor(req));
        }
        std::string contentType = ContentTypeFor(path);
        if (signedPath) {
            // The time query changes every second; no cache may keep it.
            res.set_header("Cache-Control", "no-store");
            if (LooksLikePlainXml(text)) {
                if (!key) {
                    t_state.note = "no signing key (--key) for a plain XML document";
                    EmitText(req, res, 500, "this document needs the server's signing key\n",
                             fault);
                    return;
                }
                auto encoded = EncodeSignedDocument(text, *key);
                if (!encoded) {
                    t_state.note = "signing failed";
                    EmitText(req, res, 500, "the document could not be signed\n", fault);
                    return;
                }
                text = std::move(*encoded);
            }
            contentType = "text/plain";
        }
        Emit(req, res, Body::Text(std::move(text)), 200, contentType, Ranges::Allowed, fault);
        return;
    }
    auto file = std::make_shared<std::ifstream>(hostPath, std::ios::binary);
    if (!*file) {
        EmitText(req, res, 404, "not found\n", fault);
        return;
    }
    Body body;
    body.file = std::move(file);
    body.size = size;
    Emit(req, res, std::move(body), 200, ContentTypeFor(path), Ranges::Allowed, fault);
}

void ChannelServer::Impl::ServePost(const httplib::Request& req, httplib::Response& res,
                                    const FaultRule& fault) {
    const std::string& path = req.path;
    if (path == kTelemetryPath) {
        TelemetryReply reply = IngestRecord(*store, req.body, req.remote_addr, UnixNow());
        if (!reply.stored) {
            t_state.note = reply.reason;
        }
        Emit(req, res, Body::Text(std::move(reply.body)), reply.status, "application/octet-stream",
             Ranges::Whole, fault);
        return;
    }
    if (path == kCityInfoPath) {
        const auto* bytes = reinterpret_cast<const uint8_t*>(req.body.data());
        CityReply reply = AnswerCityInfo(cities, std::span(bytes, req.body.size()));
        Emit(req, res, Body::Text(std::move(reply.body)), reply.status, reply.contentType,
             Ranges::Whole, fault);
        return;
    }
    if (path == kCityIdPath) {
        CityReply reply = AnswerCityId(cities, req.get_header_value("uniqid"));
        Emit(req, res, Body::Text(std::move(reply.body)), reply.status, reply.contentType,
             Ranges::Whole, fault);
        return;
    }
    res.set_header("Allow", "GET, HEAD");
    EmitText(req, res, IsServablePath(path) ? 405 : 404, "no such service\n", fault);
}

void ChannelServer::Impl::Emit(const httplib::Request& req, httplib::Response& res, Body body,
                               int status, const std::string& contentType, Ranges ranges,
                               const FaultRule& fault) {
    uint64_t begin = 0;
    uint64_t length = body.size;
    res.status = status;
    const bool useRange = ranges == Ranges::Allowed && !fault.ignoreRange && status == 200;
    if (useRange) {
        res.set_header("Accept-Ranges", "bytes");
    }
    if (useRange && req.has_header("Range")) {
        const RangeAnswer range = ResolveRange(req.get_header_value("Range"), body.size);
        if (range.kind == RangeAnswer::Kind::Unsatisfiable) {
            res.status = 416;
            res.set_header("Content-Range", "bytes */" + std::to_string(body.size));
            res.set_content("", contentType);
            return;
        }
        if (range.kind == RangeAnswer::Kind::Partial) {
            res.status = 206;
            res.set_header("Content-Range", "bytes " + std::to_string(range.first) + "-" +
                                                std::to_string(range.first + range.length - 1) +
                                                "/" + std::to_string(body.size));
            begin = range.first;
            length = range.length;
        }
    }
    // A declared length that differs from the body: a longer one ends with
    // the connection closed after the body, a shorter one cuts the body.
    const uint64_t declared = fault.length.value_or(length);
    const uint64_t available = std::min(length, declared);
    if (declared == 0 && !fault.omitLength) {
        res.set_content("", contentType);
        return;
    }
    if (body.bytes && !fault.stallAfter && !fault.resetAfter && !fault.omitLength &&
        fault.rate == 0 && !fault.length) {
        // Nothing to pace or cut: the library sends it in one go, which
        // matters for the small answers to telemetry posts.
        res.set_content(body.bytes->substr(static_cast<size_t>(begin), static_cast<size_t>(length)),
                        contentType);
        return;
    }

    // Writes the next piece of the body; false ends the reply by closing the
    // connection. `sent` counts the body bytes written so far.
    auto writeSome = [this, body, begin, available, fault, localPort = req.local_port,
                      remotePort = req.remote_port](uint64_t sent,
                                                    httplib::DataSink& sink) -> bool {
        if (sent >= available) {
            return false;  // a declared length beyond the body
        }
        if (fault.stallAfter && sent >= *fault.stallAfter) {
            if (fault.stallFor) {
                Sleep(*fault.stallFor);
            } else {
                SleepUntilStop();
            }
            return false;
        }
        if (fault.resetAfter && sent >= *fault.resetAfter) {
            t_state.reset = platform::ResetTcpConnection(localPort, remotePort);
            return false;
        }
        uint64_t n = std::min<uint64_t>(kChunk, available - sent);
        if (fault.rate != 0) {
            // A quarter of the rate four times a second.
            n = std::min<uint64_t>(n, std::max<uint64_t>(1, fault.rate / 4));
            if (sent > 0 && !Sleep(std::chrono::milliseconds(250))) {
                return false;
            }
        }
        if (fault.stallAfter) {
            n = std::min(n, *fault.stallAfter - sent);
        }
        if (fault.resetAfter) {
            n = std::min(n, *fault.resetAfter - sent);
        }
        std::string buffer(static_cast<size_t>(n), '\0');
        if (!body.Read(begin + sent, buffer.data(), buffer.size()) ||
            !sink.write(buffer.data(), buffer.size())) {
            return false;
        }
        t_state.bodyBytes += n;
        return true;
    };

    if (fault.omitLength) {
        // Without a length only the close can end the body.
        res.set_header("Connection", "close");
        res.set_content_provider(contentType,
                                 [writeSome, available](size_t offset, httplib::DataSink& sink) {
                                     return offset < available && writeSome(offset, sink);
                                 });
    } else {
        res.set_content_provider(static_cast<size_t>(declared), contentType,
                                 [writeSome](size_t offset, size_t, httplib::DataSink& sink) {
                                     return writeSome(offset, sink);
                                 });
    }
}

void ChannelServer::Impl::LogRequest(const httplib::Request& req, const httplib::Response& res) {
    RequestState state = std::exchange(t_state, RequestState{});
    if (!options.accessLog) {
        return;
    }
    uint64_t bytes = state.bodyBytes;
    if (bytes == 0 && req.method != "HEAD") {
        bytes = res.body.size();
    }
    std::string line;
    line.reserve(160);
    AppendUtcTimestamp(line);
    line += ' ';
    line += req.remote_addr;
    line += ':';
    AppendNumber(line, static_cast<uint64_t>(std::max(req.remote_port, 0)));
    line += " \"";
    AppendPrintable(line, req.method);
    line += ' ';
    AppendPrintable(line, req.target);
    line += ' ';
    AppendPrintable(line, req.version);
    line += "\" ";
    if (state.reset) {
        line += "reset";
    } else {
        AppendNumber(line, static_cast<uint64_t>(std::max(res.status, 0)));
    }
    line += ' ';
    AppendNumber(line, bytes);
    line += ' ';
    if (state.started) {
        // Milliseconds with one decimal.
        const auto micros =
            std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - state.start)
                .count();
        const auto tenths = static_cast<uint64_t>((std::max<int64_t>(micros, 0) + 50) / 100);
        AppendNumber(line, tenths / 10);
        line += '.';
        AppendNumber(line, tenths % 10);
        line += "ms";
    } else {
        line += '-';
    }
    if (!state.fault.empty()) {
        line += " fault=\"";
        AppendPrintable(line, state.fault);
        line += '"';
    }
    if (state.stoppedEarly) {
        line += " cut-by-stop";
    }
    if (!state.note.empty()) {
        line += " note=\"";
        AppendPrintable(line, state.note);
        line += '"';
    }
    std::lock_guard lock(logMutex);
    options.accessLog(line);
}

ChannelServer::ChannelServer(ServerOptions options) : m_impl(std::make_unique<Impl>()) {
    m_impl->options = std::move(options);
}

ChannelServer::~ChannelServer() {
    Stop();
}

bool ChannelServer::Start(std::string& error) {
    Impl& impl = *m_impl;
    const ServerOptions& o = impl.options;
    if (impl.started) {
        error = "the server is already started";
        return false;
    }
    std::error_code ec;
    if (o.root.empty() || !fs::is_directory(o.root, ec)) {
        error = "channel folder '" + o.root + "' is not a folder";
        return false;
    }
    if (o.db.empty()) {
        error = "no telemetry store given";
        return false;
    }
    if (o.port < 0 || o.port > 65535) {
        error = "port " + std::to_string(o.port) + " is out of range";
        return false;
    }
    const std::string bindHost = o.listenHost.starts_with("[") && o.listenHost.ends_with("]")
                                     ? o.listenHost.substr(1, o.listenHost.size() - 2)
                                     : o.listenHost;
    if (!o.allowPublic && !IsLoopbackHost(bindHost)) {
        error = "refusing to listen on '" + o.listenHost +
                "': not a loopback address (add --public to serve other machines)";
        return false;
    }
    impl.wildcard = bindHost == "0.0.0.0" || bindHost == "::";

    if (!o.keyPath.empty()) {
        impl.key = RsaKey::FromPemFile(o.keyPath);
        if (!impl.key) {
            error = o.keyPath + ": not a PEM file with an RSA key";
            return false;
        }
        if (!impl.key->HasPrivate()) {
            error = o.keyPath + ": holds only a public key; signing needs the private key";
            return false;
        }
    }
    if (!o.faultsPath.empty()) {
        impl.faults = FaultRules::Load(o.faultsPath, error);
        if (!impl.faults) {
            return false;
        }
    }
    auto cities = CityTable::Load((fs::path(o.root) / "private" / "city.ini").string(), error);
    if (!cities) {
        return false;
    }
    impl.cities = std::move(*cities);
    impl.store = TelemetryStore::Open(o.db, error);
    if (!impl.store) {
        return false;
    }

    if (o.tlsCert.empty() != o.tlsKey.empty()) {
        error = "TLS needs both a certificate (--tls-cert) and its key (--tls-key)";
        impl.store.reset();
        return false;
    }
    if (o.tlsCert.empty()) {
        auto plain = std::make_unique<HttpServer>();
        impl.widenBacklog = [server = plain.get()] { return server->WidenBacklog(); };
        impl.http = std::move(plain);
    } else {
        auto tls = std::make_unique<HttpsServer>(o.tlsCert.c_str(), o.tlsKey.c_str());
        if (!tls->is_valid()) {
            error = "cannot serve TLS with certificate " + o.tlsCert + " and key " + o.tlsKey +
                    " (not PEM, or the key does not belong to the certificate)";
            impl.store.reset();
            return false;
        }
        impl.widenBacklog = [server = tls.get()] { return server->WidenBacklog(); };
        impl.http = std::move(tls);
    }
    httplib::Server& http = *impl.http;
    const size_t threads = static_cast<size_t>(std::max(1, o.threads));
    http.new_task_queue = [threads] { return new httplib::ThreadPool(threads); };
    http.set_tcp_nodelay(true);
    http.set_keep_alive_max_count(100000);
    http.set_payload_max_length(kMaxRequestBody);
    http.set_pre_routing_handler([](const httplib::Request&, httplib::Response&) {
        t_state = RequestState{};
        t_state.start = Clock::now();
        t_state.started = true;
        return httplib::Server::HandlerResponse::Unhandled;
    });
    auto dispatch = [&impl](const httplib::Request& req, httplib::Response& res) {
        impl.Dispatch(req, res);
    };
    http.Get(".*", dispatch);
    http.Post(".*", dispatch);
    http.Put(".*", dispatch);
    http.Patch(".*", dispatch);
    http.Delete(".*", dispatch);
    http.Options(".*", dispatch);
    http.set_exception_handler(
        [](const httplib::Request&, httplib::Response& res, std::exception_ptr ep) {
            std::string what = "unknown error";
            try {
                std::rethrow_exception(ep);
            } catch (const std::exception& e) {
                what = e.what();
            } catch (...) {
            }
            t_state.note = "internal error: " + what;
            res.status = 500;
            res.set_content("internal error\n", "text/plain");
        });
    http.set_logger([&impl](const httplib::Request& req, const httplib::Response& res) {
        impl.LogRequest(req, res);
    });

    if (o.port == 0) {
        impl.port = http.bind_to_any_port(bindHost);
    } else {
        impl.port = http.bind_to_port(bindHost, o.port) ? o.port : -1;
    }
    if (impl.port <= 0) {
        error = "cannot listen on " + o.listenHost + ":" + std::to_string(o.port);
        impl.store.reset();
        return false;
    }
    impl.widenBacklog();
    impl.host = bindHost;
    const std::string urlHost =
        bindHost.find(':') != std::string::npos ? "[" + bindHost + "]" : bindHost;
    const char* scheme = o.tlsCert.empty() ? "http://" : "https://";
    impl.baseUrl =
        !o.baseUrl.empty() ? o.baseUrl : scheme + urlHost + ":" + std::to_string(impl.port);
    while (!impl.baseUrl.empty() && impl.baseUrl.back() == '/') {
        impl.baseUrl.pop_back();
    }
    impl.listener = std::thread([&http] { http.listen_after_bind(); });
    // stop() only works once the accept loop runs.
    while (!http.is_running()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    impl.started = true;
    return true;
}

int ChannelServer::Port() const {
    return m_impl->port;
}

std::string ChannelServer::HostPort() const {
    const std::string& host = m_impl->host;
    return (host.find(':') != std::string::npos ? "[" + host + "]" : host) + ":" +
           std::to_string(m_impl->port);
}

std::string ChannelServer::BaseUrl() const {
    return m_impl->baseUrl;
}

void ChannelServer::Stop() {
    Impl& impl = *m_impl;
    {
        std::lock_guard lock(impl.stopMutex);
        if (!impl.started || impl.stopping) {
            return;
        }
        impl.stopping = true;
    }
    impl.stopWake.notify_all();
    impl.http->stop();
    if (impl.listener.joinable()) {
        impl.listener.join();
    }
    if (impl.store) {
        impl.store->Close();
    }
}

}  // namespace zeph::server
