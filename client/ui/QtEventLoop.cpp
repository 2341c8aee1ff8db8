#include "client/ui/QtEventLoop.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QEventLoop>
#include <QTimer>
#include <algorithm>

namespace varonel {
namespace {

// Desktop-timer semantics over QTimer: enabling an enabled timer changes nothing; a new interval restarts an
// enabled timer. Qt does not re-enter a timer whose handler is still running.
// A time scale above 1 runs the timer that many times faster.
class QtTimer : public Timer {
 public:
  QtTimer(std::function<void()> onTick, int scale) : m_scale(scale) {
    m_timer.setTimerType(Qt::PreciseTimer);
    m_timer.setInterval(m_interval);
    QObject::connect(&m_timer, &QTimer::timeout, [fn = std::move(onTick)] { fn(); });
  }
  void setInterval(int ms) override {
    if (ms == m_interval) return;
    m_interval = ms;
    m_timer.setInterval(ms > 0 ? std::max(1, ms / m_scale) : ms);
    if (m_enabled) restart();
  }
  int interval() const override { return m_interval; }
  void setEnabled(bool on) override {
    if (on == m_enabled) return;
    m_enabled = on;
    if (on) {
      restart();
    } else {
      m_timer.stop();
    }
  }
  bool enabled() const override { return m_enabled; }

 private:
  void restart() {
    if (m_interval > 0) {
      m_timer.start();
    } else {
      m_timer.stop();
    }
  }
  QTimer m_timer;
  int m_scale;
  int m_interval = 1000;
  bool m_enabled = false;
};

}  // namespace

QtEventLoop::QtEventLoop() {
  m_clock.start();
}
QtEventLoop::~QtEventLoop() = default;

std::unique_ptr<Timer> QtEventLoop::createTimer(std::function<void()> onTick) {
  return std::make_unique<QtTimer>(
      [this, fn = std::move(onTick)] {
        fn();
        endFulfilledWaits();
      },
      m_scale);
}

void QtEventLoop::post(std::function<void()> task) {
  QMetaObject::invokeMethod(
      &m_context,
      [this, t = std::move(task)] {
        t();
        endFulfilledWaits();
      },
      Qt::QueuedConnection);
}

void QtEventLoop::endFulfilledWaits() {
  for (const Wait& w : m_waits) {
    if (w.done && (*w.done)()) w.loop->quit();
  }
}

void QtEventLoop::pumpFor(int ms) {
  pumpForUntil(ms, {});
}

bool QtEventLoop::pumpForUntil(int ms, const std::function<bool()>& done) {
  if (m_terminating) {
    processPending();
    return done && done();
  }
  QEventLoop loop;
  QTimer::singleShot((std::max(ms, 0) + m_scale - 1) / m_scale, Qt::PreciseTimer, &loop, &QEventLoop::quit);
  m_waits.push_back(Wait{&loop, done ? &done : nullptr});
  loop.exec();
  m_waits.erase(std::remove_if(m_waits.begin(), m_waits.end(), [&](const Wait& w) { return w.loop == &loop; }),
                m_waits.end());
  return done && done();
}

void QtEventLoop::processPending() {
  QCoreApplication::sendPostedEvents();
  QCoreApplication::processEvents(QEventLoop::AllEvents);
}

std::int64_t QtEventLoop::ticks() const {
  if (m_scale == 1) return m_clock.elapsed();
  return m_scaleBaseMs + (m_clock.nsecsElapsed() - m_scaleOriginNs) / 1000 * m_scale / 1000;
}

void QtEventLoop::setTimeScale(int scale) {
  if (scale < 1) scale = 1;
  const std::int64_t base = ticks();
  const LocalDateTime wall = now();
  m_scaleOriginNs = m_clock.nsecsElapsed();
  m_scaleBaseMs = base;
  m_wallOrigin = wall;
  m_scale = scale;
}

LocalDateTime QtEventLoop::now() const {
  // A faster clock runs on from the wall time it was started at.
  if (m_scale != 1) return m_wallOrigin.addMs(ticks() - m_scaleBaseMs);
  const QDateTime dt = QDateTime::currentDateTime();
  const QDate d = dt.date();
  const QTime t = dt.time();
  return LocalDateTime{d.year(), d.month(), d.day(), t.hour(), t.minute(), t.second(), t.msec()};
}

void QtEventLoop::terminate() {
  m_terminating = true;
  // End every wait in progress.
  QMetaObject::invokeMethod(
      &m_context,
      [this] {
        for (const Wait& w : m_waits)
          w.loop->quit();
      },
      Qt::QueuedConnection);
}

}  // namespace varonel
