#include "tools/server/telemetry_store.h"

#include <sqlite3.h>

#include <condition_variable>
#include <deque>
#include <future>
#include <mutex>
#include <thread>
#include <variant>

namespace zeph::server {
namespace {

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

void BindText(sqlite3_stmt* stmt, int index, const std::string& text) {
    sqlite3_bind_text(stmt, index, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
}

void BindBlob(sqlite3_stmt* stmt, int index, const std::string& bytes) {
    // A zero-length blob, not NULL, for an empty body.
    sqlite3_bind_blob(stmt, index, bytes.empty() ? "" : bytes.data(),
                      static_cast<int>(bytes.size()), SQLITE_TRANSIENT);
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

}  // namespace

struct TelemetryStore::Impl {
    struct Item {
        std::variant<ReportRow, RejectedRow> row;
        std::promise<bool> done;
    };

    sqlite3* db = nullptr;
    Statement insertReport;
    Statement insertRejected;
    std::thread writer;

    mutable std::mutex mutex;
    std::condition_variable wake;
    std::deque<Item> queue;
    bool closing = false;
    std::string lastError;

    ~Impl() {
        insertReport.Finalize();
        insertRejected.Finalize();
        sqlite3_close(db);
    }

    bool Exec(const char* sql, std::string& error) {
        char* message = nullptr;
        if (sqlite3_exec(db, sql, nullptr, nullptr, &message) != SQLITE_OK) {
            error = message != nullptr ? message : sqlite3_errmsg(db);
            sqlite3_free(message);
            return false;
        }
        return true;
    }

    bool Insert(const ReportRow& row) {
        sqlite3_stmt* s = insertReport.stmt;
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
        return sqlite3_step(s) == SQLITE_DONE;
    }

    bool Insert(const RejectedRow& row) {
        sqlite3_stmt* s = insertRejected.stmt;
        sqlite3_reset(s);
        sqlite3_bind_int64(s, 1, row.receivedAt);
        BindText(s, 2, row.remote);
        BindText(s, 3, row.reason);
        BindBlob(s, 4, row.raw);
        return sqlite3_step(s) == SQLITE_DONE;
    }

    // Commits one batch; every item learns whether its row is stored.
    void Commit(std::deque<Item>& batch) {
        std::string error;
        std::vector<bool> ok(batch.size(), false);
        if (Exec("BEGIN IMMEDIATE", error)) {
            for (size_t i = 0; i < batch.size(); ++i) {
                ok[i] = std::visit([this](const auto& row) { return Insert(row); }, batch[i].row);
                if (!ok[i] && error.empty()) {
                    error = sqlite3_errmsg(db);
                }
            }
            if (!Exec("COMMIT", error)) {
                std::string ignored;
                Exec("ROLLBACK", ignored);
                ok.assign(batch.size(), false);
            }
        }
        if (!error.empty()) {
            std::lock_guard lock(mutex);
            lastError = error;
        }
        for (size_t i = 0; i < batch.size(); ++i) {
            batch[i].done.set_value(ok[i]);
        }
    }

    void Run() {
        std::unique_lock lock(mutex);
        while (true) {
            wake.wait(lock, [this] { return closing || !queue.empty(); });
            if (queue.empty()) {
                return;  // closing and drained
            }
            std::deque<Item> batch;
            batch.swap(queue);
            lock.unlock();
            Commit(batch);
            lock.lock();
        }
    }

    bool Submit(std::variant<ReportRow, RejectedRow> row) {
        std::future<bool> result;
        {
            std::lock_guard lock(mutex);
            if (closing) {
                lastError = "the store is closed";
                return false;
            }
            queue.push_back(Item{std::move(row), {}});
            result = queue.back().done.get_future();
        }
        wake.notify_one();
        return result.get();
    }
};

std::unique_ptr<TelemetryStore> TelemetryStore::Open(const std::string& hostPath,
                                                     std::string& error) {
    auto impl = std::make_unique<Impl>();
    if (sqlite3_open_v2(hostPath.c_str(), &impl->db,
                        SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                        nullptr) != SQLITE_OK) {
        error = SqliteError(impl->db, hostPath);
        return nullptr;
    }
    sqlite3_busy_timeout(impl->db, 5000);
    std::string why;
    if (!impl->Exec("PRAGMA journal_mode=WAL", why) ||
        !impl->Exec("PRAGMA synchronous=NORMAL", why) || !impl->Exec(kSchema, why)) {
        error = hostPath + ": " + why;
        return nullptr;
    }
    if (sqlite3_prepare_v2(impl->db,
                           "INSERT INTO reports (received_at, remote, table_no, cid, tid, kid, "
                           "idex, client_time, fields, raw) VALUES (?,?,?,?,?,?,?,?,?,?)",
                           -1, &impl->insertReport.stmt, nullptr) != SQLITE_OK ||
        sqlite3_prepare_v2(impl->db,
                           "INSERT INTO rejected (received_at, remote, reason, raw) "
                           "VALUES (?,?,?,?)",
                           -1, &impl->insertRejected.stmt, nullptr) != SQLITE_OK) {
        error = SqliteError(impl->db, hostPath + " (is it a telemetry store?)");
        return nullptr;
    }
    Impl* raw = impl.get();
    impl->writer = std::thread([raw] { raw->Run(); });
    return std::unique_ptr<TelemetryStore>(new TelemetryStore(std::move(impl)));
}

TelemetryStore::TelemetryStore(std::unique_ptr<Impl> impl) : m_impl(std::move(impl)) {}

TelemetryStore::~TelemetryStore() {
    Close();
}

void TelemetryStore::Close() {
    {
        std::lock_guard lock(m_impl->mutex);
        m_impl->closing = true;
    }
    m_impl->wake.notify_one();
    if (m_impl->writer.joinable()) {
        m_impl->writer.join();
    }
}

bool TelemetryStore::Store(ReportRow row) {
    return m_impl->Submit(std::move(row));
}

bool TelemetryStore::Store(RejectedRow row) {
    return m_impl->Submit(std::move(row));
}

std::string TelemetryStore::LastError() const {
    std::lock_guard lock(m_impl->mutex);
    return m_impl->lastError;
}

std::unique_ptr<TelemetryReader> TelemetryReader::Open(const std::string& hostPath,
                                                       std::string& error) {
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(hostPath.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        error = SqliteError(db, hostPath);
        sqlite3_close(db);
        return nullptr;
    }
    sqlite3_busy_timeout(db, 5000);
    return std::unique_ptr<TelemetryReader>(new TelemetryReader(db));
}

TelemetryReader::~TelemetryReader() {
    sqlite3_close(static_cast<sqlite3*>(m_db));
}

bool TelemetryReader::ForEachReport(std::optional<int32_t> tableNo,
                                    const std::function<bool(const StoredReport&)>& fn,
                                    std::string& error) {
    auto* db = static_cast<sqlite3*>(m_db);
    Statement s;
    const char* sql = tableNo ? "SELECT id, received_at, remote, table_no, cid, tid, kid, idex, "
                                "client_time, fields, raw FROM reports WHERE table_no = ? "
                                "ORDER BY id"
                              : "SELECT id, received_at, remote, table_no, cid, tid, kid, idex, "
                                "client_time, fields, raw FROM reports ORDER BY id";
    if (sqlite3_prepare_v2(db, sql, -1, &s.stmt, nullptr) != SQLITE_OK) {
        error = SqliteError(db, "reading reports");
        return false;
    }
    if (tableNo) {
        sqlite3_bind_int(s.stmt, 1, *tableNo);
    }
    return StepRows(db, s.stmt, "reading reports", error, [&] {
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

bool TelemetryReader::ForEachRejected(const std::function<bool(const StoredRejected&)>& fn,
                                      std::string& error) {
    auto* db = static_cast<sqlite3*>(m_db);
    Statement s;
    if (sqlite3_prepare_v2(db,
                           "SELECT id, received_at, remote, reason, raw FROM rejected "
                           "ORDER BY id",
                           -1, &s.stmt, nullptr) != SQLITE_OK) {
        error = SqliteError(db, "reading rejected records");
        return false;
    }
    return StepRows(db, s.stmt, "reading rejected records", error, [&] {
        StoredRejected r;
        r.id = sqlite3_column_int64(s.stmt, 0);
        r.row.receivedAt = sqlite3_column_int64(s.stmt, 1);
        r.row.remote = ColumnText(s.stmt, 2);
        r.row.reason = ColumnText(s.stmt, 3);
        r.row.raw = ColumnBlob(s.stmt, 4);
        return fn(r);
    });
}

}  // namespace zeph::server
