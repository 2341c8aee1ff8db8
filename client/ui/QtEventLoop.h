#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <atomic>
#include <vector>

class QEventLoop;

#include "base/EventLoop.h"

namespace varonel {

// The EventLoop of the windows: QTimer and the Qt event queue of the GUI thread.
class QtEventLoop : public EventLoop {
 public:
  QtEventLoop();
  ~QtEventLoop() override;

  std::unique_ptr<Timer> createTimer(std::function<void()> onTick) override;
  void post(std::function<void()> task) override;
  void pumpFor(int ms) override;
  bool pumpForUntil(int ms, const std::function<bool()>& done) override;
  void processPending() override;
  std::int64_t ticks() const override;
  LocalDateTime now() const override;
  void terminate() override;
  bool terminating() const override { return m_terminating.load(); }

  // Runs the clock the loop's users read (ticks() and now()), every timer and every wait `scale` times faster than
  // real time, for checks against a development service. Call it before any timer is created; 1 is real time.
  void setTimeScale(int scale);

 private:
  QObject m_context;  // lives in the GUI thread; queued calls run there
  QElapsedTimer m_clock;
  int m_scale = 1;
  std::int64_t m_scaleBaseMs = 0;  // ticks() when the scale was set
  qint64 m_scaleOriginNs = 0;      // m_clock then
  LocalDateTime m_wallOrigin{};    // now() then
  std::atomic<bool> m_terminating{false};
  struct Wait {
    QEventLoop* loop;
    const std::function<bool()>* done;  // null for a plain wait
  };
  // Ends every wait whose condition now holds (after a posted task or a timer handler).
  void endFulfilledWaits();
  std::vector<Wait> m_waits;  // nested waits in progress, innermost last
};

}  // namespace varonel
