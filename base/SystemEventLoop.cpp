#include "base/SystemEventLoop.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdint>
#include <ctime>

namespace varonel {

namespace {
const auto kStart = std::chrono::steady_clock::now();
}

struct SystemEventLoop::WatchRec {
  int fd = -1;
  std::function<void()> onReadable;
  bool active = true;  // false once its handle is gone
  bool busy = false;   // its handler is queued or running
};

class SystemEventLoop::WatchHandle : public SystemEventLoop::Watch {
 public:
  WatchHandle(SystemEventLoop& loop, std::shared_ptr<WatchRec> rec) : m_loop(loop), m_rec(std::move(rec)) {}
  ~WatchHandle() override {
    m_rec->active = false;
    auto& v = m_loop.m_watches;
    v.erase(std::remove(v.begin(), v.end(), m_rec), v.end());
  }

 private:
  SystemEventLoop& m_loop;
  std::shared_ptr<WatchRec> m_rec;
};

SystemEventLoop::SystemEventLoop() : m_wakeFd(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

SystemEventLoop::~SystemEventLoop() {
  if (m_wakeFd >= 0) ::close(m_wakeFd);
}

std::int64_t SystemEventLoop::currentMs() const {
  const auto now = std::chrono::steady_clock::now();
  if (m_scale == 1) return std::chrono::duration_cast<std::chrono::milliseconds>(now - kStart).count();
  const auto us = std::chrono::duration_cast<std::chrono::microseconds>(now - m_scaleOrigin).count();
  return m_scaleBaseMs + us * m_scale / 1000;
}

void SystemEventLoop::setTimeScale(int scale) {
  if (scale < 1) scale = 1;
  const std::int64_t base = currentMs();
  const LocalDateTime wall = now();
  m_scaleOrigin = std::chrono::steady_clock::now();
  m_scaleBaseMs = base;
  m_wallOrigin = wall;
  m_scale = scale;
}

LocalDateTime SystemEventLoop::now() const {
  // A faster clock runs on from the wall time it was started at.
  if (m_scale != 1) return m_wallOrigin.addMs(currentMs() - m_scaleBaseMs);
  const auto sys = std::chrono::system_clock::now();
  const std::time_t t = std::chrono::system_clock::to_time_t(sys);
  std::tm tm{};
  localtime_r(&t, &tm);
  LocalDateTime d;
  d.year = tm.tm_year + 1900;
  d.month = tm.tm_mon + 1;
  d.day = tm.tm_mday;
  d.hour = tm.tm_hour;
  d.minute = tm.tm_min;
  d.second = tm.tm_sec;
  d.millisecond =
      static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(sys.time_since_epoch()).count() % 1000);
  return d;
}

void SystemEventLoop::wake() {
  const std::uint64_t one = 1;
  // A full counter already means a wake-up is pending; nothing else can make the write fail.
  while (::write(m_wakeFd, &one, sizeof one) < 0 && errno == EINTR) {
  }
}

void SystemEventLoop::post(std::function<void()> task) {
  ScheduledEventLoop::post(std::move(task));
  wake();
}

void SystemEventLoop::terminate() {
  ScheduledEventLoop::terminate();
  wake();
}

std::unique_ptr<SystemEventLoop::Watch> SystemEventLoop::watchReadable(int fd, std::function<void()> onReadable) {
  auto rec = std::make_shared<WatchRec>();
  rec->fd = fd;
  rec->onReadable = std::move(onReadable);
  m_watches.push_back(rec);
  return std::make_unique<WatchHandle>(*this, std::move(rec));
}

void SystemEventLoop::idleUntil(std::int64_t wake, std::unique_lock<std::mutex>& postLock) {
  if (terminating() || m_quit.load()) return;
  std::vector<pollfd> fds{{m_wakeFd, POLLIN, 0}};
  std::vector<std::shared_ptr<WatchRec>> watched;
  for (const auto& w : m_watches) {
    if (!w->active || w->busy) continue;
    fds.push_back({w->fd, POLLIN, 0});
    watched.push_back(w);
  }
  // In real milliseconds, rounded up: a faster clock waits a fraction of the time.
  const std::int64_t left = std::clamp<std::int64_t>((wake - currentMs() + m_scale - 1) / m_scale, 0, INT_MAX);
  postLock.unlock();
  const int ready = ::poll(fds.data(), fds.size(), static_cast<int>(left));
  postLock.lock();
  if (ready <= 0) return;  // the time is up, or a signal interrupted the wait: the caller looks again
  if (fds[0].revents) {
    std::uint64_t count = 0;
    while (::read(m_wakeFd, &count, sizeof count) < 0 && errno == EINTR) {
    }
  }
  for (std::size_t i = 0; i < watched.size(); ++i) {
    if (!fds[i + 1].revents) continue;
    auto w = watched[i];
    w->busy = true;
    // Queued like any posted task, so it runs in order with them on the loop's thread.
    m_posted.push_back([w] {
      if (!w->active) return;
      w->onReadable();
      w->busy = false;
    });
  }
}

void SystemEventLoop::run() {
  m_quit = false;
  while (!m_quit && !terminating())
    pumpUntil(currentMs() + 1000, true);
  // What runs after run() (a shutdown that waits for a hang-up) may pump again.
  m_quit = false;
}

void SystemEventLoop::quit() {
  {
    std::lock_guard<std::mutex> lock(m_postMutex);
    m_quit = true;
  }
  m_postCv.notify_all();
  wake();
}

}  // namespace varonel
