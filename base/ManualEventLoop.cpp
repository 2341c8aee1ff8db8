#include "base/ManualEventLoop.h"

#include <chrono>

namespace varonel {

ManualEventLoop::ManualEventLoop(LocalDateTime start) : m_start(start) {}

void ManualEventLoop::advance(std::int64_t ms) {
  pumpUntil(m_now + (ms < 0 ? 0 : ms), false);
}

void ManualEventLoop::setWallClock(LocalDateTime t) {
  m_start = t.addMs(-m_now);
}

void ManualEventLoop::idleUntil(std::int64_t wake, std::unique_lock<std::mutex>&) {
  if (wake > m_now) m_now = wake;
}

bool ManualEventLoop::runUntil(const std::function<bool()>& pred, int realTimeoutMs) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(realTimeoutMs);
  for (;;) {
    processPending();
    if (pred()) return true;
    std::unique_lock<std::mutex> lock(m_postMutex);
    if (m_posted.empty() && m_postCv.wait_until(lock, end) == std::cv_status::timeout && m_posted.empty()) {
      lock.unlock();
      processPending();
      return pred();
    }
  }
}

}  // namespace varonel
