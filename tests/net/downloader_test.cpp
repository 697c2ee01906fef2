/*
 * Exercises HTTP downloads built on libcurl against a loopback server that injects faults per path
 * and method. DownloadUrlToFile makes one HEAD for the length and one GET. On failure it removes
 * the target and hands back the HTTP status or the curl code. KCurlDownloader probes the length
 * first and stops without one. It then repeats attempts that resume with a Range header from the
 * bytes already on disk, pausing through the injectable DownloadLimits::pause except after a
 * time-out, and logs each step. FindContentLength and GetDownloadFileLength form that probe.
 */
#include "net/downloader.h"

#include <gtest/gtest.h>

#include <fstream>

#include "net/curl_easy.h"
#include "tests/net/net_test_util.h"
#include "tests/support/log_capture.h"
#include "tests/support/loopback_server.h"

namespace zeph::net {
namespace {

using namespace std::chrono_literals;
using test::Fault;
using test::LoopbackServer;
using test::PatternBytes;
using test::RecordingCallback;
using test::ScopedProfile;

// Large enough that faults placed at 100000 bytes or at kSize / 2 strike mid-transfer.
constexpr size_t kSize = 300000;

std::u16string Url(const LoopbackServer& server, std::string_view path) {
    return U16(server.Url(path));
}

// The package at /pkg.exe of a loopback server, and a profile of the
// test's own to download it into (at pkg.exe unless a test names a path).
struct ServedPackage {
    ServedPackage() { server.ServeBytes("/pkg.exe", content); }

    std::u16string PackageUrl() const { return Url(server, "/pkg.exe"); }
    // Target is the Windows-style path handed to the code under test; Downloaded reads the same
    // file through its host path.
    std::u16string Target() const { return profile.Win("pkg.exe"); }
    std::string Downloaded() const { return test::ReadFile(profile.Host("pkg.exe")); }
    // Takes the downloader by value so a test can pass a temporary built with its own limits.
    DownloadCode DownloadWith(KCurlDownloader downloader, int& result,
                              IDownloadCallback* callback = nullptr) const {
        return downloader.Download(PackageUrl(), Target(), result, callback);
    }

    const std::string content = PatternBytes(kSize);
    ScopedProfile profile;
    LoopbackServer server;
};

// ---- DownloadUrlToFile ------------------------------------------------------

TEST(DownloadUrlToFile, WritesTheFileAndReportsProgressWithTheProbedLength) {
    // Besides the file, this pins the request pattern: exactly one HEAD and one GET. Every
    // progress call carries the HEAD's length with reserved 0, the last fraction is 1.0, aux is 0
    // on success, and the target's missing folders are created on the way.
    ServedPackage p;
    RecordingCallback callback;
    int aux = -1;
    // The folders of the path do not exist yet.
    EXPECT_EQ(DownloadUrlToFile(p.PackageUrl(), p.profile.Win("a\\b\\pkg.exe"), aux, &callback, 0),
              DownloadCode::Ok);
    EXPECT_EQ(aux, 0);
    EXPECT_EQ(test::ReadFile(p.profile.Host("a/b/pkg.exe")), p.content);
    ASSERT_FALSE(callback.calls.empty());
    for (const auto& call : callback.calls) {
        EXPECT_EQ(call.totalLength, static_cast<int32_t>(kSize));
        EXPECT_EQ(call.reserved, 0);
    }
    EXPECT_DOUBLE_EQ(callback.calls.back().fraction, 1.0);
    EXPECT_EQ(p.server.Count("/pkg.exe", "HEAD"), 1u);
    EXPECT_EQ(p.server.Count("/pkg.exe", "GET"), 1u);
    const auto get = p.server.Requests("/pkg.exe").back();
    EXPECT_EQ(get.Header("User-Agent"), "Mozilla/4.0");
    EXPECT_EQ(get.Header("Content-Type"), "application/octet-stream");
}

TEST(DownloadUrlToFile, HeadWithoutLengthStillDownloadsWithLengthZero) {
    // DownloadUrlToFile goes on without a length and reports 0 as the total, whereas
    // KCurlDownloader stops at this point.
    ServedPackage p;
    p.server.AddFault("/pkg.exe", {.method = "HEAD", .omitLength = true});
    RecordingCallback callback;
    int aux = -1;
    EXPECT_EQ(DownloadUrlToFile(p.PackageUrl(), p.Target(), aux, &callback, 0), DownloadCode::Ok);
    EXPECT_EQ(p.Downloaded(), p.content);
    ASSERT_FALSE(callback.calls.empty());
    for (const auto& call : callback.calls) {
        EXPECT_EQ(call.totalLength, 0);
    }
}

TEST(DownloadUrlToFile, ReplacesAnEarlierFileAndFollowsRedirects) {
    ScopedProfile profile;
    LoopbackServer server;
    server.AddFault("/old", {.redirectTo = "/new"});
    server.ServeBytes("/new", "new content");
    // The earlier file is 100000 bytes and the new content 11, so any leftover tail would show:
    // the target is replaced, not overwritten in place.
    std::ofstream(profile.Host("f.bin")) << std::string(100000, 'o');
    int aux = -1;
    EXPECT_EQ(DownloadUrlToFile(Url(server, "/old"), profile.Win("f.bin"), aux, nullptr, 0),
              DownloadCode::Ok);
    EXPECT_EQ(test::ReadFile(profile.Host("f.bin")), "new content");
}

TEST(DownloadUrlToFile, AFailureLeavesNoFileAndHandsBackItsCause) {
    // Every failure returns RequestFailed. aux takes the HTTP status for error replies and the
    // curl code otherwise, and the target, including an earlier file there, is gone afterwards.
    // Only the stall case gets a 1-second limit, which turns the stall into
    // CURLE_OPERATION_TIMEDOUT; a declared length above the bytes sent gives CURLE_PARTIAL_FILE.
    const struct {
        const char* name;
        Fault fault;
        int timeoutSeconds;
        int aux;
    } cases[] = {
        {"404 reply", {.method = "GET", .status = 404}, 0, 404},
        {"server error", {.method = "GET", .status = 503}, 0, 503},
        {"stall past the time limit",
         {.method = "GET", .stallAfter = kSize / 2},
         1,
         CURLE_OPERATION_TIMEDOUT},
        {"connection reset", {.method = "GET", .resetAfter = kSize / 2}, 0, CURLE_RECV_ERROR},
        {"length claims more",
         {.method = "GET", .declaredLength = kSize + 100},
         0,
         CURLE_PARTIAL_FILE},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ServedPackage p;
        p.server.AddFault("/pkg.exe", c.fault);
        // An earlier file at the path goes too.
        std::ofstream(p.profile.Host("pkg.exe")) << "earlier";
        int aux = -1;
        EXPECT_EQ(DownloadUrlToFile(p.PackageUrl(), p.Target(), aux, nullptr, c.timeoutSeconds),
                  DownloadCode::RequestFailed);
        EXPECT_EQ(aux, c.aux);
        EXPECT_FALSE(std::filesystem::exists(p.profile.Host("pkg.exe")));
    }
}

// The package on a slow link, so that a transfer is surely under way when
// the progress callback finds its cancel flag, which is already set.
struct CancelledSlowDownload : ServedPackage {
    // 10000 bytes every 20 ms stretch the 300000 bytes over about 600 ms.
    CancelledSlowDownload() {
        server.AddFault("/pkg.exe",
                        {.method = "GET", .trickleBytes = 10000, .trickleInterval = 20ms});
    }

    test::RecordingPoster poster;
    // Set from the start, so the very first progress call already sees it.
    std::atomic<int32_t> cancel{1};
    KDowloadCallback callback{poster, 7, 1127, &cancel, KDowloadCallback::Suite::NotInstalled};
};

TEST(DownloadUrlToFile, TheCancelFlagAbortsTheTransfer) {
    CancelledSlowDownload d;
    int aux = -1;
    // The callback's failure aborts libcurl with CURLE_ABORTED_BY_CALLBACK, the partial file is
    // removed, and nothing is posted to the window.
    EXPECT_EQ(DownloadUrlToFile(d.PackageUrl(), d.Target(), aux, &d.callback, 0),
              DownloadCode::RequestFailed);
    EXPECT_EQ(aux, CURLE_ABORTED_BY_CALLBACK);
    EXPECT_FALSE(std::filesystem::exists(d.profile.Host("pkg.exe")));
    EXPECT_TRUE(d.poster.posted.empty());
}

TEST(DownloadUrlToFile, ArgumentsAndUnwritablePaths) {
    ScopedProfile profile;
    LoopbackServer server;
    server.ServeBytes("/f", "x");
    int aux = -1;
    // An empty URL or an empty path returns EmptyArgument at once.
    EXPECT_EQ(DownloadUrlToFile(u"", profile.Win("f"), aux, nullptr, 0),
              DownloadCode::EmptyArgument);
    EXPECT_EQ(DownloadUrlToFile(Url(server, "/f"), u"", aux, nullptr, 0),
              DownloadCode::EmptyArgument);
    // A file stands where a folder of the path should be.
    std::ofstream(profile.Host("plain")) << "file";
    // A target under a plain file cannot be created, which shows as CURLE_WRITE_ERROR. The zero
    // GET count shows the file is opened before the request goes out.
    EXPECT_EQ(DownloadUrlToFile(Url(server, "/f"), profile.Win("plain\\f"), aux, nullptr, 0),
              DownloadCode::RequestFailed);
    EXPECT_EQ(aux, CURLE_WRITE_ERROR);
    EXPECT_EQ(server.Count("/f", "GET"), 0u) << "nothing to receive into, nothing asked for";
}

// ---- header probe -------------------------------------------------------------

TEST(FindContentLength, ReadsTheFirstContentLengthLine) {
    // The name is matched whole and without regard to case, and blanks and tabs around the value
    // are trimmed. A present but blank value gives an empty string rather than nullopt, the first
    // of two headers wins, and lines must end in CR LF.
    const struct {
        std::string_view text;
        std::optional<std::string> value;
    } cases[] = {
        {"HTTP/1.1 200 OK\r\nContent-Length: 42\r\n\r\n", "42"},
        {"HTTP/1.1 200 OK\r\ncontent-length:7\r\n", "7"},
        {"HTTP/1.1 200 OK\r\nCONTENT-LENGTH: \t 9 \t\r\n", "9"},
        {"HTTP/1.1 200 OK\r\nContent-Length:   \r\n", ""},
        {"HTTP/1.1 200 OK\r\nContent-Length: 1\r\nContent-Length: 2\r\n", "1"},
        {"HTTP/1.1 200 OK\r\nX-Content-Length: 5\r\nContent-Length-Extra: 6\r\n", std::nullopt},
        {"HTTP/1.1 200 OK\r\nContent-Type: a:b\r\n", std::nullopt},
        {"HTTP/1.1 200 OK\nContent-Length: 5\n", std::nullopt},  // lines end in CR LF only
        {"", std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(FindContentLength(c.text), c.value) << c.text;
    }
}

TEST(GetDownloadFileLength, ProbesWithHead) {
    ScopedProfile profile;
    LoopbackServer server;
    server.ServeBytes("/f", PatternBytes(1234));
    server.ServeBytes("/nolength", "abc");
    server.AddFault("/nolength", {.method = "HEAD", .omitLength = true});
    // The probe stores its result in task.totalLength and leaves 0 when it fails. Port 1 is
    // refused, giving ProbeFailed, and an empty path or a task without a curl handle gives
    // InvalidTask. No case sends a GET.
    const struct {
        std::u16string url;
        std::u16string path;
        bool handle;
        DownloadCode code;
        int32_t length;
    } cases[] = {
        {Url(server, "/f"), u"C:\\f", true, DownloadCode::Ok, 1234},
        {Url(server, "/nolength"), u"C:\\f", true, DownloadCode::NoContentLength, 0},
        {U16("http://127.0.0.1:1/f"), u"C:\\f", true, DownloadCode::ProbeFailed, 0},
        {Url(server, "/f"), u"", true, DownloadCode::InvalidTask, 0},
        {Url(server, "/f"), u"C:\\f", false, DownloadCode::InvalidTask, 0},
    };
    for (const auto& c : cases) {
        DownloadTask task;
        task.url = c.url;
        task.path = c.path;
        if (c.handle) {
            // task.curl takes ownership of the new easy handle.
            task.curl.reset(NewEasyHandle());
        }
        EXPECT_EQ(GetDownloadFileLength(task), c.code) << U8(c.url);
        EXPECT_EQ(task.totalLength, c.length) << U8(c.url);
    }
    EXPECT_EQ(server.Count("/f", "GET"), 0u);
}

// ---- KCurlDownloader ----------------------------------------------------------

// Pauses between attempts, recorded instead of waited.
std::vector<uint32_t> g_pauses;
// Pauses are recorded, not slept, so tests can count them and still run fast.
void RecordPause(uint32_t ms) {
    g_pauses.push_back(ms);
}

DownloadLimits QuickLimits(int attempts = 605) {
    // Clearing here makes each test count only its own pauses. The 1-second attempt limit makes a
    // stalled GET time out quickly, and 605 attempts leave room for every retry the tests provoke.
    g_pauses.clear();
    DownloadLimits limits;
    limits.attempts = attempts;
    limits.attemptSeconds = 1;
    limits.pause = &RecordPause;
    return limits;
}

TEST(KCurlDownloader, DownloadsAndLogsItsSteps) {
    ServedPackage p;
    test::LogCapture log;
    RecordingCallback callback;
    int result = -1;
    EXPECT_EQ(
        KCurlDownloader().Download(p.PackageUrl(), p.profile.Win("d\\pkg.exe"), result, &callback),
        DownloadCode::Ok);
    // result ends as the HTTP status of the last attempt.
    EXPECT_EQ(result, 200);
    EXPECT_EQ(test::ReadFile(p.profile.Host("d/pkg.exe")), p.content);
    // The log lines are compared exactly, so rewording them breaks this test.
    EXPECT_EQ(
        log.Lines(),
        (std::vector<std::string>{
            "DownloadControl -- Start",
            "ExecuteDownload ResponseCode = 200",
            "DownloadControl -- ExE CurlCode = 0, Count = 1, CurrentSize = 300000, ResCode = 200",
            "DownloadControl -- End HRESULT = 0, Count = 1",
        }));
    ASSERT_FALSE(callback.calls.empty());
    EXPECT_EQ(callback.calls.back().totalLength, static_cast<int32_t>(kSize));
    EXPECT_DOUBLE_EQ(callback.calls.back().fraction, 1.0);
}

// Behind a redirecting host the probe and every attempt reach the file; the
// redirect's own short page is neither its length nor its content.
TEST(KCurlDownloader, FollowsRedirectsWithinABound) {
    ScopedProfile profile;
    LoopbackServer server;
    const std::string content = PatternBytes(kSize);
    server.ServeBytes("/cdn/pkg.exe", content);
    server.AddFault("/pkg.exe", {.redirectTo = "/cdn/pkg.exe"});
    // The first GET stalls after 100000 bytes, so a second attempt resumes through the redirect,
    // and its 206 becomes the result.
    server.AddFault("/cdn/pkg.exe", {.times = 1, .method = "GET", .stallAfter = 100000});
    int result = -1;
    EXPECT_EQ(KCurlDownloader(QuickLimits(3))
                  .Download(Url(server, "/pkg.exe"), profile.Win("pkg.exe"), result, nullptr),
              DownloadCode::Ok);
    EXPECT_EQ(result, 206);
    EXPECT_EQ(test::ReadFile(profile.Host("pkg.exe")), content);

    // A redirect loop ends at the bound instead of going round for ever.
    server.AddFault("/loop", {.redirectTo = "/loop"});
    server.ServeBytes("/loop", content);
    EXPECT_NE(KCurlDownloader(QuickLimits(1))
                  .Download(Url(server, "/loop"), profile.Win("loop.exe"), result, nullptr),
              DownloadCode::Ok);
    // With one attempt, the bound allows eleven requests for each of the two request chains, the
    // probe and the single GET.
    EXPECT_LE(server.Count("/loop"), 2u * 11u);
}

TEST(KCurlDownloader, HeadWithoutLengthFailsBeforeAnyGet) {
    ServedPackage p;
    p.server.AddFault("/pkg.exe", {.method = "HEAD", .omitLength = true});
    test::LogCapture log;
    int result = -1;
    // A HEAD without a length ends the download with NoContentLength: no GET is sent and no file
    // is made.
    EXPECT_EQ(p.DownloadWith(KCurlDownloader(), result), DownloadCode::NoContentLength);
    EXPECT_EQ(p.server.Count("/pkg.exe", "GET"), 0u);
    EXPECT_TRUE(log.Contains("DownloadControl GetDownloadFileLength Failure"));
    EXPECT_FALSE(std::filesystem::exists(p.profile.Host("pkg.exe")));
}

TEST(KCurlDownloader, ResumesAfterATimeOutAtOnce) {
    ServedPackage p;
    // The first GET stalls after 100000 bytes and the 1-second limit ends it with curl code 28.
    // That is retried without a pause; the next GET asks for bytes=100000-, completes the file
    // with a 206 reply, and the log shows Count = 2.
    p.server.AddFault("/pkg.exe", {.times = 1, .method = "GET", .stallAfter = 100000});
    test::LogCapture log;
    RecordingCallback callback;
    int result = -1;
    EXPECT_EQ(p.DownloadWith(KCurlDownloader(QuickLimits()), result, &callback), DownloadCode::Ok);
    EXPECT_EQ(p.Downloaded(), p.content);
    EXPECT_TRUE(g_pauses.empty()) << "a time-out is retried at once";
    const auto gets = p.server.Requests("/pkg.exe");
    ASSERT_EQ(gets.size(), 3u);  // HEAD, the stalled GET, the resumed GET
    EXPECT_FALSE(gets[1].HasHeader("Range"));
    EXPECT_EQ(gets[2].Header("Range"), "bytes=100000-");
    EXPECT_TRUE(log.Contains(
        "DownloadControl -- ExE CurlCode = 28, Count = 1, CurrentSize = 100000, ResCode = 200"));
    EXPECT_TRUE(log.Contains(
        "DownloadControl -- ExE CurlCode = 0, Count = 2, CurrentSize = 300000, ResCode = 206"));
    EXPECT_TRUE(log.Contains("DownloadControl -- End HRESULT = 0, Count = 2"));
    // Each attempt is a request of its own: the fraction starts again.
    double previous = 0;
    bool restarted = false;
    for (const auto& call : callback.calls) {
        restarted = restarted || call.fraction < previous;
        previous = call.fraction;
    }
    EXPECT_TRUE(restarted);
}

TEST(KCurlDownloader, OtherFailuresWaitBeforeTheNextAttempt) {
    ServedPackage p;
    // A reset after 100000 bytes and then a 503 reply each cost one 500 ms pause, and the third
    // GET succeeds.
    p.server.AddFault("/pkg.exe", {.times = 1, .method = "GET", .resetAfter = 100000});
    p.server.AddFault("/pkg.exe", {.times = 1, .method = "GET", .status = 503});
    int result = -1;
    EXPECT_EQ(p.DownloadWith(KCurlDownloader(QuickLimits()), result), DownloadCode::Ok);
    EXPECT_EQ(g_pauses, (std::vector<uint32_t>{500, 500}));
    // The 503 page between the attempts is not written into the file.
    EXPECT_EQ(p.Downloaded(), p.content);
}

TEST(KCurlDownloader, AServerThatIgnoresRangesCountsAsSuccess) {
    ServedPackage p;
    // When the server ignores Range and answers 200 with the whole body, the downloader starts the
    // file over instead of appending, and result is that 200.
    p.server.AddFault(
        "/pkg.exe",
        {.times = 1, .method = "GET", .range = test::RangeMode::Ignore, .stallAfter = 100000});
    p.server.AddFault("/pkg.exe", {.method = "GET", .range = test::RangeMode::Ignore});
    int result = -1;
    EXPECT_EQ(p.DownloadWith(KCurlDownloader(QuickLimits()), result), DownloadCode::Ok);
    EXPECT_EQ(result, 200);
    // The resumed request got the whole file again; it starts over.
    EXPECT_EQ(p.Downloaded(), p.content);
}

TEST(KCurlDownloader, AFileWholeBeforeTheFailureIsDone) {
    ServedPackage p;
    // Every byte arrives, then the connection closes short of the length claimed.
    p.server.AddFault("/pkg.exe", {.times = 1, .method = "GET", .declaredLength = kSize + 1});
    int result = -1;
    // All kSize bytes were on disk when the short close came, matching the probed length, so the
    // attempt counts as complete despite the error.
    EXPECT_EQ(p.DownloadWith(KCurlDownloader(QuickLimits()), result), DownloadCode::Ok);
    EXPECT_EQ(p.Downloaded(), p.content);
}

TEST(KCurlDownloader, GivesUpAfterTheLastAttemptAndKeepsWhatItHas) {
    ServedPackage p;
    // Every GET answers 500: three attempts with two pauses, then AttemptsExhausted with the last
    // status in result. The log's Count reads one past the attempts, and the partial file stays on
    // disk, unlike with DownloadUrlToFile.
    p.server.AddFault("/pkg.exe", {.method = "GET", .status = 500});
    test::LogCapture log;
    int result = -1;
    EXPECT_EQ(p.DownloadWith(KCurlDownloader(QuickLimits(3)), result),
              DownloadCode::AttemptsExhausted);
    EXPECT_EQ(result, 500);
    EXPECT_EQ(p.server.Count("/pkg.exe", "GET"), 3u);
    EXPECT_EQ(g_pauses.size(), 2u) << "no pause after the last attempt";
    EXPECT_TRUE(log.Contains("DownloadControl -- End HRESULT = 259, Count = 4"));
    EXPECT_TRUE(std::filesystem::exists(p.profile.Host("pkg.exe")));
}

TEST(KCurlDownloader, TheCancelFlagStopsTheAttempts) {
    CancelledSlowDownload d;
    test::LogCapture log;
    int result = -1;
    // The abort from the cancel flag ends the loop after the first attempt, with no pause, and
    // leaves CURLE_ABORTED_BY_CALLBACK in result.
    EXPECT_EQ(d.DownloadWith(KCurlDownloader(QuickLimits()), result, &d.callback),
              DownloadCode::AttemptsExhausted);
    EXPECT_EQ(result, CURLE_ABORTED_BY_CALLBACK);
    // One attempt, aborted at its first progress call, and no second one.
    EXPECT_TRUE(log.Contains("DownloadControl -- End HRESULT = 259, Count = 1"));
    EXPECT_LE(d.server.Count("/pkg.exe", "GET"), 1u);
    EXPECT_TRUE(g_pauses.empty());
}

TEST(KCurlDownloader, SetUpFailures) {
    ScopedProfile profile;
    LoopbackServer server;
    server.ServeBytes("/f", "x");
    std::ofstream(profile.Host("plain")) << "file";
    // Each set-up failure returns before the first attempt and logs its own line: an empty URL or
    // path, a refused probe on port 1, and a target that cannot be created under a plain file.
    const struct {
        std::u16string url;
        std::u16string path;
        DownloadCode code;
        const char* line;
    } cases[] = {
        {u"", profile.Win("f"), DownloadCode::InvalidTask, "DownloadControl curlExecuter Invalid"},
        {Url(server, "/f"), u"", DownloadCode::InvalidTask, "DownloadControl curlExecuter Invalid"},
        {U16("http://127.0.0.1:1/f"), profile.Win("f"), DownloadCode::ProbeFailed,
         "DownloadControl GetDownloadFileLength Failure"},
        {Url(server, "/f"), profile.Win("plain\\f"), DownloadCode::CreateFileFailed,
         "DownloadControl CreateFile Failure"},
    };
    for (const auto& c : cases) {
        test::LogCapture log;
        int result = -1;
        EXPECT_EQ(KCurlDownloader().Download(c.url, c.path, result, nullptr), c.code) << c.line;
        EXPECT_TRUE(log.Contains(c.line)) << c.line;
        EXPECT_EQ(result, -1) << "untouched before the attempts";
    }
}

}  // namespace
}  // namespace zeph::net
