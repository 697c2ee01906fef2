/*
 * Checks the request path rules for served documents: which paths may be served at all, which are
 * signed documents and which are text, how the {server} placeholder is filled in, and how plain
 * XML is told from other text.
 */
#include "tools/server/documents.h"

#include <gtest/gtest.h>

namespace zeph::server {
namespace {

// A path is refused when it is not absolute, is the root, or has an empty, "." or ".." segment. It
// is also refused for a segment starting with '.', a backslash, a NUL byte, or a place under
// /private. "/privateer.png" shows the match is by whole segment.
TEST(Documents, ServablePaths) {
    struct Case {
        std::string_view path;
        bool servable;
    } cases[] = {
        {"/sem/installer/716.png", true},
        {"/seminstall/222/716.xml", true},
        {"/a", true},
        {"/", false},
        {"", false},
        {"relative", false},
        {"/../etc/passwd", false},
        {"/sem/../../etc/passwd", false},
        {"/sem/./x", false},
        {"/sem//x", false},
        {"/sem/x/", false},
        {"/.git/config", false},
        {"/sem/.hidden", false},
        {"/sem\\..\\x", false},
        {std::string_view("/sem/a\0b", 8), false},
        {"/private/city.ini", false},
        {"/private", false},
        {"/privateer.png", true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(IsServablePath(c.path), c.servable) << c.path;
    }
}

// Text documents go by the last segment's extension, in any letter case; "/x.xml/file" has no
// extension there.
TEST(Documents, SignedPathsAndTextDocuments) {
    EXPECT_TRUE(IsSignedDocumentPath("/seminstall/222/716.xml"));
    EXPECT_TRUE(IsSignedDocumentPath("/seminstall/222/716_1.xml"));
    EXPECT_TRUE(IsSignedDocumentPath("/aldconfig/qqpcmgr.dat"));
    EXPECT_FALSE(IsSignedDocumentPath("/seminstall/716.xml"));
    EXPECT_FALSE(IsSignedDocumentPath("/seminstall/222/x/716.xml"));
    EXPECT_FALSE(IsSignedDocumentPath("/seminstall/222/716.json"));
    EXPECT_FALSE(IsSignedDocumentPath("/aldconfig/area.dat"));

    EXPECT_TRUE(IsTextDocument("/defend/o1/jcqgx.ini"));
    EXPECT_TRUE(IsTextDocument("/softmgr_v2/softdetail/1001.JSON"));
    EXPECT_TRUE(IsTextDocument("/aldconfig/area.dat"));
    EXPECT_FALSE(IsTextDocument("/sem/installer/ZephSetup_core.exe"));
    EXPECT_FALSE(IsTextDocument("/aldconfig/resource.png"));
    EXPECT_FALSE(IsTextDocument("/x.xml/file"));
    EXPECT_FALSE(IsTextDocument("/noextension"));
}

TEST(Documents, PlaceholderAndPlainXml) {
    EXPECT_EQ(ReplaceServerPlaceholder("url=\"{server}/a\" b=\"{server}\" {serve}",
                                       "http://127.0.0.1:8080"),
              "url=\"http://127.0.0.1:8080/a\" b=\"http://127.0.0.1:8080\" {serve}");
    EXPECT_EQ(ReplaceServerPlaceholder("{server}{server}", "x"), "xx");
    EXPECT_EQ(ReplaceServerPlaceholder("", "x"), "");

    // Leading bytes, line breaks and spaces before the '<' still count as XML. Text that does not
    // start with '<', or holds only blanks, does not.
    EXPECT_TRUE(LooksLikePlainXml("<root/>"));
    EXPECT_TRUE(LooksLikePlainXml("\xEF\xBB\xBF\r\n  <?xml version=\"1.0\"?><root/>"));
    EXPECT_FALSE(LooksLikePlainXml("PHJvb3Q+PC9yb290Pg=="));
    EXPECT_FALSE(LooksLikePlainXml("   "));
    EXPECT_FALSE(LooksLikePlainXml(""));
}

}  // namespace
}  // namespace zeph::server
