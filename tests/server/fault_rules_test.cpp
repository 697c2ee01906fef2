/*
 * Checks the fault rules file: MatchPattern's '*' wildcard, the parsing of each option with its
 * units, and the errors that name the bad line. It also checks how Take picks the first matching
 * rule in file order and counts down its uses, so the next matching rule takes over.
 */
#include "tools/server/fault_rules.h"

#include <gtest/gtest.h>

namespace zeph::server {
namespace {

using std::chrono::milliseconds;

// The pattern must match the whole text. '*' matches any run of characters, '/' included, or none,
// and "**" acts as one '*'. The many-star case must fail because the text has no 'b'.
TEST(MatchPattern, Table) {
    struct Case {
        const char* pattern;
        const char* text;
        bool match;
    } cases[] = {
        {"/c/", "/c/", true},
        {"/c/", "/c", false},
        {"/c/", "/c/x", false},
        {"*", "/anything/at/all", true},
        {"*", "", true},
        {"/sem/*", "/sem/installer/a.exe", true},
        {"/sem/*", "/semx", false},
        {"/sem/*.exe", "/sem/installer/a.exe", true},
        {"/sem/*.exe", "/sem/installer/a.exe.png", false},
        {"/*/716.xml", "/seminstall/222/716.xml", true},
        {"*a*a*a*a*b", "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa", false},
        {"/a**b", "/ab", true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(MatchPattern(c.pattern, c.text), c.match) << c.pattern << " ~ " << c.text;
    }
}

TEST(FaultRules, ParsesEveryOption) {
    std::string error;
    auto rules = FaultRules::Parse(
        "# rehearsal\n"
        "\n"
        "/sem/installer/*.exe  method=GET times=2 delay=1500 stall-after=64k stall-for=2s\n"
        "  /c/\tstatus=503 delay=250ms   \r\n"
        "/aldconfig/area.dat no-length ignore-range reset-after=1m\n"
        "* reset method=POST delay=1m\n"
        "/t length=2k rate=1k\n"
        "/r redirect=http://127.0.0.1:1/r?x=1\n",
        error);
    ASSERT_TRUE(rules) << error;
    ASSERT_EQ(rules->Size(), 6u);

    auto exe = rules->Take("/sem/installer/a.exe", "GET");
    ASSERT_TRUE(exe);
    EXPECT_EQ(exe->line, 3);
    EXPECT_EQ(exe->method, "GET");
    EXPECT_EQ(exe->delay, milliseconds(1500));
    EXPECT_EQ(exe->stallAfter, 64u * 1024);
    EXPECT_EQ(exe->stallFor, milliseconds(2000));
    EXPECT_FALSE(exe->omitLength);

    auto c = rules->Take("/c/", "GET");
    ASSERT_TRUE(c);
    EXPECT_EQ(c->status, 503);
    EXPECT_EQ(c->delay, milliseconds(250));
    // The stored text has the line's leading and trailing whitespace and CR removed, but keeps the
    // inner tab.
    EXPECT_EQ(c->text, "/c/\tstatus=503 delay=250ms");
    EXPECT_FALSE(c->stallFor);

    auto area = rules->Take("/aldconfig/area.dat", "HEAD");
    ASSERT_TRUE(area);
    EXPECT_TRUE(area->omitLength);
    EXPECT_TRUE(area->ignoreRange);
    EXPECT_EQ(area->resetAfter, 1024u * 1024);

    auto any = rules->Take("/x", "POST");
    ASSERT_TRUE(any);
    EXPECT_TRUE(any->reset);
    EXPECT_EQ(any->delay, milliseconds(60000));
    // The '*' rule is limited to POST, so a GET of the same path matches nothing.
    EXPECT_FALSE(rules->Take("/x", "GET"));

    auto trickle = rules->Take("/t", "GET");
    ASSERT_TRUE(trickle);
    EXPECT_EQ(trickle->length, 2048u);
    EXPECT_EQ(trickle->rate, 1024u);
    EXPECT_EQ(rules->Take("/r", "GET")->redirect, "http://127.0.0.1:1/r?x=1");
}

// Each bad line names its number and quotes the offending option. "2h" is refused because no hour
// unit is accepted, and a twenty-digit size is refused.
TEST(FaultRules, RejectsBadLinesNamingTheLine) {
    using namespace std::string_view_literals;
    struct Case {
        std::string_view text;
        const char* error;
    } cases[] = {
        {"/c/\n", "line 1: a rule needs at least one option"},
        {"c/ status=500", "line 1: the pattern must start with '/' or '*'"},
        {"# ok\n/c/ bogus", "line 2: unknown option in 'bogus'"},
        {"/c/ status=99", "line 1: status must be 200 to 599 in 'status=99'"},
        {"/c/ status=600", "line 1: status must be 200 to 599 in 'status=600'"},
        {"/c/ status=", "line 1: missing value in 'status='"},
        {"/c/ delay", "line 1: missing value in 'delay'"},
        {"/c/ delay=2h", "line 1: bad duration (at most 24 hours) in 'delay=2h'"},
        {"/c/ delay=1441m", "line 1: bad duration (at most 24 hours) in 'delay=1441m'"},
        {"/c/ delay=-5", "line 1: bad duration (at most 24 hours) in 'delay=-5'"},
        {"/c/ times=0", "line 1: times must be a positive number in 'times=0'"},
        {"/c/ stall-after=12x", "line 1: bad size in 'stall-after=12x'"},
        {"/c/ reset-after=99999999999999999999",
         "line 1: bad size in 'reset-after=99999999999999999999'"},
        {"/c/ method=get", "line 1: method must be upper-case letters in 'method=get'"},
        {"/c/ reset=1", "line 1: option takes no value in 'reset=1'"},
        {"/c/ stall-for=1s", "line 1: stall-for needs stall-after"},
        {"/c/ reset status=500", "line 1: reset and status exclude each other"},
        {"/c/ reset reset-after=5", "line 1: reset and reset-after exclude each other"},
        {"/c/ delay=1 delay=2", "line 1: option 'delay' given twice"},
        {"/c/ rate=0", "line 1: rate must be a positive size in 'rate=0'"},
        {"/c/ length=x", "line 1: bad size in 'length=x'"},
        {"/c/ redirect=/a status=500", "line 1: reset, status and redirect exclude each other"},
        {"/c/ delay=1\0"sv, "line 1: NUL byte"},
    };
    // Every case must fail and give exactly the expected message.
    for (const auto& c : cases) {
        std::string error;
        EXPECT_FALSE(FaultRules::Parse(c.text, error)) << c.text;
        EXPECT_EQ(error, c.error) << c.text;
    }
}

TEST(FaultRules, TimesCountsDownAndTheNextRuleTakesOver) {
    std::string error;
    auto rules = FaultRules::Parse(
        "/pkg method=HEAD status=404\n"
        "/pkg times=2 status=500\n"
        "/pkg delay=10\n",
        error);
    ASSERT_TRUE(rules) << error;
    // Take goes in file order: the HEAD-only rule answers HEAD, and GETs pass over it.
    EXPECT_EQ(rules->Take("/pkg", "HEAD")->status, 404);
    EXPECT_EQ(rules->Take("/pkg", "GET")->status, 500);
    EXPECT_EQ(rules->Take("/pkg", "GET")->status, 500);
    // After times=2 the second rule is spent, so the third takes over. Status 0 there means the
    // rule sets no status, only a delay.
    const auto third = rules->Take("/pkg", "GET");
    ASSERT_TRUE(third);
    EXPECT_EQ(third->status, 0);
    EXPECT_EQ(third->line, 3);
    EXPECT_EQ(rules->Take("/pkg", "HEAD")->status, 404);  // the HEAD rule never expires
    EXPECT_FALSE(rules->Take("/other", "GET"));
}

TEST(FaultRules, EmptyFileAndMissingFile) {
    std::string error;
    auto rules = FaultRules::Parse("# nothing yet\n\n", error);
    ASSERT_TRUE(rules);
    EXPECT_EQ(rules->Size(), 0u);
    // A missing file is an error, unlike a file with no rules.
    EXPECT_FALSE(FaultRules::Load("/nonexistent/faults.txt", error));
    EXPECT_EQ(error, "/nonexistent/faults.txt: cannot read the file");
}

}  // namespace
}  // namespace zeph::server
