/*
 * Table test of ResolveRange, which turns a Range header and a file size into one answer: a
 * partial slice, unsatisfiable, or the whole file. Single ranges are clipped to the file. Empty,
 * malformed, multi-range, non-byte or overflowing headers fall back to serving everything.
 */
#include "tools/server/byte_range.h"

#include <gtest/gtest.h>

namespace zeph::server {
namespace {

using Kind = RangeAnswer::Kind;

TEST(ResolveRange, Table) {
    struct Case {
        const char* header;
        uint64_t size;
        Kind kind;
        uint64_t first;
        uint64_t length;
    } cases[] = {
        {"bytes=0-99", 1000, Kind::Partial, 0, 100},
        {"bytes=500-", 1000, Kind::Partial, 500, 500},
        {"bytes=999-", 1000, Kind::Partial, 999, 1},
        {"bytes=900-5000", 1000, Kind::Partial, 900, 100},  // last clipped to the end
        {"bytes=-10", 1000, Kind::Partial, 990, 10},
        {"bytes=-5000", 1000, Kind::Partial, 0, 1000},
        {" bytes=1-1 ", 1000, Kind::Partial, 1, 1},
        {"bytes=1000-", 1000, Kind::Unsatisfiable, 0, 0},  // a resume at the very end
        {"bytes=2000-3000", 1000, Kind::Unsatisfiable, 0, 0},
        {"bytes=-0", 1000, Kind::Unsatisfiable, 0, 0},
        {"bytes=0-", 0, Kind::Unsatisfiable, 0, 0},
        // Served whole: malformed, several ranges, other units.
        {"", 1000, Kind::Whole, 0, 1000},
        {"bytes=5-1", 1000, Kind::Whole, 0, 1000},
        {"bytes=0-1,5-9", 1000, Kind::Whole, 0, 1000},
        {"items=0-1", 1000, Kind::Whole, 0, 1000},
        {"bytes=a-b", 1000, Kind::Whole, 0, 1000},
        {"bytes=", 1000, Kind::Whole, 0, 1000},
        {"bytes=-", 1000, Kind::Whole, 0, 1000},
        {"bytes=99999999999999999999-", 1000, Kind::Whole, 0, 1000},
    };
    // first and length are checked only for Partial and Whole answers. An Unsatisfiable answer's
    // offsets are not compared.
    for (const auto& c : cases) {
        // For example, "bytes=900-5000" with size 1000 is clipped to first 900, length 100, and
        // "bytes=-10" is a suffix giving first 990, length 10.
        const RangeAnswer a = ResolveRange(c.header, c.size);
        EXPECT_EQ(a.kind, c.kind) << "'" << c.header << "'";
        if (a.kind != Kind::Unsatisfiable) {
            EXPECT_EQ(a.first, c.first) << "'" << c.header << "'";
            EXPECT_EQ(a.length, c.length) << "'" << c.header << "'";
        }
    }
}

}  // namespace
}  // namespace zeph::server
