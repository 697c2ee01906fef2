/*
 * Checks TelemetryStore through the SQLite file it writes. Rows from many threads all arrive once
 * with their bytes intact, and a lone Store is visible to a reader at once. Commit failures reach
 * every caller, and a reopened store appends. Files that are not stores, missing directories and a
 * closed store are refused. Each test opens its own database in a fresh TempDir and reads it back
 * with test::ReadReports, test::ReadRejected or a second raw SQLite connection.
 */
#include "tools/server/telemetry_store.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <optional>
#include <thread>
#include <vector>

#include "tests/server/server_test_util.h"
#include "tests/support/temp_dir.h"
#include "tools/server/telemetry_reader.h"

namespace zeph::server {
namespace {

// Builds row i so that a reader can recover i from it: fields is "[i]", receivedAt is 1700000000 +
// i, and tableNo alternates by parity, with even i taking 7988 and odd i taking 4680.
ReportRow Row(int i) {
    ReportRow row;
    row.receivedAt = 1700000000 + i;
    row.remote = "127.0.0.1";
    row.tableNo = i % 2 == 0 ? 7988 : 4680;
    row.cid = 222;
    row.tid = 716;
    row.kid = 1;
    row.idex = "00112233445566778899AABBCCDDEEFF";
    row.clientTime = 1700000000;
    row.fields = "[" + std::to_string(i) + "]";
    // The explicit length 5 keeps the leading NUL, where the C-string constructor would stop, so
    // raw for i = 3 is the bytes 00 01 'r' 'a' 'w' followed by "3".
    row.raw = std::string("\0\x01raw", 5) + std::to_string(i);
    return row;
}

TEST(TelemetryStore, ConcurrentWritersLoseNothing) {
    zeph::test::TempDir dir;
    const std::string db = (dir.Path() / "t.sqlite").string();
    std::string error;
    auto store = TelemetryStore::Open(db, error);
    ASSERT_TRUE(store) << error;

    constexpr int kThreads = 16, kEach = 50;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        // t is copied because the loop variable keeps changing; thread t writes rows t*50 to
        // t*50+49, so the 16 threads together cover 0..799 once each.
        threads.emplace_back([&, t] {
            for (int i = 0; i < kEach; ++i) {
                EXPECT_TRUE(store->Store(Row(t * kEach + i)));
            }
        });
    }
    for (auto& t : threads) {
        t.join();
    }
    RejectedRow rejected{1700000001, "127.0.0.2", "CRC mismatch", std::string("\xff\0", 2)};
    EXPECT_TRUE(store->Store(rejected));
    // The reads below open the file only after the store is gone, so they see everything it
    // committed before closing.
    store.reset();  // closes

    const auto rows = test::ReadReports(db);
    ASSERT_EQ(rows.size(), size_t{kThreads * kEach});
    std::vector<bool> seen(kThreads * kEach, false);
    for (const auto& r : rows) {
        // substr(1) drops the '[' and stoi stops at the ']', so "[37]" gives 37.
        const int i = std::stoi(r.row.fields.substr(1));
        EXPECT_EQ(r.row.raw, Row(i).raw);  // blob bytes, NUL included
        EXPECT_EQ(r.row.tableNo, Row(i).tableNo);
        seen[static_cast<size_t>(i)] = true;
    }
    // Together with the size check above, 800 distinct indices among 800 rows proves that no row
    // was lost or stored twice.
    EXPECT_EQ(std::count(seen.begin(), seen.end(), true), kThreads * kEach);
    // Odd indices get 4680, so 400 of the 800 rows match.
    EXPECT_EQ(test::ReadReports(db, {.tableNo = 4680}).size(), size_t{kThreads * kEach / 2});

    const auto refused = test::ReadRejected(db);
    ASSERT_EQ(refused.size(), 1u);
    EXPECT_EQ(refused[0].row.reason, "CRC mismatch");
    EXPECT_EQ(refused[0].row.raw, std::string("\xff\0", 2));
    EXPECT_EQ(refused[0].row.remote, "127.0.0.2");
}

// A record that comes alone is stored by the time Store returns: a reader
// sees it at once, with the server still running.
TEST(TelemetryStore, ALoneRecordIsCommittedBeforeStoreReturns) {
    zeph::test::TempDir dir;
    const std::string db = (dir.Path() / "t.sqlite").string();
    std::string error;
    auto store = TelemetryStore::Open(db, error);
    ASSERT_TRUE(store) << error;
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(store->Store(Row(i)));
        EXPECT_EQ(test::ReadReports(db).size(), size_t(i + 1));
    }
}

// While commits fail, Store says so for each row instead of answering
// before the commit; once they work again, rows are stored.
TEST(TelemetryStore, FailingCommitsAreReportedToEveryCaller) {
    zeph::test::TempDir dir;
    const std::string db = (dir.Path() / "t.sqlite").string();
    std::string error;
    auto store = TelemetryStore::Open(db, error);
    ASSERT_TRUE(store) << error;
    // Opens a second connection beside the store's own; the 5000 ms busy timeout lets it wait for
    // the store's lock instead of failing at once.
    auto exec = [&](const char* sql) {
        sqlite3* other = nullptr;
        ASSERT_EQ(sqlite3_open(db.c_str(), &other), SQLITE_OK);
        sqlite3_busy_timeout(other, 5000);
        EXPECT_EQ(sqlite3_exec(other, sql, nullptr, nullptr, nullptr), SQLITE_OK)
            << sqlite3_errmsg(other);
        sqlite3_close(other);
    };
    // The trigger aborts every insert into reports, so each commit the store attempts fails with
    // this message.
    exec(
        "CREATE TRIGGER refuse BEFORE INSERT ON reports "
        "BEGIN SELECT RAISE(ABORT, 'refused by the test'); END");
    for (int i = 0; i < 2; ++i) {
        EXPECT_FALSE(store->Store(Row(i)));
        // LastError carries the SQLite message raised by the trigger, not just a generic failure.
        EXPECT_NE(store->LastError().find("refused by the test"), std::string::npos)
            << store->LastError();
    }
    // Many at once: every one of them waits and hears the failure.
    std::atomic<int> refused{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        // Each thread adds 1 only when Store returns false; the atomic keeps the concurrent
        // increments exact.
        threads.emplace_back([&, t] { refused += store->Store(Row(10 + t)) ? 0 : 1; });
    }
    for (auto& t : threads) {
        t.join();
    }
    EXPECT_EQ(refused.load(), 8);

    exec("DROP TRIGGER refuse");
    // Only Row(100) is present afterwards, so none of the ten refused rows was kept back and
    // written later.
    EXPECT_TRUE(store->Store(Row(100)));
    const auto rows = test::ReadReports(db);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].row.fields, "[100]");
}

TEST(TelemetryStore, ReopensAndAppends) {
    zeph::test::TempDir dir;
    const std::string db = (dir.Path() / "t.sqlite").string();
    std::string error;
    for (int run = 0; run < 2; ++run) {
        auto store = TelemetryStore::Open(db, error);
        ASSERT_TRUE(store) << error;
        EXPECT_TRUE(store->Store(Row(run)));
    }
    const auto rows = test::ReadReports(db);
    ASSERT_EQ(rows.size(), 2u);
    // Ids keep increasing across the reopen, so the second run appended rather than starting a new
    // table.
    EXPECT_LT(rows[0].id, rows[1].id);
}

TEST(TelemetryStore, RefusesWhatIsNotAStore) {
    zeph::test::TempDir dir;
    std::string error;
    // A file of 4096 'x' bytes is not a database; Open must fail and name the file in its error.
    const auto notDb = dir.Write("junk.sqlite", std::string(4096, 'x'));
    EXPECT_FALSE(TelemetryStore::Open(notDb.string(), error));
    EXPECT_NE(error.find("junk.sqlite"), std::string::npos) << error;
    // Neither a store under a missing directory nor a reader on a missing file is created.
    EXPECT_FALSE(TelemetryStore::Open((dir.Path() / "no/such/dir/t.sqlite").string(), error));
    EXPECT_FALSE(TelemetryReader::Open((dir.Path() / "missing.sqlite").string(), error));

    auto store = TelemetryStore::Open((dir.Path() / "t.sqlite").string(), error);
    ASSERT_TRUE(store);
    store->Close();
    EXPECT_FALSE(store->Store(Row(1)));
    EXPECT_EQ(store->LastError(), "the store is closed");
}

}  // namespace
}  // namespace zeph::server
