/*
 * Answers echoes from a target table in one of three modes chosen at construction. Each echo is
 * recorded in the request list and counted in flight, and lookup computes its result at once. The
 * mode decides when the callback sees that result: Immediate calls it before returning, RealTime
 * parks it in a due-time map served by a timer thread, and Held queues it until release. Shared
 * state sits behind one mutex, and callbacks run with it unlocked.
 */
#include "platform/sim/SimPinger.h"

namespace varonel {

SimPinger::SimPinger(Mode mode, std::optional<int> defaultReplyMs) : m_mode(mode), m_default(defaultReplyMs) {
  // Only RealTime needs the timer thread; the other modes never fill m_timers.
  if (m_mode == Mode::RealTime) m_timerThread = std::thread([this] { timerLoop(); });
}

// The timer thread is stopped and joined before m_timers is touched, so the loop cannot fire a
// callback while the leftovers are drained.
SimPinger::~SimPinger() {
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_stopping = true;
  }
  m_timerChanged.notify_all();
  if (m_timerThread.joinable()) m_timerThread.join();
  // Echoes still waiting end without a reply.
  std::vector<Waiting> left;
  for (auto& w : m_held)
    left.push_back(std::move(w));
  for (auto& [when, w] : m_timers)
    left.push_back(std::move(w));
  for (auto& w : left) {
    w.result = EchoResult{false, 0, 0, w.result.address, "pinger closed"};
    w.done(w.result);
  }
}

void SimPinger::setReply(const std::string& target, int replyMs) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_table[target] = {Entry::Kind::Reply, replyMs};
}

void SimPinger::setSilent(const std::string& target) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_table[target] = {Entry::Kind::Silent, 0};
}

void SimPinger::setUnresolvable(const std::string& target) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_table[target] = {Entry::Kind::Unresolvable, 0};
}

void SimPinger::setDefault(std::optional<int> replyMs) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_default = replyMs;
}

// An unlisted target with no default keeps Entry's default kind, Silent. Example with a time-out
// of 1000: a 30 ms reply gives success, 30 ms and 30000 us. A 1000 ms reply is not below the
// time-out, so it reports time-out with 1000 ms. A negative time-out is reported as 0.
EchoResult SimPinger::lookup(const std::string& target, int timeoutMs) const {
  Entry entry;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    auto it = m_table.find(target);
    if (it != m_table.end())
      entry = it->second;
    else if (m_default)
      entry = {Entry::Kind::Reply, *m_default};
  }
  if (entry.kind == Entry::Kind::Unresolvable) return EchoResult{false, 0, 0, "", "cannot resolve " + target};
  if (entry.kind == Entry::Kind::Reply && entry.replyMs < timeoutMs)
    return EchoResult{true, entry.replyMs, entry.replyMs * std::int64_t{1000}, target, ""};
  int waited = std::max(timeoutMs, 0);
  return EchoResult{false, waited, waited * std::int64_t{1000}, target, "time-out"};
}

void SimPinger::start(const std::string& target, int payloadSize, int ttl, int timeoutMs) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_requests.push_back({target, payloadSize, ttl, timeoutMs});
  // The pre-increment raises m_inFlight before the maximum is taken, so the new echo counts toward
  // it.
  m_maxInFlight = std::max(m_maxInFlight, ++m_inFlight);
}

void SimPinger::finish() {
  std::lock_guard<std::mutex> lock(m_mutex);
  --m_inFlight;
}

EchoResult SimPinger::echo(const std::string& target, int payloadSize, int ttl, int timeoutMs) {
  // In Held mode a synchronous echo goes to the Pinger base rather than being held.
  if (m_mode == Mode::Held) return Pinger::echo(target, payloadSize, ttl, timeoutMs);
  start(target, payloadSize, ttl, timeoutMs);
  EchoResult result = lookup(target, timeoutMs);
  // The sleep runs on the caller's thread, before the echo stops counting as in flight.
  if (m_mode == Mode::RealTime) std::this_thread::sleep_for(std::chrono::microseconds(result.timeUs));
  finish();
  return result;
}

void SimPinger::echoAsync(const std::string& target, int payloadSize, int ttl, int timeoutMs, EchoCallback done) {
  if (m_mode == Mode::Held) {
    // Counted and held in one step: an echo seen in flight can always be released.
    EchoResult result = lookup(target, timeoutMs);
    std::lock_guard<std::mutex> lock(m_mutex);
    m_requests.push_back({target, payloadSize, ttl, timeoutMs});
    m_maxInFlight = std::max(m_maxInFlight, ++m_inFlight);
    m_held.push_back({std::move(done), std::move(result)});
    return;
  }
  start(target, payloadSize, ttl, timeoutMs);
  EchoResult result = lookup(target, timeoutMs);
  if (m_mode == Mode::Immediate) {
    finish();
    return done(result);
  }
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    // The timer thread completes the echo and lowers the in-flight count at this due time; equal
    // due times keep insertion order in the multimap.
    auto due = Clock::now() + std::chrono::microseconds(result.timeUs);
    m_timers.emplace(due, Waiting{std::move(done), std::move(result)});
  }
  m_timerChanged.notify_all();
}

std::vector<SimPinger::Request> SimPinger::requests() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_requests;
}

std::size_t SimPinger::inFlight() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_inFlight;
}

std::size_t SimPinger::maxInFlight() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_maxInFlight;
}

std::size_t SimPinger::release(std::size_t count) {
  std::size_t released = 0;
  while (released < count) {
    Waiting w;
    {
      std::lock_guard<std::mutex> lock(m_mutex);
      if (m_held.empty()) break;
      // The echo is popped under the lock and its callback is called unlocked, so the callback may
      // call back into the pinger without deadlock.
      w = std::move(m_held.front());
      m_held.pop_front();
      --m_inFlight;
    }
    w.done(w.result);
    ++released;
  }
  return released;
}

void SimPinger::timerLoop() {
  std::unique_lock<std::mutex> lock(m_mutex);
  while (!m_stopping) {
    if (m_timers.empty()) {
      m_timerChanged.wait(lock);
      continue;
    }
    // The multimap is ordered by due time, so begin holds the earliest echo. A notify from
    // echoAsync or the destructor wakes the wait so it checks again.
    auto due = m_timers.begin()->first;
    if (Clock::now() < due) {
      m_timerChanged.wait_until(lock, due);
      continue;
    }
    Waiting w = std::move(m_timers.begin()->second);
    m_timers.erase(m_timers.begin());
    --m_inFlight;
    lock.unlock();
    w.done(w.result);
    lock.lock();
  }
}

}  // namespace varonel
