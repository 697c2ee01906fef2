// A pacer for window effect tests: it records each wait and returns at
// once, or, gated, blocks the worker until the test lets it take more steps.
#pragma once

#include <condition_variable>
#include <mutex>
#include <vector>

#include "ui/anim/effect_worker.h"

namespace zeph::test {

class TestPacer : public ui::effect::IEffectPacer {
  public:
    explicit TestPacer(bool gated = false) : m_gated(gated) {}
    void Wait(unsigned ms) override {
        std::unique_lock lock(m_m);
        m_waits.push_back(ms);
        m_cv.wait(lock, [&] { return !m_gated || m_open > 0; });
        if (m_gated) {
            --m_open;
        }
    }
    void Open(int steps) {
        std::lock_guard lock(m_m);
        m_open += steps;
        m_cv.notify_all();
    }
    std::vector<unsigned> Waits() {
        std::lock_guard lock(m_m);
        return m_waits;
    }

  private:
    std::mutex m_m;
    std::condition_variable m_cv;
    std::vector<unsigned> m_waits;
    bool m_gated;
    int m_open = 0;
};

}  // namespace zeph::test
