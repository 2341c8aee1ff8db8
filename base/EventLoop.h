#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "base/LocalDateTime.h"

namespace varonel {

// A repeating timer owned by a window's logic. Created stopped, like a designer timer; enabling it (again)
// starts a fresh interval. Destroying it stops it.
class Timer {
 public:
  virtual ~Timer() = default;
  virtual void setInterval(int ms) = 0;
  virtual int interval() const = 0;
  virtual void setEnabled(bool on) = 0;
  virtual bool enabled() const = 0;
};

// The one thread on which every handler runs, and the clock the logic reads.
class EventLoop {
 public:
  virtual ~EventLoop() = default;
  virtual std::unique_ptr<Timer> createTimer(std::function<void()> onTick) = 0;
  // Any thread -> the loop's thread; tasks run in the order they were posted.
  virtual void post(std::function<void()> task) = 0;
  // Waits ms milliseconds while handling events (re-entrant); returns early once terminating() is set.
  virtual void pumpFor(int ms) = 0;
  // Like pumpFor, but also returns as soon as done() holds; done() is looked at after every posted task and timer
  // handler that ran, so a worker's posted result ends the wait at once. Returns done().
  virtual bool pumpForUntil(int ms, const std::function<bool()>& done) = 0;
  // Handles what is queued now, then returns.
  virtual void processPending() = 0;
  // Monotonic milliseconds.
  virtual std::int64_t ticks() const = 0;
  virtual LocalDateTime now() const = 0;

  // The application is ending: waits return early and no new wait blocks.
  virtual void terminate() = 0;
  virtual bool terminating() const = 0;
};

// Waits the given time while processing events; returns early when the application is terminating.
inline void PumpWait(EventLoop& loop, int ms) {
  if (ms <= 0 || loop.terminating()) {
    loop.processPending();
    return;
  }
  loop.pumpFor(ms);
}

// A wait for a value that another handler or a worker fills: handles events until done() holds, for at most
// totalMs milliseconds (less when the application is terminating). A value already there means no wait at all.
// Returns done().
inline bool PumpUntil(EventLoop& loop, int totalMs, const std::function<bool()>& done) {
  if (done()) return true;
  if (totalMs <= 0 || loop.terminating()) {
    loop.processPending();
    return done();
  }
  return loop.pumpForUntil(totalMs, done);
}

}  // namespace varonel
