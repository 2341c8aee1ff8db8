#pragma once

#include "base/ScheduledEventLoop.h"

namespace varonel {

// Real time without a toolkit: the console front's loop. run() handles events until quit() or terminate().
class SystemEventLoop : public ScheduledEventLoop {
 public:
  SystemEventLoop();

  std::int64_t ticks() const override { return currentMs(); }
  LocalDateTime now() const override;

  void run();
  void quit();

 protected:
  std::int64_t currentMs() const override;
  void idleUntil(std::int64_t wake, std::unique_lock<std::mutex>& postLock) override;
  bool stopRequested() const override { return m_quit.load(); }

 private:
  std::atomic<bool> m_quit{false};
};

}  // namespace varonel
