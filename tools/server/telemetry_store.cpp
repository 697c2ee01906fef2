#include "tools/server/telemetry_store.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

#include "tools/server/postgres_store.h"
#include "tools/server/sqlite_store.h"
#include "tools/server/store_location.h"
#include "tools/server/store_writer.h"

namespace zeph::server {

struct TelemetryStore::Impl {
    // Rows that come while the writer is busy wait at most this long for
    // company before they are committed, or until this many have come.
    static constexpr auto kGather = std::chrono::milliseconds(2);
    static constexpr size_t kGatherRows = 1000;
    // Beyond this many queued rows Store waits: memory stays bounded when
    // the database cannot keep up.
    static constexpr size_t kMaxQueued = 20000;

    std::unique_ptr<StoreWriter> database;
    std::thread writer;

    mutable std::mutex mutex;
    std::condition_variable wake;  // the writer: rows came, or closing
    std::condition_variable room;  // Store calls waiting for queue space
    // Queued rows; a row's waiter is set when its Store call waits for the
    // commit.
    std::vector<TelemetryRow> rows;
    std::vector<std::promise<bool>*> waiters;
    size_t waiting = 0;      // non-null waiters queued
    bool writerIdle = true;  // nothing queued or being committed
    bool failing = false;    // the last commit failed
    bool closing = false;
    std::string lastError;

    void Run() {
        std::vector<TelemetryRow> batch;
        std::vector<std::promise<bool>*> batchWaiters;
        std::vector<bool> ok;
        std::unique_lock lock(mutex);
        while (true) {
            wake.wait(lock, [this] { return closing || !rows.empty(); });
            if (rows.empty()) {
                return;  // closing, and everything is committed
            }
            writerIdle = false;
            // A waiting caller is served at once; rows answered already
            // gather a moment, so that a busy server commits many at a time.
            if (waiting == 0) {
                wake.wait_for(lock, kGather, [this] {
                    return closing || rows.size() >= kGatherRows || waiting != 0;
                });
            }
            batch.swap(rows);
            batchWaiters.swap(waiters);
            waiting = 0;
            room.notify_all();
            lock.unlock();
            std::string error;
            const bool stored = database->Commit(batch, ok, error);
            lock.lock();
            failing = !stored;
            if (!stored) {
                lastError = error;
            }
            // Idle before the waiters hear back: a caller's next lone row
            // must find it so.
            writerIdle = rows.empty();
            lock.unlock();
            size_t lost = 0;
            for (size_t i = 0; i < batch.size(); ++i) {
                if (batchWaiters[i] != nullptr) {
                    batchWaiters[i]->set_value(ok[i]);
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
            batchWaiters.clear();
            lock.lock();
        }
    }

    bool Submit(TelemetryRow row) {
        std::unique_lock lock(mutex);
        room.wait(lock, [this] { return closing || rows.size() < kMaxQueued; });
        if (closing) {
            lastError = "the store is closed";
            return false;
        }
        // Alone, or while commits fail, the caller waits for its own commit
        // and learns the truth; when others are already on their way, the
        // row joins them and the caller goes on.
        if (!failing && !(writerIdle && rows.empty())) {
            rows.push_back(std::move(row));
            waiters.push_back(nullptr);
            if (rows.size() == kGatherRows) {
                wake.notify_one();
            }
            return true;
        }
        std::promise<bool> result;
        rows.push_back(std::move(row));
        waiters.push_back(&result);
        ++waiting;
        lock.unlock();
        wake.notify_one();
        return result.get_future().get();
    }
};

std::unique_ptr<TelemetryStore> TelemetryStore::Open(const std::string& location,
                                                     std::string& error) {
    std::unique_ptr<StoreWriter> writer = StoreKindOf(location) == StoreKind::Postgres
                                              ? OpenPostgresWriter(location, error)
                                              : OpenSqliteWriter(location, error);
    if (!writer) {
        return nullptr;
    }
    return std::make_unique<TelemetryStore>(std::move(writer));
}

TelemetryStore::TelemetryStore(std::unique_ptr<StoreWriter> writer)
    : m_impl(std::make_unique<Impl>()) {
    m_impl->database = std::move(writer);
    Impl* impl = m_impl.get();
    m_impl->writer = std::thread([impl] { impl->Run(); });
}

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

}  // namespace zeph::server
