// The telemetry store on PostgreSQL, against a server the test starts for
// itself (postgres_cluster.h): the same rows and semantics as on SQLite, the
// schema made once and versioned, a table the operator partitioned.
#include <gtest/gtest.h>
#include <libpq-fe.h>

#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "tests/server/postgres_fixture.h"
#include "tests/server/server_test_util.h"
#include "tests/support/temp_dir.h"
#include "tools/server/telemetry_reader.h"
#include "tools/server/telemetry_store.h"

namespace zeph::server {
namespace {

using test::PostgresTest;

// Runs SQL on the test's database; the first row's first value, if any.
std::string Sql(const std::string& uri, const std::string& sql) {
    // Each call opens its own connection and finishes it before returning, so the test's own SQL
    // never shares a session with the store under test.
    PGconn* conn = PQconnectdb(uri.c_str());
    // Notices, such as those a CREATE or UPDATE may raise, go to an empty processor so they stay
    // out of the test output; real errors still show through the status check below.
    PQsetNoticeProcessor(
        conn, [](void*, const char*) {}, nullptr);
    PGresult* result = PQexec(conn, sql.c_str());
    const ExecStatusType status = PQresultStatus(result);
    // A failed statement fails the test, but the function still returns an empty string, so a
    // caller comparing the value sees a mismatch rather than a crash.
    EXPECT_TRUE(status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK)
        << sql << ": " << PQerrorMessage(conn);
    // Only a row-returning result with at least one row gives a value; commands and empty results
    // give "", as the UPDATE in the schema test does.
    std::string value =
        status == PGRES_TUPLES_OK && PQntuples(result) > 0 ? PQgetvalue(result, 0, 0) : "";
    PQclear(result);
    PQfinish(conn);
    return value;
}

// Builds a report whose remote address, kid and the suffixes of fields and raw depend on `i`,
// while table, cid, tid and time come from the caller, so a filter case can name its expected rows
// by kid.
ReportRow Report(int i, int32_t table, int32_t cid, int32_t tid, int64_t receivedAt) {
    ReportRow row;
    row.receivedAt = receivedAt;
    row.remote = "127.0.0." + std::to_string(i);
    row.tableNo = table;
    row.cid = cid;
    row.tid = tid;
    row.kid = i;
    row.idex = "00112233445566778899AABBCCDDEEFF";
    row.clientTime = 4000000000;  // beyond 32 signed bits
    // The fields text holds non-ASCII characters, escaped quotes, a backslash and braces, all of
    // which have meaning in SQL strings or PostgreSQL array literals; both databases must hand it
    // back byte for byte.
    row.fields = "[" + std::to_string(i) + ",\"下载 \\\"quoted\\\" \\\\ {a,b}\"]";
    // The explicit length of 5 keeps the leading NUL byte, where the C-string constructor would
    // stop; the digits of i follow those five bytes.
    row.raw = std::string("\0\x01\xFF\\x", 5) + std::to_string(i);
    return row;
}

// The same rows through either database come back the same, filters and
// all: the tools that read the store need not care which one it is.
TEST_F(PostgresTest, BothDatabasesKeepTheSameRows) {
    zeph::test::TempDir dir;
    const std::vector<ReportRow> rows = {
        Report(1, 7988, 222, 716, 1700000000), Report(2, 4680, 222, 716, 1700000100),
        Report(3, 7988, 222, 717, 1700000200), Report(4, 7988, 223, 716, 1700000300),
        Report(5, 5847, 222, 716, 1700000400),
    };
    // A rejected row with quotes, a backslash and braces in its reason, and a raw body of two
    // bytes whose second is NUL, kept by the explicit length.
    const RejectedRow rejected{1700000500, "127.0.0.9", "CRC mismatch \"x\" \\ {}",
                               std::string("\xff\0", 2)};
    // A zero-length body must store without error and read back as an empty string.
    const RejectedRow empty{1700000600, "127.0.0.9", "empty body", ""};
    // Each case pairs a filter with the kids it should return in ascending id order: tableNo 7988
    // matches reports 1, 3 and 4, and since 1700000200 keeps receivedAt at or above that value, so
    // report 3 itself is in.
    struct Case {
        ReportFilter filter;
        std::vector<int> kids;  // of the rows expected, in order
    } cases[] = {
        {{}, {1, 2, 3, 4, 5}},
        {{.tableNo = 7988}, {1, 3, 4}},
        {{.cid = 222}, {1, 2, 3, 5}},
        {{.tid = 716}, {1, 2, 4, 5}},
        {{.since = 1700000200}, {3, 4, 5}},
        {{.tableNo = 7988, .cid = 222, .tid = 716}, {1}},
        {{.tableNo = 1}, {}},
    };
    // The same writes and reads run once on a fresh SQLite file and once on the test server's
    // database URI, so a difference between the backends fails under that location's trace.
    for (const std::string& location : {(dir.Path() / "t.sqlite").string(), m_uri}) {
        SCOPED_TRACE(location);
        std::string error;
        auto store = TelemetryStore::Open(location, error);
        ASSERT_TRUE(store) << error;
        for (const auto& row : rows) {
            ASSERT_TRUE(store->Store(row)) << store->LastError();
        }
        ASSERT_TRUE(store->Store(rejected)) << store->LastError();
        ASSERT_TRUE(store->Store(empty)) << store->LastError();
        // The store is destroyed before the reader opens, so the reader sees only a store whose
        // writer is gone.
        store.reset();

        auto reader = TelemetryReader::Open(location, error);
        ASSERT_TRUE(reader) << error;
        for (const auto& c : cases) {
            const auto got = test::ReadReports(*reader, c.filter);
            ASSERT_EQ(got.size(), c.kids.size());
            for (size_t i = 0; i < got.size(); ++i) {
                // Kids start at 1 and rows was built in kid order, so kid k is rows[k - 1].
                const ReportRow& want = rows[static_cast<size_t>(c.kids[i] - 1)];
                const ReportRow& row = got[i].row;
                EXPECT_EQ(row.kid, want.kid);
                EXPECT_EQ(row.receivedAt, want.receivedAt);
                EXPECT_EQ(row.remote, want.remote);
                EXPECT_EQ(row.tableNo, want.tableNo);
                EXPECT_EQ(row.cid, want.cid);
                EXPECT_EQ(row.tid, want.tid);
                EXPECT_EQ(row.idex, want.idex);
                EXPECT_EQ(row.clientTime, want.clientTime);
                EXPECT_EQ(row.fields, want.fields);
                EXPECT_EQ(row.raw, want.raw);
                // Ids must rise along the walk, the order ReadReports promises.
                if (i > 0) {
                    EXPECT_LT(got[i - 1].id, got[i].id);
                }
            }
        }
        // A walk stopped early leaves the reader fit for the next.
        int seen = 0;
        // The callback returns false on its second call, when ++seen reaches 2, ending the walk
        // after two rows; ForEachReport must still succeed, and the same reader is then walked
        // again for the rejected rows.
        ASSERT_TRUE(reader->ForEachReport(
            {}, [&](const StoredReport&) { return ++seen < 2; }, error))
            << error;
        EXPECT_EQ(seen, 2);
        const auto refused = test::ReadRejected(*reader);
        ASSERT_EQ(refused.size(), 2u);
        EXPECT_EQ(refused[0].row.reason, rejected.reason);
        EXPECT_EQ(refused[0].row.raw, rejected.raw);
        EXPECT_EQ(refused[0].row.receivedAt, rejected.receivedAt);
        // The second rejected row is the empty-body one, since rows come back in id order.
        EXPECT_EQ(refused[1].row.raw, "");
    }
}

// Serve processes starting together make the schema once; a store whose
// schema is newer than this program is refused, not misread.
TEST_F(PostgresTest, SchemaIsMadeOnceAndVersioned) {
    // Four threads open the store at once on a fresh database and each writes one report; a
    // thread's error string stays empty unless Open or Store failed.
    std::vector<std::thread> starts;
    std::vector<std::string> errors(4);
    for (size_t i = 0; i < errors.size(); ++i) {
        starts.emplace_back([&, i] {
            auto store = TelemetryStore::Open(m_uri, errors[i]);
            if (store && !store->Store(Report(1, 7988, 222, 716, 1700000000))) {
                errors[i] = store->LastError();
            }
        });
    }
    for (auto& t : starts) {
        t.join();
    }
    for (const auto& error : errors) {
        EXPECT_EQ(error, "");
    }
    // The schema table must hold exactly one row, at version 1, however many openers raced to make
    // it, and all four reports must have landed.
    EXPECT_EQ(Sql(m_uri, "SELECT count(*) || '/' || max(version) FROM zeph_schema"), "1/1");
    EXPECT_EQ(Sql(m_uri, "SELECT count(*) FROM reports"), "4");

    // Raising the recorded version by hand makes a store that looks written by a newer program;
    // writer and reader alike must refuse it and name the version.
    Sql(m_uri, "UPDATE zeph_schema SET version = 2");
    std::string error;
    EXPECT_FALSE(TelemetryStore::Open(m_uri, error));
    EXPECT_NE(error.find("the telemetry store has schema version 2, newer than this program "
                         "knows (1)"),
              std::string::npos)
        << error;
    error.clear();
    EXPECT_FALSE(TelemetryReader::Open(m_uri, error));
    EXPECT_NE(error.find("schema version 2"), std::string::npos) << error;
}

// docs/scaling.md: the operator makes "reports" partitioned by month before
// the first start; the server takes the table as it is.
TEST_F(PostgresTest, APartitionedReportsTableIsUsedAsItIs) {
    // The partitioned table exists before the store first opens, so the store must take it as it
    // is rather than make its own; its primary key includes received_at because PostgreSQL
    // requires the partition key in any unique constraint on a partitioned table.
    Sql(m_uri, R"sql(
CREATE TABLE reports (
    id          BIGINT  GENERATED BY DEFAULT AS IDENTITY,
    received_at BIGINT  NOT NULL,
    remote      TEXT    NOT NULL,
    table_no    INTEGER NOT NULL,
    cid         INTEGER NOT NULL,
    tid         INTEGER NOT NULL,
    kid         INTEGER NOT NULL,
    idex        TEXT    NOT NULL,
    client_time BIGINT  NOT NULL,
    fields      TEXT    NOT NULL,
    raw         BYTEA   NOT NULL,
    PRIMARY KEY (id, received_at)
) PARTITION BY RANGE (received_at);
CREATE TABLE reports_2026_01 PARTITION OF reports
    FOR VALUES FROM (1767225600) TO (1769904000);
CREATE TABLE reports_2026_02 PARTITION OF reports
    FOR VALUES FROM (1769904000) TO (1772323200);
)sql");
    std::string error;
    auto store = TelemetryStore::Open(m_uri, error);
    ASSERT_TRUE(store) << error;
    // A range partition includes its lower bound and excludes its upper one, so 1767225600 lands
    // in reports_2026_01, while 1769904000, the shared bound, and 1769904001 land in
    // reports_2026_02; hence the counts 1 and 2 below.
    EXPECT_TRUE(store->Store(Report(1, 7988, 222, 716, 1767225600))) << store->LastError();
    EXPECT_TRUE(store->Store(Report(2, 7988, 222, 716, 1769904000))) << store->LastError();
    EXPECT_TRUE(store->Store(Report(3, 7988, 222, 716, 1769904001))) << store->LastError();
    // No partition for this month: refused, and the caller hears it.
    EXPECT_FALSE(store->Store(Report(4, 7988, 222, 716, 1800000000)));
    EXPECT_NE(store->LastError().find("no partition"), std::string::npos) << store->LastError();
    store.reset();
    EXPECT_EQ(Sql(m_uri, "SELECT count(*) FROM reports_2026_01"), "1");
    EXPECT_EQ(Sql(m_uri, "SELECT count(*) FROM reports_2026_02"), "2");
    auto reader = TelemetryReader::Open(m_uri, error);
    ASSERT_TRUE(reader) << error;
    // Since is inclusive, so both rows at or after 1769904000 come back through the partitioned
    // parent table.
    EXPECT_EQ(test::ReadReports(*reader, {.since = 1769904000}).size(), 2u);
}

// A failed connection must give a one-line error that starts with the URI, with the password in
// the user part shown as three asterisks; the reader must also keep a password given as a query
// parameter out of its message.
TEST(PostgresStore, AStoreThatCannotBeReachedIsOneLineWithoutThePassword) {
    const std::string uri = "postgresql://zeph:secret@/zeph?host=/nonexistent&port=5999";
    std::string error;
    EXPECT_FALSE(TelemetryStore::Open(uri, error));
    EXPECT_TRUE(error.starts_with("postgresql://zeph:***@/zeph?host=/nonexistent&port=5999: "))
        << error;
    // libpq messages can end in a newline, which the error must not carry.
    EXPECT_EQ(error.find('\n'), std::string::npos) << error;
    EXPECT_EQ(error.find("secret"), std::string::npos) << error;
    error.clear();
    EXPECT_FALSE(
        TelemetryReader::Open("postgres:///zeph?host=/nonexistent&password=secret", error));
    EXPECT_EQ(error.find("secret"), std::string::npos) << error;
}

}  // namespace
}  // namespace zeph::server
