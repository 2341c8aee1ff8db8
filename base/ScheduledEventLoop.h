#pragma once

#include <atomic>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <vector>

#include "base/EventLoop.h"

namespace varonel {

// The timer queue and the posted-task queue shared by the loops that do not use a toolkit: the virtual-time loop
// of the tests and the real-time loop of the console front. The subclass supplies the clock and the idle wait.
//
// Timer semantics follow the desktop toolkits: a timer first fires one interval after it was enabled, then every
// interval after each firing; enabling an enabled timer changes nothing; changing the interval of an enabled timer
// restarts it; an interval of 0 never fires. A timer is not re-entered while its own handler runs (a handler that
// pumps sees the other timers fire, not itself). Timers due at the same moment fire in the order they were armed.
class ScheduledEventLoop : public EventLoop {
 public:
  ScheduledEventLoop();
  ~ScheduledEventLoop() override;

  std::unique_ptr<Timer> createTimer(std::function<void()> onTick) override;
  void post(std::function<void()> task) override;
  void pumpFor(int ms) override;
  bool pumpForUntil(int ms, const std::function<bool()>& done) override;
  void processPending() override;
  void terminate() override;
  bool terminating() const override { return m_terminating.load(); }

  // Number of timers currently enabled (for diagnostics and tests).
  int enabledTimerCount() const;

 protected:
  struct TimerRec;
  class TimerHandle;

  // Runs events until the clock reaches deadline (or terminating, when stopOnTerminate), or until done (when given)
  // holds after a handled event.
  void pumpUntil(std::int64_t deadline, bool stopOnTerminate, const std::function<bool()>* done = nullptr);
  // A subclass's own reason to end the current pump early (checked with terminating()).
  virtual bool stopRequested() const { return false; }
  // Clock of the subclass, in the same unit as ticks().
  virtual std::int64_t currentMs() const = 0;
  // Nothing is due before wake: let the clock reach wake, or return earlier when a task gets posted.
  virtual void idleUntil(std::int64_t wake, std::unique_lock<std::mutex>& postLock) = 0;

  bool runPosted();
  std::shared_ptr<TimerRec> nextDueTimer() const;
  void fire(const std::shared_ptr<TimerRec>& t);
  void arm(TimerRec& t);

  mutable std::mutex m_postMutex;
  std::condition_variable m_postCv;
  std::deque<std::function<void()>> m_posted;

 private:
  friend class TimerHandle;
  std::vector<std::shared_ptr<TimerRec>> m_timers;
  std::uint64_t m_seq = 0;
  std::atomic<bool> m_terminating{false};
};

}  // namespace varonel
