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
class QtTimer : public Timer {
 public:
  explicit QtTimer(std::function<void()> onTick) {
    m_timer.setTimerType(Qt::PreciseTimer);
    m_timer.setInterval(1000);
    QObject::connect(&m_timer, &QTimer::timeout, [fn = std::move(onTick)] { fn(); });
  }
  void setInterval(int ms) override {
    if (ms == m_timer.interval()) return;
    m_timer.setInterval(ms);
    if (m_enabled) restart();
  }
  int interval() const override { return m_timer.interval(); }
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
    if (m_timer.interval() > 0) {
      m_timer.start();
    } else {
      m_timer.stop();
    }
  }
  QTimer m_timer;
  bool m_enabled = false;
};

}  // namespace

QtEventLoop::QtEventLoop() {
  m_clock.start();
}
QtEventLoop::~QtEventLoop() = default;

std::unique_ptr<Timer> QtEventLoop::createTimer(std::function<void()> onTick) {
  return std::make_unique<QtTimer>([this, fn = std::move(onTick)] {
    fn();
    endFulfilledWaits();
  });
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
  QTimer::singleShot(std::max(ms, 0), Qt::PreciseTimer, &loop, &QEventLoop::quit);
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
  return m_clock.elapsed();
}

LocalDateTime QtEventLoop::now() const {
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
