// Captive portals: a login page where a package should be.
#include "net/web_page.h"

#include <gtest/gtest.h>

#include "base/strings.h"
#include "net/downloader.h"
#include "tests/net/net_test_util.h"
#include "tests/support/log_capture.h"
#include "tests/support/loopback_server.h"

namespace zeph::net {
namespace {

TEST(WebPage, TellsHtmlFromPackages) {
    struct Case {
        std::string_view bytes;
        bool page;
    } cases[] = {
        {"<!DOCTYPE html><html><head>", true},
        {"\xEF\xBB\xBF\r\n  <HTML lang=en>", true},
        {"<head><meta http-equiv=refresh content=0;url=http://login/>", true},
        {"<?xml version=\"1.0\"?>\n<html xmlns=\"http://www.w3.org/1999/xhtml\">", true},
        {"<?xml version=\"1.0\"?><config/>", false},
        {"#!/bin/sh\necho <html>", false},
        {"MZ\x90\x00\x03", false},
        {"", false},
        {"<htm", false},
    };
    for (const auto& c : cases) {
        // The failure message passes the bytes through TextPreview so that a byte-order mark or
        // control bytes in a case show up escaped.
        EXPECT_EQ(LooksLikeWebPage(c.bytes), c.page) << TextPreview(c.bytes);
    }
    EXPECT_TRUE(IsWebPageContentType("text/html; charset=utf-8"));
    EXPECT_TRUE(IsWebPageContentType("application/xhtml+xml"));
    EXPECT_FALSE(IsWebPageContentType("application/octet-stream"));
    // The limit counts input bytes, not output characters. These nine bytes expand to 21
    // characters (CR, LF and tab as two each; backslash, 0x01 and 0xFF as four-character \xNN) and
    // are kept whole, while the next check cuts six bytes to three.
    EXPECT_EQ(TextPreview("<a>\r\n\t\\\x01\xff", 20), "<a>\\r\\n\\t\\x5C\\x01\\xFF");
    EXPECT_EQ(TextPreview("abcdef", 3), "abc");
}

// An HTML answer with status 200 still downloads as Ok. The diagnosis must appear as one log line
// naming the URL, status, Content-Type, byte count and an escaped preview. A binary answer must
// add no line mentioning a web page.
TEST(WebPage, ADownloadAnsweredWithAPortalPageIsDiagnosedInTheLog) {
    test::ScopedProfile profile;
    test::LoopbackServer server;
    const std::string page =
        "<!DOCTYPE html>\n<html><head><title>Hotel Wi-Fi login</title></head></html>\n";
    server.ServeBytes("/pkg.exe", page, "text/html; charset=utf-8");
    server.ServeBytes("/real.exe", "MZ\x90 not a page", "application/octet-stream");
    test::LogCapture log;
    int aux = 0;
    // The transfer itself worked: the package check is what fails later.
    EXPECT_EQ(
        DownloadUrlToFile(U16(server.Url("/pkg.exe")), profile.Win("pkg.exe"), aux, nullptr, 0),
        DownloadCode::Ok);
    EXPECT_TRUE(FileLooksLikeWebPage(profile.Win("pkg.exe")));
    const std::string expected =
        "DownloadUrlToFile " + server.Url("/pkg.exe") +
        ": the answer is a web page: status 200, Content-Type text/html; charset=utf-8, " +
        std::to_string(page.size()) + " bytes, starting \"<!DOCTYPE html>\\n<html><head>";
    bool found = false;
    for (const auto& line : log.Lines()) {
        // Any captured line may carry the diagnosis, since the download logs other lines too.
        found = found || line.starts_with(expected);
    }
    EXPECT_TRUE(found) << testing::PrintToString(log.Lines());

    // Only lines logged after this point belong to the second download, so earlier lines,
    // including the portal diagnosis, are excluded from the check.
    const size_t before = log.Lines().size();
    EXPECT_EQ(
        DownloadUrlToFile(U16(server.Url("/real.exe")), profile.Win("real.exe"), aux, nullptr, 0),
        DownloadCode::Ok);
    EXPECT_FALSE(FileLooksLikeWebPage(profile.Win("real.exe")));
    for (size_t i = before; i < log.Lines().size(); ++i) {
        EXPECT_EQ(log.Lines()[i].find("web page"), std::string::npos) << log.Lines()[i];
    }
}

}  // namespace
}  // namespace zeph::net
