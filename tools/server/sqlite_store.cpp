#include "tools/server/sqlite_store.h"

#include <sqlite3.h>

#include <condition_variable>
#include <mutex>
#include <thread>
#include <variant>

namespace zeph::server {
namespace {

constexpr int kSchemaVersion = 1;

constexpr const char* kSchema = R"sql(
CREATE TABLE IF NOT EXISTS reports (
    id          INTEGER PRIMARY KEY,
    received_at INTEGER NOT NULL,
    remote      TEXT    NOT NULL,
    table_no    INTEGER NOT NULL,
    cid         INTEGER NOT NULL,
    tid         INTEGER NOT NULL,
    kid         INTEGER NOT NULL,
    idex        TEXT    NOT NULL,
    client_time INTEGER NOT NULL,
    fields      TEXT    NOT NULL,
    raw         BLOB    NOT NULL
);
CREATE INDEX IF NOT EXISTS reports_by_table ON reports (table_no);
CREATE TABLE IF NOT EXISTS rejected (
    id          INTEGER PRIMARY KEY,
    received_at INTEGER NOT NULL,
    remote      TEXT    NOT NULL,
    reason      TEXT    NOT NULL,
    raw         BLOB    NOT NULL
);
)sql";

constexpr const char* kReportColumns =
    "SELECT id, received_at, remote, table_no, cid, tid, kid, idex, client_time, fields, raw "
    "FROM reports";

std::string SqliteError(sqlite3* db, const std::string& what) {
    return what + ": " + (db != nullptr ? sqlite3_errmsg(db) : "out of memory");
}

struct Statement {
    sqlite3_stmt* stmt = nullptr;
    Statement() = default;
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;
    ~Statement() { Finalize(); }
    void Finalize() {
        sqlite3_finalize(stmt);
        stmt = nullptr;
    }
};

// Steps through the rows of a prepared query; `row` reads the current one and
// returns false to stop early.
template <typename Row>
bool StepRows(sqlite3* db, sqlite3_stmt* stmt, const char* what, std::string& error, Row row) {
    int rc;
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
        if (!row()) {
            return true;
        }
    }
    if (rc != SQLITE_DONE) {
        error = SqliteError(db, what);
        return false;
    }
    return true;
}

// The rows outlive their steps, so SQLite need not copy texts and blobs.
void BindText(sqlite3_stmt* stmt, int index, const std::string& text) {
    sqlite3_bind_text(stmt, index, text.data(), static_cast<int>(text.size()), SQLITE_STATIC);
}

void BindBlob(sqlite3_stmt* stmt, int index, const std::string& bytes) {
    // A zero-length blob, not NULL, for an empty body.
    sqlite3_bind_blob(stmt, index, bytes.empty() ? "" : bytes.data(),
                      static_cast<int>(bytes.size()), SQLITE_STATIC);
}

std::string ColumnText(sqlite3_stmt* stmt, int index) {
    const auto* text = sqlite3_column_text(stmt, index);
    return text != nullptr ? std::string(reinterpret_cast<const char*>(text),
                                         static_cast<size_t>(sqlite3_column_bytes(stmt, index)))
                           : std::string();
}

std::string ColumnBlob(sqlite3_stmt* stmt, int index) {
    const void* blob = sqlite3_column_blob(stmt, index);
    return blob != nullptr ? std::string(static_cast<const char*>(blob),
                                         static_cast<size_t>(sqlite3_column_bytes(stmt, index)))
                           : std::string();
}

bool Exec(sqlite3* db, const char* sql, std::string& error) {
    char* message = nullptr;
    if (sqlite3_exec(db, sql, nullptr, nullptr, &message) != SQLITE_OK) {
        error = message != nullptr ? message : sqlite3_errmsg(db);
        sqlite3_free(message);
        return false;
    }
    return true;
}

// PRAGMA user_version, or -1 when it cannot be read.
int SchemaVersion(sqlite3* db) {
    Statement s;
    if (sqlite3_prepare_v2(db, "PRAGMA user_version", -1, &s.stmt, nullptr) != SQLITE_OK ||
        sqlite3_step(s.stmt) != SQLITE_ROW) {
        return -1;
    }
    return sqlite3_column_int(s.stmt, 0);
}

std::string NewerSchema(const std::string& hostPath, int version) {
    return hostPath + ": the telemetry store has schema version " + std::to_string(version) +
           ", newer than this program knows (" + std::to_string(kSchemaVersion) + ")";
}

// Copies the write-ahead log into the database on a thread and connection
// of its own, so that no request waits for the checkpoint's disk syncs.
class Checkpointer {
  public:
    // `db` is this thread's own connection to the store.
    explicit Checkpointer(sqlite3* db) : m_db(db), m_thread([this] { Run(); }) {}
    ~Checkpointer() {
        {
            std::lock_guard lock(m_mutex);
            m_stopping = true;
        }
        m_wake.notify_one();
        m_thread.join();
        sqlite3_close(m_db);
    }
    Checkpointer(const Checkpointer&) = delete;
    Checkpointer& operator=(const Checkpointer&) = delete;

    // The writer's WAL hook: the log holds `pages` pages after a commit.
    void Committed(int pages) {
        if (pages < kCheckpointPages) {
            return;
        }
        {
            std::lock_guard lock(m_mutex);
            if (m_wanted) {
                return;
            }
            m_wanted = true;
        }
        m_wake.notify_one();
    }

    // SQLite's own automatic checkpoint threshold, and the log size at which
    // the writer checkpoints in the foreground (40 MiB of 4 KiB pages).
    static constexpr int kCheckpointPages = 1000;
    static constexpr int kForegroundPages = 10000;

  private:
    void Run() {
        std::unique_lock lock(m_mutex);
        while (true) {
            m_wake.wait(lock, [this] { return m_stopping || m_wanted; });
            if (m_stopping) {
                return;
            }
            m_wanted = false;
            lock.unlock();
            // Passive: copies what it can without holding up the writer.
            sqlite3_wal_checkpoint_v2(m_db, nullptr, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
            lock.lock();
        }
    }

    sqlite3* m_db;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_wanted = false;
    bool m_stopping = false;
    std::thread m_thread;
};

class SqliteWriter final : public StoreWriter {
  public:
    ~SqliteWriter() override {
        // The checkpointer's connection first: the writer's close then finds
        // itself the last and folds the log into the database.
        m_checkpointer.reset();
        m_begin.Finalize();
        m_commit.Finalize();
        m_rollback.Finalize();
        m_insertReport.Finalize();
        m_insertRejected.Finalize();
        sqlite3_close(m_db);
    }

    bool Open(const std::string& hostPath, std::string& error);

    bool Commit(std::span<const TelemetryRow> rows, std::vector<bool>& ok,
                std::string& error) override {
        ok.assign(rows.size(), false);
        if (!Step(m_begin)) {
            error = sqlite3_errmsg(m_db);
            return false;
        }
        for (size_t i = 0; i < rows.size(); ++i) {
            ok[i] = std::visit([this](const auto& row) { return Insert(row); }, rows[i]);
            if (!ok[i] && error.empty()) {
                error = sqlite3_errmsg(m_db);
            }
        }
        if (!Step(m_commit)) {
            error = sqlite3_errmsg(m_db);
            Step(m_rollback);
            ok.assign(rows.size(), false);
        }
        return error.empty();
    }

  private:
    bool Step(Statement& statement) {
        sqlite3_reset(statement.stmt);
        return sqlite3_step(statement.stmt) == SQLITE_DONE;
    }

    bool Insert(const ReportRow& row) {
        sqlite3_stmt* s = m_insertReport.stmt;
        sqlite3_reset(s);
        sqlite3_bind_int64(s, 1, row.receivedAt);
        BindText(s, 2, row.remote);
        sqlite3_bind_int(s, 3, row.tableNo);
        sqlite3_bind_int(s, 4, row.cid);
        sqlite3_bind_int(s, 5, row.tid);
        sqlite3_bind_int(s, 6, row.kid);
        BindText(s, 7, row.idex);
        sqlite3_bind_int64(s, 8, row.clientTime);
        BindText(s, 9, row.fields);
        BindBlob(s, 10, row.raw);
        const bool ok = sqlite3_step(s) == SQLITE_DONE;
        sqlite3_clear_bindings(s);
        return ok;
    }

    bool Insert(const RejectedRow& row) {
        sqlite3_stmt* s = m_insertRejected.stmt;
        sqlite3_reset(s);
        sqlite3_bind_int64(s, 1, row.receivedAt);
        BindText(s, 2, row.remote);
        BindText(s, 3, row.reason);
        BindBlob(s, 4, row.raw);
        const bool ok = sqlite3_step(s) == SQLITE_DONE;
        sqlite3_clear_bindings(s);
        return ok;
    }

    sqlite3* m_db = nullptr;
    Statement m_begin;
    Statement m_commit;
    Statement m_rollback;
    Statement m_insertReport;
    Statement m_insertRejected;
    std::unique_ptr<Checkpointer> m_checkpointer;
};

bool SqliteWriter::Open(const std::string& hostPath, std::string& error) {
    if (sqlite3_open_v2(hostPath.c_str(), &m_db,
                        SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                        nullptr) != SQLITE_OK) {
        error = SqliteError(m_db, hostPath);
        return false;
    }
    sqlite3_busy_timeout(m_db, 5000);
    std::string why;
    if (!Exec(m_db, "PRAGMA journal_mode=WAL", why) ||
        !Exec(m_db, "PRAGMA synchronous=NORMAL", why)) {
        error = hostPath + ": " + why;
        return false;
    }
    const int version = SchemaVersion(m_db);
    if (version > kSchemaVersion) {
        error = NewerSchema(hostPath, version);
        return false;
    }
    // Stores from before the version was kept hold the same tables: the
    // statements below take them as they are.
    const std::string schema = std::string("BEGIN IMMEDIATE;") + kSchema +
                               "PRAGMA user_version = " + std::to_string(kSchemaVersion) +
                               "; COMMIT;";
    if (!Exec(m_db, schema.c_str(), why)) {
        std::string ignored;
        Exec(m_db, "ROLLBACK", ignored);
        error = hostPath + ": " + why;
        return false;
    }
    auto prepare = [this](const char* sql, Statement& statement) {
        return sqlite3_prepare_v2(m_db, sql, -1, &statement.stmt, nullptr) == SQLITE_OK;
    };
    if (!prepare("BEGIN IMMEDIATE", m_begin) || !prepare("COMMIT", m_commit) ||
        !prepare("ROLLBACK", m_rollback) ||
        !prepare("INSERT INTO reports (received_at, remote, table_no, cid, tid, kid, idex, "
                 "client_time, fields, raw) VALUES (?,?,?,?,?,?,?,?,?,?)",
                 m_insertReport) ||
        !prepare("INSERT INTO rejected (received_at, remote, reason, raw) VALUES (?,?,?,?)",
                 m_insertRejected)) {
        error = SqliteError(m_db, hostPath + " (is it a telemetry store?)");
        return false;
    }
    sqlite3* checkpointDb = nullptr;
    if (sqlite3_open_v2(hostPath.c_str(), &checkpointDb, SQLITE_OPEN_READWRITE, nullptr) !=
        SQLITE_OK) {
        error = SqliteError(checkpointDb, hostPath);
        sqlite3_close(checkpointDb);
        return false;
    }
    m_checkpointer = std::make_unique<Checkpointer>(checkpointDb);
    // Replaces SQLite's own checkpoint after commits. Under steady load the
    // background checkpoint never finds the log without new pages, and only
    // a log checkpointed to its end starts over; so once the log has grown
    // far, the committing thread folds in the rest itself, as SQLite would.
    sqlite3_wal_hook(
        m_db,
        [](void* checkpointer, sqlite3* db, const char*, int pages) {
            if (pages >= Checkpointer::kForegroundPages) {
                sqlite3_wal_checkpoint_v2(db, nullptr, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
            } else {
                static_cast<Checkpointer*>(checkpointer)->Committed(pages);
            }
            return SQLITE_OK;
        },
        m_checkpointer.get());
    return true;
}

class SqliteReader final : public TelemetryReader {
  public:
    explicit SqliteReader(sqlite3* db) : m_db(db) {}
    ~SqliteReader() override { sqlite3_close(m_db); }

    bool ForEachReport(const ReportFilter& filter,
                       const std::function<bool(const StoredReport&)>& fn,
                       std::string& error) override {
        std::string sql = kReportColumns;
        std::vector<int64_t> values;
        auto where = [&](const char* condition, std::optional<int64_t> value) {
            if (value) {
                sql += values.empty() ? " WHERE " : " AND ";
                sql += condition;
                values.push_back(*value);
            }
        };
        where("table_no = ?", filter.tableNo);
        where("cid = ?", filter.cid);
        where("tid = ?", filter.tid);
        where("received_at >= ?", filter.since);
        sql += " ORDER BY id";
        Statement s;
        if (sqlite3_prepare_v2(m_db, sql.c_str(), -1, &s.stmt, nullptr) != SQLITE_OK) {
            error = SqliteError(m_db, "reading reports");
            return false;
        }
        for (size_t i = 0; i < values.size(); ++i) {
            sqlite3_bind_int64(s.stmt, static_cast<int>(i + 1), values[i]);
        }
        return StepRows(m_db, s.stmt, "reading reports", error, [&] {
            StoredReport r;
            r.id = sqlite3_column_int64(s.stmt, 0);
            r.row.receivedAt = sqlite3_column_int64(s.stmt, 1);
            r.row.remote = ColumnText(s.stmt, 2);
            r.row.tableNo = sqlite3_column_int(s.stmt, 3);
            r.row.cid = sqlite3_column_int(s.stmt, 4);
            r.row.tid = sqlite3_column_int(s.stmt, 5);
            r.row.kid = sqlite3_column_int(s.stmt, 6);
            r.row.idex = ColumnText(s.stmt, 7);
            r.row.clientTime = sqlite3_column_int64(s.stmt, 8);
            r.row.fields = ColumnText(s.stmt, 9);
            r.row.raw = ColumnBlob(s.stmt, 10);
            return fn(r);
        });
    }

    bool ForEachRejected(const std::function<bool(const StoredRejected&)>& fn,
                         std::string& error) override {
        Statement s;
        if (sqlite3_prepare_v2(m_db,
                               "SELECT id, received_at, remote, reason, raw FROM rejected "
                               "ORDER BY id",
                               -1, &s.stmt, nullptr) != SQLITE_OK) {
            error = SqliteError(m_db, "reading rejected records");
            return false;
        }
        return StepRows(m_db, s.stmt, "reading rejected records", error, [&] {
            StoredRejected r;
            r.id = sqlite3_column_int64(s.stmt, 0);
            r.row.receivedAt = sqlite3_column_int64(s.stmt, 1);
            r.row.remote = ColumnText(s.stmt, 2);
            r.row.reason = ColumnText(s.stmt, 3);
            r.row.raw = ColumnBlob(s.stmt, 4);
            return fn(r);
        });
    }

  private:
    sqlite3* m_db;
};

}  // namespace

std::unique_ptr<StoreWriter> OpenSqliteWriter(const std::string& hostPath, std::string& error) {
    auto writer = std::make_unique<SqliteWriter>();
    if (!writer->Open(hostPath, error)) {
        return nullptr;
    }
    return writer;
}

std::unique_ptr<TelemetryReader> OpenSqliteReader(const std::string& hostPath, std::string& error) {
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(hostPath.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        error = SqliteError(db, hostPath);
        sqlite3_close(db);
        return nullptr;
    }
    sqlite3_busy_timeout(db, 5000);
    const int version = SchemaVersion(db);
    if (version > kSchemaVersion) {
        error = NewerSchema(hostPath, version);
        sqlite3_close(db);
        return nullptr;
    }
    return std::make_unique<SqliteReader>(db);
}

}  // namespace zeph::server
