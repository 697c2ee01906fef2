#include "tests/support/loopback_server.h"

#include <dirent.h>
#include <fcntl.h>
#include <httplib.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

#include "platform/processes/tcp_reset.h"

namespace zeph::test {
namespace {

// Upper bound on one read and one sink write, 256 KiB; a longer body goes out in several pieces.
constexpr size_t kChunk = 256 * 1024;

// Sizes are compared first; the casts to unsigned char keep tolower defined for bytes above 127.
bool EqualsIgnoreCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

// The value stored under the registered path that matches `path`: exact
// first, then the longest "prefix*".
template <typename Map>
auto FindRoute(Map& map, std::string_view path) -> decltype(&map.begin()->second) {
    if (auto it = map.find(std::string(path)); it != map.end()) {
        return &it->second;
    }
    decltype(&map.begin()->second) best = nullptr;
    size_t bestLength = 0;
    for (auto& [key, value] : map) {
        // Only keys ending in '*' are prefixes; the key "*" alone has an empty prefix and matches
        // every path.
        if (key.empty() || key.back() != '*') {
            continue;
        }
        const std::string_view prefix(key.data(), key.size() - 1);
        // A longer prefix replaces a shorter one, so with "/a*" and "/a/b*" registered, "/a/b/c"
        // takes "/a/b*".
        if (path.substr(0, prefix.size()) == prefix &&
            (best == nullptr || prefix.size() >= bestLength)) {
            best = &value;
            bestLength = prefix.size();
        }
    }
    // The pointer points into the map, so it stays usable only while the caller holds the lock
    // that guards that map.
    return best;
}

// Bytes of a reply body: in memory or read from an open file.
struct BodySource {
    std::shared_ptr<const std::string> bytes;
    std::shared_ptr<int> fd;  // closes itself
    uint64_t size = 0;

    // The in-memory branch copies without bounds checks, so offset + n must lie within size.
    bool Read(uint64_t offset, char* out, size_t n) const {
        if (bytes) {
            std::memcpy(out, bytes->data() + offset, n);
            return true;
        }
        while (n > 0) {
            // pread reads at an explicit offset without moving the descriptor's position; short
            // reads loop, and end of file or an error returns false, which ends the reply.
            const ssize_t got = pread(*fd, out, n, static_cast<off_t>(offset));
            if (got <= 0) {
                return false;
            }
            out += got;
            offset += static_cast<uint64_t>(got);
            n -= static_cast<size_t>(got);
        }
        return true;
    }

    static BodySource FromString(std::string text) {
        BodySource body;
        body.size = text.size();
        body.bytes = std::make_shared<const std::string>(std::move(text));
        return body;
    }
};

// A single "bytes=a-b", "bytes=a-" or "bytes=-n" range; nullopt for anything
// else (several ranges are served whole, as many servers do).
struct ByteRange {
    uint64_t first = 0;
    std::optional<uint64_t> last;
    std::optional<uint64_t> suffix;
};

// "bytes=0-99" gives first 0 and last 99, "bytes=500-" gives first 500 with no last, "bytes=-200"
// gives suffix 200, and "bytes=9-3" or "bytes=x-" gives nullopt.
std::optional<ByteRange> ParseRange(std::string_view text) {
    constexpr std::string_view kUnit = "bytes=";
    if (text.substr(0, kUnit.size()) != kUnit || text.find(',') != std::string_view::npos) {
        return std::nullopt;
    }
    text.remove_prefix(kUnit.size());
    const size_t dash = text.find('-');
    if (dash == std::string_view::npos) {
        return std::nullopt;
    }
    auto number = [](std::string_view digits) -> std::optional<uint64_t> {
        // At most 19 digits keeps strtoull from overflowing a uint64_t, whose largest value has 20
        // digits.
        if (digits.empty() || digits.size() > 19 ||
            digits.find_first_not_of("0123456789") != std::string_view::npos) {
            return std::nullopt;
        }
        return std::strtoull(std::string(digits).c_str(), nullptr, 10);
    };
    ByteRange range;
    const std::string_view a = text.substr(0, dash), b = text.substr(dash + 1);
    if (a.empty()) {
        range.suffix = number(b);
        return range.suffix ? std::optional(range) : std::nullopt;
    }
    auto first = number(a);
    if (!first) {
        return std::nullopt;
    }
    range.first = *first;
    if (!b.empty()) {
        range.last = number(b);
        if (!range.last || *range.last < range.first) {
            return std::nullopt;
        }
    }
    return range;
}

// The content registered for a path: shared bytes, a host file opened at each request, or a
// handler that builds the whole reply; contentType is used only for the first two.
struct Route {
    enum class Kind { Bytes, File, Handler } kind = Kind::Bytes;
    std::shared_ptr<const std::string> bytes;
    std::string hostPath;
    std::string contentType;
    LoopbackServer::Handler handler;
};

}  // namespace

// Names match case-insensitively and the first match wins; a missing header gives an empty string,
// which HasHeader tells apart from an empty value.
std::string SeenRequest::Header(std::string_view name) const {
    for (const auto& [key, value] : headers) {
        if (EqualsIgnoreCase(key, name)) {
            return value;
        }
    }
    return {};
}

bool SeenRequest::HasHeader(std::string_view name) const {
    return std::any_of(headers.begin(), headers.end(),
                       [&](const auto& h) { return EqualsIgnoreCase(h.first, name); });
}

struct LoopbackServer::Impl {
    httplib::Server server;
    std::thread thread;

    // Guards routes, faults, seen and the two flags below.
    mutable std::mutex mutex;
    mutable std::condition_variable changed;  // a request arrived, or stopping
    // stopping wakes handlers that sleep; stopped makes every later Stop return at once.
    bool stopping = false;
    bool stopped = false;
    std::map<std::string, Route> routes;
    std::map<std::string, std::vector<Fault>> faults;
    std::vector<SeenRequest> seen;

    // Sleeps for `duration`; false when the server stops meanwhile.
    bool Sleep(std::chrono::milliseconds duration) {
        std::unique_lock lock(mutex);
        // wait_for with a predicate returns true as soon as stopping is set, so the negation is
        // true only when the whole duration has passed.
        return !changed.wait_for(lock, duration, [&] { return stopping; });
    }

    bool Stopping() const {
        std::lock_guard lock(mutex);
        return stopping;
    }

    // The query is the part of the target after the first '?', and stays empty without one; the
    // notify comes after unlocking and wakes WaitForCount.
    SeenRequest Record(const httplib::Request& req) {
        SeenRequest r;
        r.method = req.method;
        r.path = req.path;
        r.target = req.target;
        if (const size_t q = req.target.find('?'); q != std::string::npos) {
            r.query = req.target.substr(q + 1);
        }
        r.headers.assign(req.headers.begin(), req.headers.end());
        r.body = req.body;
        {
            std::lock_guard lock(mutex);
            seen.push_back(r);
        }
        changed.notify_all();
        return r;
    }

    // The fault for this request, taken (counted down) under the lock.
    std::optional<Fault> TakeFault(const std::string& path, const std::string& method) {
        std::lock_guard lock(mutex);
        // Faults use the same lookup as routes, so a fault registered on "prefix*" applies to
        // every path under that prefix.
        auto* list = FindRoute(faults, path);
        if (list == nullptr) {
            return std::nullopt;
        }
        // The first fault in list order whose method is empty or equal wins; a positive times
        // counts down and drops the fault at zero, while a negative times never changes, so that
        // fault applies to every later request.
        for (auto it = list->begin(); it != list->end(); ++it) {
            if (!it->method.empty() && it->method != method) {
                continue;
            }
            Fault fault = *it;
            if (it->times > 0 && --it->times == 0) {
                list->erase(it);
            }
            return fault;
        }
        return std::nullopt;
    }

    std::optional<Route> FindContent(const std::string& path) {
        std::lock_guard lock(mutex);
        const Route* route = FindRoute(routes, path);
        // The route is copied out under the lock, so a later ServeBytes or Remove cannot change it
        // in the middle of a reply.
        return route ? std::optional(*route) : std::nullopt;
    }

    void Dispatch(const httplib::Request& req, httplib::Response& res);
    void Emit(const httplib::Request& req, httplib::Response& res, BodySource body, int status,
              const std::string& contentType, bool honourRange, const Fault& fault);
};

void LoopbackServer::Impl::Dispatch(const httplib::Request& req, httplib::Response& res) {
    // Ranges are ours to answer (or to ignore); the library must not apply
    // them a second time.
    const_cast<httplib::Request&>(req).ranges.clear();

    // Every request is recorded before any fault applies, so delayed, failed and redirected
    // requests still count.
    const SeenRequest seenRequest = Record(req);
    const Fault fault = TakeFault(req.path, req.method).value_or(Fault{});
    // A delay cut short by Stop answers 503 instead of the planned reply.
    if (fault.delay.count() > 0 && !Sleep(fault.delay)) {
        res.status = 503;
        return;
    }
    if (fault.status != 0) {
        // A status fault replaces the route: the body names the status, e.g. "fault 500\n", and no
        // range is honoured.
        Emit(req, res, BodySource::FromString("fault " + std::to_string(fault.status) + "\n"),
             fault.status, "text/plain", false, fault);
        return;
    }
    if (!fault.redirectTo.empty()) {
        res.set_redirect(fault.redirectTo, fault.redirectStatus);
        return;
    }

    const std::optional<Route> route = FindContent(req.path);
    if (!route) {
        Emit(req, res, BodySource::FromString("not found\n"), 404, "text/plain", false, fault);
        return;
    }
    // Handlers answer any method and choose their own headers, status and range handling; byte and
    // file routes below accept only GET and HEAD.
    if (route->kind == Route::Kind::Handler) {
        Reply reply = route->handler(seenRequest);
        for (const auto& [name, value] : reply.headers) {
            res.set_header(name, value);
        }
        Emit(req, res, BodySource::FromString(std::move(reply.body)), reply.status,
             reply.contentType, reply.honourRange, fault);
        return;
    }
    if (req.method != "GET" && req.method != "HEAD") {
        res.set_header("Allow", "GET, HEAD");
        Emit(req, res, BodySource::FromString("method not allowed\n"), 405, "text/plain", false,
             fault);
        return;
    }
    BodySource body;
    if (route->kind == Route::Kind::Bytes) {
        body.bytes = route->bytes;
        body.size = route->bytes->size();
    } else {
        // The file is opened at request time, so a missing or unreadable file gives a 404 then,
        // not when ServeFile is called.
        const int fd = open(route->hostPath.c_str(), O_RDONLY | O_CLOEXEC);
        struct stat st {};
        if (fd < 0 || fstat(fd, &st) != 0) {
            if (fd >= 0) {
                close(fd);
            }
            Emit(req, res, BodySource::FromString("not found\n"), 404, "text/plain", false, fault);
            return;
        }
        // The deleter closes the descriptor when the last copy of the body is gone, which keeps
        // the file open while the content provider streams it.
        body.fd = std::shared_ptr<int>(new int(fd), [](int* p) {
            close(*p);
            delete p;
        });
        body.size = static_cast<uint64_t>(st.st_size);
    }
    Emit(req, res, std::move(body), 200, route->contentType, true, fault);
}

void LoopbackServer::Impl::Emit(const httplib::Request& req, httplib::Response& res,
                                BodySource body, int status, const std::string& contentType,
                                bool honourRange, const Fault& fault) {
    uint64_t begin = 0;
    uint64_t length = body.size;
    res.status = status;
    // Ranges apply only to 200 replies of routes that allow them, when no fault turns them off and
    // no false length is declared.
    const bool rangeAllowed =
        honourRange && fault.range == RangeMode::Honour && !fault.declaredLength && status == 200;
    if (rangeAllowed) {
        res.set_header("Accept-Ranges", "bytes");
    }
    if (rangeAllowed && req.has_header("Range")) {
        if (auto range = ParseRange(req.get_header_value("Range"))) {
            uint64_t first = range->first;
            uint64_t last = body.size == 0 ? 0 : body.size - 1;
            // With 1000 bytes, "bytes=-300" gives 700-999, "bytes=990-2000" is clamped to 990-999
            // and sends 10 bytes, and "bytes=1000-" or "bytes=-0" leaves first at 1000 and answers
            // 416.
            if (range->suffix) {
                first = body.size - std::min(*range->suffix, body.size);
            } else if (range->last) {
                last = std::min(*range->last, last);
            }
            // An empty body always lands here, since first is at least 0 and size is 0.
            if (first >= body.size) {
                res.status = 416;
                res.set_header("Content-Range", "bytes */" + std::to_string(body.size));
                res.set_content("", contentType);
                return;
            }
            res.status = 206;
            res.set_header("Content-Range", "bytes " + std::to_string(first) + "-" +
                                                std::to_string(last) + "/" +
                                                std::to_string(body.size));
            begin = first;
            length = last - first + 1;
        }
    }

    // declaredLength lets a fault announce a Content-Length other than the bytes there are; a
    // declared 0, or an empty body, sends no body at all unless omitLength is set.
    const uint64_t declared = fault.declaredLength.value_or(length);
    if (!fault.omitLength && declared == 0) {
        res.set_content("", contentType);
        return;
    }

    // Writes the next piece of the body; false ends the reply by closing the
    // connection. `sent` counts the body bytes written so far.
    auto writeSome = [this, body, begin, length, declared, fault, localPort = req.local_port,
                      remotePort = req.remote_port](uint64_t sent, size_t wanted,
                                                    httplib::DataSink& sink) -> bool {
        // The lambda holds copies of body and fault, so the shared bytes or descriptor live as
        // long as httplib keeps the provider. With stallAfter 100, pieces are cut so that exactly
        // 100 bytes go out; the next call sleeps stallFor, cut short by Stop, and then closes the
        // connection.
        if (fault.stallAfter && sent >= *fault.stallAfter) {
            Sleep(fault.stallFor);
            return false;
        }
        // resetAfter cuts pieces the same way, then calls platform::ResetTcpConnection with the
        // connection's two ports before ending the reply.
        if (fault.resetAfter && sent >= *fault.resetAfter) {
            platform::ResetTcpConnection(localPort, remotePort);
            return false;
        }
        if (sent >= length) {
            return false;  // the declared length promised more than there is
        }
        // Trickling sleeps trickleInterval before every piece but the first and caps each piece at
        // trickleBytes; Stop ends the reply during the sleep.
        if (fault.trickleBytes > 0 && sent > 0 && !Sleep(fault.trickleInterval)) {
            return false;
        }
        uint64_t n = std::min<uint64_t>({wanted, kChunk, length - sent});
        if (fault.stallAfter) {
            n = std::min(n, *fault.stallAfter - sent);
        }
        if (fault.resetAfter) {
            n = std::min(n, *fault.resetAfter - sent);
        }
        if (fault.trickleBytes > 0) {
            n = std::min<uint64_t>(n, fault.trickleBytes);
        }
        // With 60 bytes and a declared length of 40, the piece that would reach byte 40 widens to
        // the remaining 60 - sent, so all 60 bytes go out; with a declared 100 instead, the call
        // at sent 60 returns false and the client gets 40 bytes fewer than promised.
        if (declared < length && sent + n >= declared) {
            n = length - sent;  // the excess beyond the declared length goes out too
        }
        std::string buffer;
        while (n > 0) {
            const size_t piece = static_cast<size_t>(std::min<uint64_t>(n, kChunk));
            buffer.resize(piece);
            // Reads and writes at most kChunk at a time; a failed read or a failed sink write ends
            // the reply.
            if (!body.Read(begin + sent, buffer.data(), piece) ||
                !sink.write(buffer.data(), piece)) {
                return false;
            }
            sent += piece;
            n -= piece;
        }
        return true;
    };

    // Here the provider is given no size, so each call asks writeSome for up to kChunk bytes.
    if (fault.omitLength) {
        res.set_content_provider(contentType,
                                 [writeSome, length](size_t offset, httplib::DataSink& sink) {
                                     if (offset >= length) {
                                         return false;  // closing the connection marks the end
                                     }
                                     return writeSome(offset, kChunk, sink);
                                 });
    } else {
        // Otherwise httplib is given declared as the body size, which a fault may set apart from
        // length.
        res.set_content_provider(
            static_cast<size_t>(declared), contentType,
            [writeSome](size_t offset, size_t wanted, httplib::DataSink& sink) {
                return writeSome(offset, wanted, sink);
            });
    }
}

LoopbackServer::LoopbackServer() : LoopbackServer(Options{}) {}

LoopbackServer::LoopbackServer(Options options) : m_impl(std::make_unique<Impl>()) {
    auto& server = m_impl->server;
    // A workers value of 0 or less still gives one worker thread.
    const size_t workers = static_cast<size_t>(std::max(1, options.workers));
    server.new_task_queue = [workers] { return new httplib::ThreadPool(workers); };
    server.set_tcp_nodelay(true);
    // Without keep-alive, each connection carries a single request.
    if (!options.keepAlive) {
        server.set_keep_alive_max_count(1);
    }
    // The lambda holds a raw Impl pointer; the server lives inside Impl, so Impl exists as long as
    // the server that calls it.
    auto dispatch = [impl = m_impl.get()](const httplib::Request& req, httplib::Response& res) {
        impl->Dispatch(req, res);
    };
    // ".*" sends every path of these methods to Dispatch, so all routing happens there.
    server.Get(".*", dispatch);
    server.Post(".*", dispatch);
    server.Put(".*", dispatch);
    server.Patch(".*", dispatch);
    server.Delete(".*", dispatch);
    server.Options(".*", dispatch);

    // The system picks a free port, bound on the loopback address only.
    m_port = server.bind_to_any_port("127.0.0.1");
    if (m_port <= 0) {
        throw std::runtime_error("LoopbackServer: cannot listen on 127.0.0.1");
    }
    m_impl->thread = std::thread([&server] { server.listen_after_bind(); });
    // stop() only works once the accept loop runs.
    while (!server.is_running()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

LoopbackServer::~LoopbackServer() {
    Stop();
}

void LoopbackServer::Stop() {
    {
        // Only the first call goes on; later calls, including the destructor's, return here.
        std::lock_guard lock(m_impl->mutex);
        if (m_impl->stopped) {
            return;
        }
        m_impl->stopping = true;
        m_impl->stopped = true;
    }
    // Waking sleepers before server.stop lets handlers in a delay, trickle or stall return at once
    // instead of running out their timers.
    m_impl->changed.notify_all();
    m_impl->server.stop();
    if (m_impl->thread.joinable()) {
        m_impl->thread.join();
    }
}

std::string LoopbackServer::HostPort() const {
    return "127.0.0.1:" + std::to_string(m_port);
}

std::string LoopbackServer::Url(std::string_view path) const {
    return "http://" + HostPort() + std::string(path);
}

void LoopbackServer::ServeBytes(const std::string& path, std::string bytes,
                                std::string contentType) {
    Route route;
    route.kind = Route::Kind::Bytes;
    route.bytes = std::make_shared<const std::string>(std::move(bytes));
    route.contentType = std::move(contentType);
    std::lock_guard lock(m_impl->mutex);
    m_impl->routes[path] = std::move(route);
}

void LoopbackServer::ServeFile(const std::string& path, const std::string& hostPath,
                               std::string contentType) {
    Route route;
    route.kind = Route::Kind::File;
    route.hostPath = hostPath;
    route.contentType = std::move(contentType);
    std::lock_guard lock(m_impl->mutex);
    m_impl->routes[path] = std::move(route);
}

void LoopbackServer::Handle(const std::string& path, Handler handler) {
    Route route;
    route.kind = Route::Kind::Handler;
    route.handler = std::move(handler);
    std::lock_guard lock(m_impl->mutex);
    m_impl->routes[path] = std::move(route);
}

void LoopbackServer::Remove(const std::string& path) {
    std::lock_guard lock(m_impl->mutex);
    m_impl->routes.erase(path);
}

void LoopbackServer::AddFault(const std::string& path, Fault fault) {
    // times 0 adds no fault, while a negative times adds one that never runs out.
    if (fault.times == 0) {
        return;
    }
    std::lock_guard lock(m_impl->mutex);
    m_impl->faults[path].push_back(std::move(fault));
}

void LoopbackServer::ClearFaults(const std::string& path) {
    std::lock_guard lock(m_impl->mutex);
    // Erases only the exact key, so faults registered under other keys, including prefix keys that
    // match this path, stay.
    m_impl->faults.erase(path);
}

std::vector<SeenRequest> LoopbackServer::Requests() const {
    std::lock_guard lock(m_impl->mutex);
    return m_impl->seen;
}

// Matches the path exactly, without prefixes or query, so "/a" does not count a request for
// "/a/b".
std::vector<SeenRequest> LoopbackServer::Requests(std::string_view path) const {
    std::lock_guard lock(m_impl->mutex);
    std::vector<SeenRequest> out;
    for (const auto& r : m_impl->seen) {
        if (r.path == path) {
            out.push_back(r);
        }
    }
    return out;
}

size_t LoopbackServer::Count(std::string_view path, std::string_view method) const {
    std::lock_guard lock(m_impl->mutex);
    return static_cast<size_t>(
        std::count_if(m_impl->seen.begin(), m_impl->seen.end(), [&](const SeenRequest& r) {
            // An empty method counts requests of every method.
            return r.path == path && (method.empty() || r.method == method);
        }));
}

bool LoopbackServer::WaitForCount(std::string_view path, size_t n,
                                  std::chrono::milliseconds timeout,
                                  std::string_view method) const {
    std::unique_lock lock(m_impl->mutex);
    // The predicate is checked again after each recorded request; false means the timeout passed
    // first.
    return m_impl->changed.wait_for(lock, timeout, [&] {
        const auto count =
            std::count_if(m_impl->seen.begin(), m_impl->seen.end(), [&](const SeenRequest& r) {
                return r.path == path && (method.empty() || r.method == method);
            });
        return static_cast<size_t>(count) >= n;
    });
}

// Clears only the request log; routes and faults stay.
void LoopbackServer::ClearRequests() {
    std::lock_guard lock(m_impl->mutex);
    m_impl->seen.clear();
}

}  // namespace zeph::test
