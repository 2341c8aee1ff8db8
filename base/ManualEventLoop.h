#pragma once

#include <functional>

#include "base/ScheduledEventLoop.h"

namespace varonel {

// Virtual time for tests: nothing happens until the test advances the clock. advance(218000) fires every timer
// that falls due on the way, in due order, and runs the posted tasks; a handler's pumpFor advances the same clock.
class ManualEventLoop : public ScheduledEventLoop {
 public:
  explicit ManualEventLoop(LocalDateTime start = LocalDateTime{2026, 1, 5, 9, 0, 0, 0});

  std::int64_t ticks() const override { return m_now; }
  LocalDateTime now() const override { return m_start.addMs(m_now); }

  // Moves virtual time forward by ms, handling everything that falls due (does not stop at terminate()).
  void advance(std::int64_t ms);
  // Sets the wall clock reading without moving the tick counter (the user changed the clock).
  void setWallClock(LocalDateTime t);

  // Workers run on real threads: wait (in real time, up to realTimeoutMs) until pred() holds, running the tasks
  // they post. Virtual time does not move. Returns pred().
  bool runUntil(const std::function<bool()>& pred, int realTimeoutMs = 10000);

 protected:
  std::int64_t currentMs() const override { return m_now; }
  void idleUntil(std::int64_t wake, std::unique_lock<std::mutex>& postLock) override;

 private:
  LocalDateTime m_start;
  std::int64_t m_now = 0;
};

}  // namespace varonel
