// The GLib main-context thread and its job queue.
#include "platform/desktop/glib_loop.h"

#include <glib.h>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

namespace zeph::platform::internal {

// State sits behind a unique_ptr so its address, which is handed to the thread lambda and to every
// GLib callback, stays fixed for the whole life of the GlibLoopThread.
struct GlibLoopThread::State {
    // Members initialise in declaration order, so the context exists before the next line binds
    // the loop to it.
    GMainContext* context = g_main_context_new();
    GMainLoop* loop = g_main_loop_new(context, FALSE);
    std::mutex m;
    std::condition_variable ready;
    bool running = false;
    std::deque<std::function<void()>> jobs;
    // Stays a default id, which equals no running thread's id, until Run sets it under m;
    // IsLoopThread reads it under the same lock.
    std::thread::id threadId;
    std::thread thread;

    ~State() {
        g_main_loop_unref(loop);
        g_main_context_unref(context);
    }

    // Our own queue rather than one idle source per job: GLib does not
    // promise to dispatch equal-priority sources in the order they came.
    static gboolean Drain(gpointer data) {
        auto* s = static_cast<State*>(data);
        // Each job runs outside the lock, so a job may Post further jobs without deadlocking;
        // those are appended and run by this same pass, in order.
        for (;;) {
            std::function<void()> job;
            {
                std::lock_guard lock(s->m);
                if (s->jobs.empty()) {
                    return G_SOURCE_REMOVE;
                }
                job = std::move(s->jobs.front());
                s->jobs.pop_front();
            }
            job();
        }
    }

    static gboolean Quit(gpointer data) {
        g_main_loop_quit(static_cast<State*>(data)->loop);
        return G_SOURCE_REMOVE;
    }

    void Run() {
        // Making the context thread-default here makes GIO objects created inside jobs deliver
        // their callbacks on this loop.
        g_main_context_push_thread_default(context);
        {
            std::lock_guard lock(m);
            threadId = std::this_thread::get_id();
            running = true;
        }
        // Wakes the constructor, which waits for running to become true.
        ready.notify_all();
        g_main_loop_run(loop);
        // Runs jobs posted after Quit was queued but not yet drained when the loop stopped.
        Drain(this);
        // Let sources the last jobs released finish their work.
        while (g_main_context_iteration(context, FALSE)) {
        }
        g_main_context_pop_thread_default(context);
    }
};

GlibLoopThread::GlibLoopThread() : m_state(std::make_unique<State>()) {
    State* s = m_state.get();
    // The thread starts only after State is fully built; the wait that follows returns once Run
    // has set threadId, so IsLoopThread is right as soon as construction ends.
    s->thread = std::thread([s] { s->Run(); });
    std::unique_lock lock(s->m);
    s->ready.wait(lock, [s] { return s->running; });
}

GlibLoopThread::~GlibLoopThread() {
    // Quit is queued as a source on the loop's own context, so the loop stops from inside; join
    // then waits for Run's final drain.
    g_main_context_invoke(m_state->context, &State::Quit, m_state.get());
    m_state->thread.join();
}

void GlibLoopThread::Post(std::function<void()> job) {
    {
        std::lock_guard lock(m_state->m);
        m_state->jobs.push_back(std::move(job));
    }
    // One idle source per Post: the first to fire drains the whole queue, and any later ones find
    // it empty and remove themselves.
    GSource* source = g_idle_source_new();
    g_source_set_priority(source, G_PRIORITY_DEFAULT);
    g_source_set_callback(source, &State::Drain, m_state.get(), nullptr);
    g_source_attach(source, m_state->context);
    g_source_unref(source);
}

void GlibLoopThread::RunAndWait(const std::function<void()>& job) {
    // On the loop thread, waiting would block the only thread that can run the job, so it runs in
    // place.
    if (IsLoopThread()) {
        job();
        return;
    }
    // These live on the caller's stack; the caller does not return before done is set, so they
    // outlive the job's use of them.
    std::mutex m;
    std::condition_variable cv;
    bool done = false;
    Post([&] {
        job();
        std::lock_guard lock(m);
        done = true;
        cv.notify_all();
    });
    std::unique_lock lock(m);
    cv.wait(lock, [&] { return done; });
}

bool GlibLoopThread::IsLoopThread() const {
    std::lock_guard lock(m_state->m);
    return m_state->threadId == std::this_thread::get_id();
}

}  // namespace zeph::platform::internal
