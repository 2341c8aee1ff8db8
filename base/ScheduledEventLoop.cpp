#include "base/ScheduledEventLoop.h"

#include <algorithm>

namespace varonel {

struct ScheduledEventLoop::TimerRec {
  std::function<void()> onTick;
  int interval = 1000;
  bool enabled = false;
  bool firing = false;
  std::int64_t due = 0;
  std::uint64_t seq = 0;
};

class ScheduledEventLoop::TimerHandle : public Timer {
 public:
  TimerHandle(ScheduledEventLoop* loop, std::shared_ptr<TimerRec> rec) : m_loop(loop), m_rec(std::move(rec)) {}
  ~TimerHandle() override {
    m_rec->enabled = false;
    auto& v = m_loop->m_timers;
    v.erase(std::remove(v.begin(), v.end(), m_rec), v.end());
  }
  void setInterval(int ms) override {
    if (ms == m_rec->interval) return;
    m_rec->interval = ms;
    if (m_rec->enabled) m_loop->arm(*m_rec);
  }
  int interval() const override { return m_rec->interval; }
  void setEnabled(bool on) override {
    if (on == m_rec->enabled) return;
    m_rec->enabled = on;
    if (on) m_loop->arm(*m_rec);
  }
  bool enabled() const override { return m_rec->enabled; }

 private:
  ScheduledEventLoop* m_loop;
  std::shared_ptr<TimerRec> m_rec;
};

ScheduledEventLoop::ScheduledEventLoop() = default;
ScheduledEventLoop::~ScheduledEventLoop() = default;

std::unique_ptr<Timer> ScheduledEventLoop::createTimer(std::function<void()> onTick) {
  auto rec = std::make_shared<TimerRec>();
  rec->onTick = std::move(onTick);
  m_timers.push_back(rec);
  return std::make_unique<TimerHandle>(this, rec);
}

void ScheduledEventLoop::arm(TimerRec& t) {
  t.due = currentMs() + t.interval;
  t.seq = ++m_seq;
}

void ScheduledEventLoop::post(std::function<void()> task) {
  {
    std::lock_guard<std::mutex> lock(m_postMutex);
    m_posted.push_back(std::move(task));
  }
  m_postCv.notify_all();
}

bool ScheduledEventLoop::runPosted() {
  // Only what is queued now: a task that posts again is run on the next round, so a loop of posts cannot starve
  // the timers.
  std::deque<std::function<void()>> batch;
  {
    std::lock_guard<std::mutex> lock(m_postMutex);
    batch.swap(m_posted);
  }
  for (auto& task : batch)
    task();
  return !batch.empty();
}

std::shared_ptr<ScheduledEventLoop::TimerRec> ScheduledEventLoop::nextDueTimer() const {
  std::shared_ptr<TimerRec> best;
  for (const auto& t : m_timers) {
    if (!t->enabled || t->firing || t->interval <= 0) continue;
    if (!best || t->due < best->due || (t->due == best->due && t->seq < best->seq)) best = t;
  }
  return best;
}

void ScheduledEventLoop::fire(const std::shared_ptr<TimerRec>& t) {
  auto keep = t;  // the handler may destroy its own timer
  arm(*keep);
  keep->firing = true;
  keep->onTick();
  keep->firing = false;
}

void ScheduledEventLoop::pumpUntil(std::int64_t deadline, bool stopOnTerminate, const std::function<bool()>* done) {
  for (;;) {
    const bool handled = runPosted();
    if (done && handled && (*done)()) return;
    if (stopOnTerminate && (terminating() || stopRequested())) return;
    auto t = nextDueTimer();
    const std::int64_t now = currentMs();
    if (t && t->due <= now) {
      fire(t);
      if (done && (*done)()) return;
      continue;
    }
    if (now >= deadline) return;
    const std::int64_t wake = t ? std::min(t->due, deadline) : deadline;
    std::unique_lock<std::mutex> lock(m_postMutex);
    if (!m_posted.empty()) continue;
    idleUntil(wake, lock);
  }
}

void ScheduledEventLoop::pumpFor(int ms) {
  pumpUntil(currentMs() + std::max(ms, 0), true);
}

bool ScheduledEventLoop::pumpForUntil(int ms, const std::function<bool()>& done) {
  pumpUntil(currentMs() + std::max(ms, 0), true, &done);
  return done();
}

void ScheduledEventLoop::processPending() {
  runPosted();
  for (;;) {
    auto t = nextDueTimer();
    if (!t || t->due > currentMs()) break;
    fire(t);
    runPosted();
  }
}

void ScheduledEventLoop::terminate() {
  m_terminating = true;
  m_postCv.notify_all();
}

int ScheduledEventLoop::enabledTimerCount() const {
  return static_cast<int>(std::count_if(m_timers.begin(), m_timers.end(), [](const auto& t) { return t->enabled; }));
}

}  // namespace varonel
