/*
 * Sends echo requests through NetworkProbe and checks that it returns the number of replies, or -1
 * when the name fails to resolve.
 */
#include <gtest/gtest.h>

#include "net/downloader.h"
#include "platform/processes/icmp.h"
#include "tests/net/net_test_util.h"

namespace zeph::net {
namespace {

TEST(NetworkProbe, CountsTheRepliesOfTwoEchoRequests) {
    test::ScopedProfile profile;
    // Loopback answers both echoes only where ICMP is permitted.
    EXPECT_EQ(NetworkProbe(u"127.0.0.1"), platform::IcmpPermitted() ? 2 : 0);
}

TEST(NetworkProbe, AnUnresolvableNameIsMinusOne) {
    test::ScopedProfile profile;
    ::testing::internal::CaptureStdout();
    EXPECT_EQ(NetworkProbe(u""), -1);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(),
              "An error occured in gethostbyname operation: WSAGetLastError () = 11001\n");
}

}  // namespace
}  // namespace zeph::net
