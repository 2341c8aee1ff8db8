#include "base/SystemEventLoop.h"

#include <chrono>
#include <ctime>

namespace varonel {

namespace {
const auto kStart = std::chrono::steady_clock::now();
}

SystemEventLoop::SystemEventLoop() = default;

std::int64_t SystemEventLoop::currentMs() const {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - kStart).count();
}

LocalDateTime SystemEventLoop::now() const {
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

void SystemEventLoop::idleUntil(std::int64_t wake, std::unique_lock<std::mutex>& postLock) {
  const auto until = kStart + std::chrono::milliseconds(wake);
  m_postCv.wait_until(postLock, until, [&] { return !m_posted.empty() || terminating() || m_quit.load(); });
}

void SystemEventLoop::run() {
  m_quit = false;
  while (!m_quit && !terminating())
    pumpUntil(currentMs() + 1000, true);
}

void SystemEventLoop::quit() {
  {
    std::lock_guard<std::mutex> lock(m_postMutex);
    m_quit = true;
  }
  m_postCv.notify_all();
}

}  // namespace varonel
