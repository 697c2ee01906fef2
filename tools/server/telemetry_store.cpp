#include "tools/server/telemetry_store.h"

#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <future>
#include <memory>
#include <mutex>
#include <thread>
#include <variant>
#include <vector>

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

void BindText(sqlite3_stmt* stmt, int index, const std::string& text,
              sqlite3_destructor_type lifetime) {
    sqlite3_bind_text(stmt, index, text.data(), static_cast<int>(text.size()), lifetime);
}

void BindBlob(sqlite3_stmt* stmt, int index, const std::string& bytes,
              sqlite3_destructor_type lifetime) {
    // A zero-length blob, not NULL, for an empty body.
    sqlite3_bind_blob(stmt, index, bytes.empty() ? "" : bytes.data(),
                      static_cast<int>(bytes.size()), lifetime);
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

struct TelemetryStore::Impl {
    // A row on its way to the store. `waiter` is set when its Store call
    // waits for the commit.
    struct Pending {
        std::variant<ReportRow, RejectedRow> row;
        std::promise<bool>* waiter = nullptr;
    };

    // Rows that come while the writer is busy wait at most this long for
    // company before they are committed, or until this many have come.
    static constexpr auto kGather = std::chrono::milliseconds(2);
    static constexpr size_t kGatherRows = 1000;
    // Beyond this many queued rows Store waits: memory stays bounded when
    // the disk cannot keep up.
    static constexpr size_t kMaxQueued = 20000;

    sqlite3* db = nullptr;
    Statement begin;
    Statement commit;
    Statement rollback;
    Statement insertReport;
    Statement insertRejected;
    std::unique_ptr<Checkpointer> checkpointer;
    std::thread writer;

    mutable std::mutex mutex;
    std::condition_variable wake;  // the writer: rows came, or closing
    std::condition_variable room;  // Store calls waiting for queue space
    std::deque<Pending> queue;
    bool writerIdle = true;  // nothing queued or being committed
    bool failing = false;    // the last commit failed
    bool closing = false;
    std::string lastError;

    ~Impl() {
        // The checkpointer's connection first: the writer's close then finds
        // itself the last and folds the log into the database.
        checkpointer.reset();
        begin.Finalize();
        commit.Finalize();
        rollback.Finalize();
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

    bool Step(Statement& statement) {
        sqlite3_reset(statement.stmt);
        return sqlite3_step(statement.stmt) == SQLITE_DONE;
    }

    // The row outlives the step, so SQLite need not copy its texts.
    bool Insert(const ReportRow& row) {
        sqlite3_stmt* s = insertReport.stmt;
        sqlite3_reset(s);
        sqlite3_bind_int64(s, 1, row.receivedAt);
        BindText(s, 2, row.remote, SQLITE_STATIC);
        sqlite3_bind_int(s, 3, row.tableNo);
        sqlite3_bind_int(s, 4, row.cid);
        sqlite3_bind_int(s, 5, row.tid);
        sqlite3_bind_int(s, 6, row.kid);
        BindText(s, 7, row.idex, SQLITE_STATIC);
        sqlite3_bind_int64(s, 8, row.clientTime);
        BindText(s, 9, row.fields, SQLITE_STATIC);
        BindBlob(s, 10, row.raw, SQLITE_STATIC);
        const bool ok = sqlite3_step(s) == SQLITE_DONE;
        sqlite3_clear_bindings(s);
        return ok;
    }

    bool Insert(const RejectedRow& row) {
        sqlite3_stmt* s = insertRejected.stmt;
        sqlite3_reset(s);
        sqlite3_bind_int64(s, 1, row.receivedAt);
        BindText(s, 2, row.remote, SQLITE_STATIC);
        BindText(s, 3, row.reason, SQLITE_STATIC);
        BindBlob(s, 4, row.raw, SQLITE_STATIC);
        const bool ok = sqlite3_step(s) == SQLITE_DONE;
        sqlite3_clear_bindings(s);
        return ok;
    }

    // Commits one batch in one transaction; `ok[i]` tells whether row i is
    // stored. False with `error` set when any row is not.
    bool Commit(const std::deque<Pending>& batch, std::vector<bool>& ok, std::string& error) {
        ok.assign(batch.size(), false);
        if (!Step(begin)) {
            error = sqlite3_errmsg(db);
            return false;
        }
        for (size_t i = 0; i < batch.size(); ++i) {
            ok[i] = std::visit([this](const auto& row) { return Insert(row); }, batch[i].row);
            if (!ok[i] && error.empty()) {
                error = sqlite3_errmsg(db);
            }
        }
        if (!Step(commit)) {
            error = sqlite3_errmsg(db);
            Step(rollback);
            ok.assign(batch.size(), false);
        }
        return error.empty();
    }

    void Run() {
        std::deque<Pending> batch;
        std::vector<bool> ok;
        std::unique_lock lock(mutex);
        while (true) {
            wake.wait(lock, [this] { return closing || !queue.empty(); });
            if (queue.empty()) {
                return;  // closing, and everything is committed
            }
            writerIdle = false;
            // A waiting caller is served at once; rows answered already
            // gather a moment, so that a busy server commits many at a time.
            const auto waited = [this] {
                return std::any_of(queue.begin(), queue.end(),
                                   [](const Pending& p) { return p.waiter != nullptr; });
            };
            if (!waited()) {
                wake.wait_for(lock, kGather,
                              [&] { return closing || queue.size() >= kGatherRows || waited(); });
            }
            batch.swap(queue);
            room.notify_all();
            lock.unlock();
            std::string error;
            const bool stored = Commit(batch, ok, error);
            lock.lock();
            failing = !stored;
            if (!stored) {
                lastError = error;
            }
            // Idle before the waiters hear back: a caller's next lone row
            // must find it so.
            writerIdle = queue.empty();
            lock.unlock();
            size_t lost = 0;
            for (size_t i = 0; i < batch.size(); ++i) {
                if (batch[i].waiter != nullptr) {
                    batch[i].waiter->set_value(ok[i]);
                } else if (!ok[i]) {
                    ++lost;
                }
            }
            if (lost != 0) {
                // Answered already: only the operator can still learn of it.
                std::fprintf(stderr, "telemetry store: %zu acknowledged records not stored: %s\n",
                             lost, error.c_str());
            }
            batch.clear();
            lock.lock();
        }
    }

    bool Submit(std::variant<ReportRow, RejectedRow> row) {
        std::unique_lock lock(mutex);
        room.wait(lock, [this] { return closing || queue.size() < kMaxQueued; });
        if (closing) {
            lastError = "the store is closed";
            return false;
        }
        // Alone, or while commits fail, the caller waits for its own commit
        // and learns the truth; when others are already on their way, the
        // row joins them and the caller goes on.
        const bool wait = failing || (writerIdle && queue.empty());
        if (!wait) {
            queue.push_back(Pending{std::move(row), nullptr});
            if (queue.size() == kGatherRows) {
                wake.notify_one();
            }
            return true;
        }
        std::promise<bool> result;
        queue.push_back(Pending{std::move(row), &result});
        lock.unlock();
        wake.notify_one();
        return result.get_future().get();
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
    auto prepare = [&](const char* sql, Statement& statement) {
        return sqlite3_prepare_v2(impl->db, sql, -1, &statement.stmt, nullptr) == SQLITE_OK;
    };
    if (!prepare("BEGIN IMMEDIATE", impl->begin) || !prepare("COMMIT", impl->commit) ||
        !prepare("ROLLBACK", impl->rollback) ||
        sqlite3_prepare_v2(impl->db,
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
    sqlite3* checkpointDb = nullptr;
    if (sqlite3_open_v2(hostPath.c_str(), &checkpointDb, SQLITE_OPEN_READWRITE, nullptr) !=
        SQLITE_OK) {
        error = SqliteError(checkpointDb, hostPath);
        sqlite3_close(checkpointDb);
        return nullptr;
    }
    impl->checkpointer = std::make_unique<Checkpointer>(checkpointDb);
    // Replaces SQLite's own checkpoint after commits. Under steady load the
    // background checkpoint never finds the log without new pages, and only
    // a log checkpointed to its end starts over; so once the log has grown
    // far, the committing thread folds in the rest itself, as SQLite would.
    sqlite3_wal_hook(
        impl->db,
        [](void* checkpointer, sqlite3* db, const char*, int pages) {
            if (pages >= Checkpointer::kForegroundPages) {
                sqlite3_wal_checkpoint_v2(db, nullptr, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
            } else {
                static_cast<Checkpointer*>(checkpointer)->Committed(pages);
            }
            return SQLITE_OK;
        },
        impl->checkpointer.get());
    Impl* writer = impl.get();
    impl->writer = std::thread([writer] { writer->Run(); });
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
    m_impl->room.notify_all();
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
