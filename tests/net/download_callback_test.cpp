/*
 * Unit tests of the download progress callback, driven by a fake clock passed to its constructor
 * and by a poster that records messages instead of sending them. A post needs more than 80 ms
 * since the last one and a grown fraction. It carries the fraction times a scale of 20 or 100,
 * plus a bytes-per-millisecond speed. A set cancel flag makes the call fail. The fixture resets
 * global settings and flags around each test, since they choose the scale and can switch posting
 * off.
 */
#include <gtest/gtest.h>

#include "base/install_settings.h"
#include "net/downloader.h"
#include "tests/net/net_test_util.h"

namespace zeph::net {
namespace {

using Message = test::RecordingPoster::Message;
using Suite = KDowloadCallback::Suite;

// The callback reads time only through the function given to it, so tests move this value to
// control the throttle exactly.
uint32_t g_now = 0;
uint32_t FakeTicks() {
    return g_now;
}

constexpr WindowHandle kWindow = 0x1234;
constexpr uint32_t kProgress = 1127;

// Each test starts from the start-up defaults.
class DownloadCallback : public ::testing::Test {
  protected:
    void SetUp() override {
        Settings() = InstallSettings{};
        Flags() = ProcessFlags{};
        // Starting at 1000 puts the first call more than 80 ms past the callback's starting tick.
        g_now = 1000;
    }
    void TearDown() override {
        Settings() = InstallSettings{};
        Flags() = ProcessFlags{};
    }

    test::RecordingPoster poster;
};

TEST_F(DownloadCallback, PostsAtMostEvery80MsAndOnlyWhenTheFractionGrew) {
    // Each post carries fraction × 100 as wParam; lParam is the bytes moved since the last post
    // divided by the milliseconds since it.
    KDowloadCallback callback(poster, kWindow, kProgress, nullptr, Suite::Installed, FakeTicks);
    const struct {
        uint32_t now;
        double fraction;
    } calls[] = {
        {1000, 0.10},  // first call: more than 80 ms since tick 0
        {1050, 0.20},  // too soon
        {1080, 0.30},  // exactly 80 ms: still too soon
        {1081, 0.30},  // 81 ms
        {1200, 0.30},  // fraction did not grow
        {1300, 0.50},
    };
    for (const auto& c : calls) {
        g_now = c.now;
        EXPECT_EQ(callback.OnProgress(1000000, c.fraction, 0), 0);
    }
    // Speed: bytes per millisecond since the last post.
    EXPECT_EQ(poster.posted, (std::vector<Message>{
                                 {kWindow, kProgress, 10, 100},   // 0.1 * 1e6 / 1000
                                 {kWindow, kProgress, 30, 2469},  // 0.2 * 1e6 / 81
                                 {kWindow, kProgress, 50, 913},   // 0.2 * 1e6 / 219
                             }));
}

// Scale is 100 when the suite is installed, when source is 2, or when scene is 1 with source 1 or
// 3; every other row of the table gives 20.
TEST_F(DownloadCallback, ScaleDependsOnWhoElseFillsTheBar) {
    const struct {
        Suite suite;
        int source;
        int scene;
        int scale;
    } cases[] = {
        {Suite::NotInstalled, 0, 0, 20},  {Suite::Installed, 0, 0, 100},
        {Suite::NotInstalled, 2, 0, 100}, {Suite::NotInstalled, 1, 1, 100},
        {Suite::NotInstalled, 3, 1, 100}, {Suite::NotInstalled, 1, 0, 20},
        {Suite::NotInstalled, 3, 2, 20},  {Suite::NotInstalled, 0, 1, 20},
    };
    for (const auto& c : cases) {
        Settings().source = c.source;
        Settings().scene = c.scene;
        KDowloadCallback callback(poster, kWindow, kProgress, nullptr, c.suite, FakeTicks);
        EXPECT_EQ(callback.Scale(), c.scale)
            << static_cast<int>(c.suite) << " " << c.source << " " << c.scene;
    }
}

// One callback serves every file of the run: each file moves the bar from
// its start again.
TEST_F(DownloadCallback, EveryFilePostsItsOwnProgress) {
    // Fraction 0.0 at tick 1200 is not posted, but the later 0.25 is, so a drop in fraction starts
    // a new file rather than blocking posts for good.
    KDowloadCallback callback(poster, kWindow, kProgress, nullptr, Suite::Installed, FakeTicks);
    const struct {
        uint32_t now;
        double fraction;
    } calls[] = {
        {1000, 0.5}, {1100, 1.0},                // the first file
        {1200, 0.0}, {1300, 0.25}, {1400, 0.5},  // the second one
    };
    for (const auto& c : calls) {
        g_now = c.now;
        callback.OnProgress(1000, c.fraction, 0);
    }
    std::vector<uintptr_t> parts;
    for (const auto& message : poster.posted) {
        parts.push_back(message.wParam);
    }
    EXPECT_EQ(parts, (std::vector<uintptr_t>{50, 100, 25, 50}));
}

TEST_F(DownloadCallback, AlmostDoneAtScale20FillsTheDownloadPart) {
    KDowloadCallback callback(poster, kWindow, kProgress, nullptr, Suite::NotInstalled, FakeTicks);
    // 0.99995 × 20 truncates to 19, so a second post brings the bar to 20; the speed 0.99995 ×
    // 2000000 / 1000 truncates to 1999.
    EXPECT_EQ(callback.OnProgress(2000000, 0.99995, 0), 0);
    EXPECT_EQ(poster.posted, (std::vector<Message>{
                                 {kWindow, kProgress, 19, 1999},  // 0.99995 * 20, truncated
                                 {kWindow, kProgress, 20, 1999},
                             }));
}

TEST_F(DownloadCallback, AlmostDoneAtScale100PostsOnce) {
    KDowloadCallback callback(poster, kWindow, kProgress, nullptr, Suite::Installed, FakeTicks);
    // At scale 100 the truncated 99 is posted and no second post follows.
    callback.OnProgress(2000000, 0.99995, 0);
    ASSERT_EQ(poster.posted.size(), 1u);
    EXPECT_EQ(poster.posted[0].wParam, 99u);
}

TEST_F(DownloadCallback, DelayedDownloadPostsNothing) {
    Flags().delayedDownload = true;
    KDowloadCallback callback(poster, kWindow, kProgress, nullptr, Suite::NotInstalled, FakeTicks);
    EXPECT_EQ(callback.OnProgress(100, 0.5, 0), 0);
    EXPECT_EQ(callback.OnProgress(100, 1.0, 0), 0);
    EXPECT_TRUE(poster.posted.empty());
}

TEST_F(DownloadCallback, CancelFlagFailsTheCall) {
    std::atomic<int32_t> cancel{0};
    KDowloadCallback callback(poster, kWindow, kProgress, &cancel, Suite::NotInstalled, FakeTicks);
    EXPECT_EQ(callback.OnProgress(100, 0.5, 0), 0);
    cancel = 1;
    // The clock moves 1000 ms so the throttle cannot explain the missing post: the set flag alone
    // makes the call return kEFail without posting.
    g_now += 1000;
    EXPECT_EQ(callback.OnProgress(100, 0.9, 0), kEFail);
    EXPECT_EQ(poster.posted.size(), 1u);
}

}  // namespace
}  // namespace zeph::net
