#include "tools/analysis/report_source.h"

#include <sqlite3.h>

#include <filesystem>

namespace zeph::analysis {
namespace {

class SqliteReportSource : public IReportSource {
  public:
    explicit SqliteReportSource(sqlite3* db) : m_db(db) {}
    ~SqliteReportSource() override { sqlite3_close(m_db); }
    SqliteReportSource(const SqliteReportSource&) = delete;
    SqliteReportSource& operator=(const SqliteReportSource&) = delete;

    bool ForEachRow(const RowFilter& filter, const std::function<bool(const StoredRow&)>& fn,
                    std::string& error) override {
        std::string sql =
            "SELECT id, received_at, table_no, cid, tid, kid, idex, fields FROM reports "
            "WHERE table_no = ?1";
        if (filter.cid) {
            sql += " AND cid = ?2";
        }
        if (filter.tid) {
            sql += " AND tid = ?3";
        }
        if (filter.since) {
            sql += " AND received_at >= ?4";
        }
        sql += " ORDER BY id";
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(m_db, sql.c_str(), -1, &statement, nullptr) != SQLITE_OK) {
            error = std::string("cannot read the store: ") + sqlite3_errmsg(m_db);
            return false;
        }
        sqlite3_bind_int(statement, 1, filter.tableNo);
        if (filter.cid) {
            sqlite3_bind_int(statement, 2, *filter.cid);
        }
        if (filter.tid) {
            sqlite3_bind_int(statement, 3, *filter.tid);
        }
        if (filter.since) {
            sqlite3_bind_int64(statement, 4, *filter.since);
        }
        const auto text = [statement](int column) {
            const unsigned char* value = sqlite3_column_text(statement, column);
            return value != nullptr ? std::string(reinterpret_cast<const char*>(value))
                                    : std::string();
        };
        int step = SQLITE_ROW;
        while ((step = sqlite3_step(statement)) == SQLITE_ROW) {
            StoredRow row;
            row.id = sqlite3_column_int64(statement, 0);
            row.receivedAt = sqlite3_column_int64(statement, 1);
            row.tableNo = sqlite3_column_int(statement, 2);
            row.cid = sqlite3_column_int(statement, 3);
            row.tid = sqlite3_column_int(statement, 4);
            row.kid = sqlite3_column_int(statement, 5);
            row.idex = text(6);
            row.fields = text(7);
            if (!fn(row)) {
                step = SQLITE_DONE;
                break;
            }
        }
        sqlite3_finalize(statement);
        if (step != SQLITE_DONE) {
            error = std::string("cannot read the store: ") + sqlite3_errmsg(m_db);
            return false;
        }
        return true;
    }

  private:
    sqlite3* m_db;
};

}  // namespace

std::unique_ptr<IReportSource> OpenSqliteReportSource(const std::string& path, std::string& error) {
    // Opening read-only never creates a file, so a mistyped name is an error.
    if (!std::filesystem::is_regular_file(path)) {
        error = "no telemetry store at " + path;
        return nullptr;
    }
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        error = "cannot open " + path + ": " + sqlite3_errmsg(db);
        sqlite3_close(db);
        return nullptr;
    }
    // A serve process may be writing: wait for its commits rather than fail.
    sqlite3_busy_timeout(db, 5000);
    sqlite3_stmt* probe = nullptr;
    const bool hasTable =
        sqlite3_prepare_v2(db, "SELECT 1 FROM reports LIMIT 1", -1, &probe, nullptr) == SQLITE_OK;
    sqlite3_finalize(probe);
    if (!hasTable) {
        error = path + " is not a telemetry store (no reports table)";
        sqlite3_close(db);
        return nullptr;
    }
    return std::make_unique<SqliteReportSource>(db);
}

std::unique_ptr<IReportSource> OpenReportSource(const std::string& store, std::string& error) {
    if (store.rfind("postgresql://", 0) == 0 || store.rfind("postgres://", 0) == 0) {
        error =
            "this build reads SQLite stores only; export the reports to a SQLite file "
            "first";
        return nullptr;
    }
    return OpenSqliteReportSource(store, error);
}

}  // namespace zeph::analysis
