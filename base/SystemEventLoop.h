#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <vector>

#include "base/ScheduledEventLoop.h"

namespace varonel {

// Real time without a toolkit: the console front's loop. run() handles events until quit() or terminate().
//
// Every wait of the loop is one poll(): on a descriptor that posted tasks, terminate() and quit() wake, and on the
// descriptors being watched (standard input, a signal descriptor). So a front waiting for its input still handles
// a signal, a timer or a worker's result at once.
class SystemEventLoop : public ScheduledEventLoop {
 public:
  SystemEventLoop();
  ~SystemEventLoop() override;
  SystemEventLoop(const SystemEventLoop&) = delete;
  SystemEventLoop& operator=(const SystemEventLoop&) = delete;

  std::int64_t ticks() const override { return currentMs(); }
  LocalDateTime now() const override;
  void post(std::function<void()> task) override;
  void terminate() override;

  void run();
  void quit();

  // Runs the clock the loop's users read (ticks() and now()), every timer and every wait `scale` times faster than
  // real time, for checks against a development service: a 218 s timer fires after 2.18 s at 100. Call it before
  // the loop is used; 1 is real time.
  void setTimeScale(int scale);
  int timeScale() const { return m_scale; }

  // A descriptor being watched; destroying it ends the watch (also from inside its own handler).
  class Watch {
   public:
    virtual ~Watch() = default;
  };
  // Calls onReadable on the loop's thread, from whatever wait the loop is in, whenever fd has something to read, has
  // reached its end or failed. While onReadable runs, fd is left out of the waits: a handler that pumps the loop is
  // not entered again for its own descriptor. The handler must read what is there or end the watch, or it is called
  // again at once. Call on the loop's thread.
  [[nodiscard]] std::unique_ptr<Watch> watchReadable(int fd, std::function<void()> onReadable);

 protected:
  std::int64_t currentMs() const override;
  void idleUntil(std::int64_t wake, std::unique_lock<std::mutex>& postLock) override;
  bool stopRequested() const override { return m_quit.load(); }

 private:
  struct WatchRec;
  class WatchHandle;
  void wake();

  int m_scale = 1;
  std::chrono::steady_clock::time_point m_scaleOrigin;  // when the scale was set
  std::int64_t m_scaleBaseMs = 0;                       // currentMs() then
  LocalDateTime m_wallOrigin{};                         // now() then
  std::atomic<bool> m_quit{false};
  int m_wakeFd = -1;
  std::vector<std::shared_ptr<WatchRec>> m_watches;  // the loop's thread only
};

}  // namespace varonel
