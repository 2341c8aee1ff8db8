/*
 * Runs asynchronous IPv4 pings over one shared IcmpSocket. echoAsync resolves the target,
 * registers a Pending entry under a free sequence number with a deadline in m_deadlines, and then
 * sends. A single receiver thread waits with ppoll on the socket and an eventfd, matches replies
 * by identifier, sequence, source and payload, expires deadlines, and calls callbacks outside
 * m_mutex. Failures found on caller threads are queued in m_failed and handed to the receiver
 * through wake(). Once stopping, callbacks run on the caller instead, and the destructor fails
 * whatever is left.
 */
#include "platform/linux/LinuxPinger.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <random>

#include "platform/linux/LinuxPingerResolve.h"

namespace varonel {

namespace {

constexpr int kMaxPayload = 65535 - 20 - 8;  // what fits in one IPv4 datagram after the two headers
constexpr std::size_t kMaxInFlight = 65536;  // one echo per sequence number

}  // namespace

// The socket error is kept so that later echoes can report why the socket is unusable. The
// receiver starts even when opening failed, with the socket's poll entry disabled.
LinuxPinger::LinuxPinger(IcmpSocketKind kind) {
  m_socket.open(kind, m_socketError);
  m_wakeFd = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  std::random_device random;
  m_nextToken = (static_cast<std::uint64_t>(random()) << 32) ^ random();
  // A random starting sequence and token make a reply to an earlier pinger unlikely to match a new
  // entry.
  m_nextSequence = static_cast<std::uint16_t>(random() & 0xffff);
  m_receiver = std::thread([this] { receiveLoop(); });
}

LinuxPinger::~LinuxPinger() {
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    // Setting m_stopping under the lock stops new echoes from registering. After the join, only
    // this thread touches the tables.
    m_stopping = true;
  }
  wake();
  m_receiver.join();
  std::vector<Completion> left;
  left.swap(m_failed);
  // Queued failures keep their own error; every echo still pending ends with a pinger-closed
  // result.
  for (auto& [sequence, pending] : m_pending) {
    EchoResult result;
    result.address = DottedAddress(pending.to);
    result.error = "pinger closed";
    left.push_back({std::move(pending.done), std::move(result)});
  }
  m_pending.clear();
  for (auto& c : left)
    c.done(c.result);
  if (m_wakeFd >= 0) ::close(m_wakeFd);
}

std::size_t LinuxPinger::inFlight() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_pending.size();
}

void LinuxPinger::echoAsync(const std::string& target, int payloadSize, int ttl, int timeoutMs, EchoCallback done) {
  // Argument errors complete through fail(), which queues them for the receiver thread rather than
  // calling back inside this call, unless the pinger is stopping.
  if (payloadSize < 0 || payloadSize > kMaxPayload) return fail(std::move(done), "", "payload size out of range");
  if (ttl < 1 || ttl > 255) return fail(std::move(done), "", "TTL out of range");
  in_addr to{};
  std::string error;
  if (!ResolvePingTarget(target, to, error)) return fail(std::move(done), "", error);
  std::string address = DottedAddress(to);
  if (!m_socket.isOpen()) return fail(std::move(done), address, m_socketError);

  std::uint16_t sequence = 0;
  std::uint64_t token = 0;
  std::vector<std::uint8_t> payload;
  bool wakeReceiver = false;
  bool registered = false;
  {
    std::unique_lock<std::mutex> lock(m_mutex);
    if (m_stopping) {
      lock.unlock();
      return done(EchoResult{false, 0, 0, address, "pinger closed"});
    }
    if (m_pending.size() >= kMaxInFlight) {
      // With every sequence number taken, the echo is failed through the receiver instead of
      // reusing a number.
      m_failed.push_back({std::move(done), EchoResult{false, 0, 0, address, "too many echoes in flight"}});
      wakeReceiver = true;
    } else {
      // Ends because fewer than 65536 echoes are pending, so some number is free; the 16-bit
      // counter wraps from 65535 to 0.
      while (m_pending.count(m_nextSequence))
        ++m_nextSequence;
      sequence = m_nextSequence++;
      token = ++m_nextToken;
      // The body is derived from the token, so a late reply to a reused sequence number fails the
      // payload comparison in takeReplies.
      payload = EchoPayload(token * 0x9e3779b97f4a7c15ull, static_cast<std::size_t>(payloadSize));
      Pending& pending = m_pending[sequence];
      pending.to = to;
      pending.payload = payload;
      pending.token = token;
      pending.done = std::move(done);
      pending.sent = Clock::now();
      // A negative timeout counts as 0, which expires on the receiver's next pass.
      Clock::time_point deadline = pending.sent + std::chrono::milliseconds(std::max(timeoutMs, 0));
      pending.deadline = m_deadlines.emplace(deadline, sequence);
      registered = true;
      // The receiver needs waking only when this deadline is earlier than the one it sleeps until,
      // which is max when it has none.
      wakeReceiver = deadline < m_waitingUntil;
    }
  }
  if (wakeReceiver) wake();
  if (!registered) return;
  // The entry is registered before sending so that a fast reply finds it. The send runs outside
  // m_mutex.
  if (m_socket.send(to, sequence, ttl, payload, error)) return;

  // Not sent: end the echo now unless the receiver has already ended it.
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    auto it = m_pending.find(sequence);
    // The token check catches a sequence that has already been completed and then reused by
    // another echo.
    if (it == m_pending.end() || it->second.token != token) return;
    m_deadlines.erase(it->second.deadline);
    m_failed.push_back({std::move(it->second.done), EchoResult{false, 0, 0, address, error}});
    m_pending.erase(it);
  }
  wake();
}

void LinuxPinger::fail(EchoCallback done, std::string address, std::string error) {
  {
    std::unique_lock<std::mutex> lock(m_mutex);
    if (m_stopping) {
      lock.unlock();
      return done(EchoResult{false, 0, 0, std::move(address), "pinger closed"});
    }
    m_failed.push_back({std::move(done), EchoResult{false, 0, 0, std::move(address), std::move(error)}});
  }
  wake();
}

void LinuxPinger::wake() {
  if (m_wakeFd < 0) return;
  std::uint64_t one = 1;
  // Adds 1 to the eventfd counter; a failed write is ignored.
  [[maybe_unused]] ssize_t written = ::write(m_wakeFd, &one, sizeof one);
}

void LinuxPinger::receiveLoop() {
  // A closed socket gets descriptor -1, which ppoll skips, so the loop then serves only wake-ups
  // and deadlines.
  pollfd fds[2] = {{m_socket.isOpen() ? m_socket.fd() : -1, POLLIN, 0}, {m_wakeFd, POLLIN, 0}};
  for (;;) {
    std::vector<Completion> completions;
    Clock::time_point until;
    {
      std::lock_guard<std::mutex> lock(m_mutex);
      if (m_stopping) return;
      completions.swap(m_failed);
      // Queued failures and expired echoes are collected under the lock but called after it is
      // released, so a callback may call echoAsync without deadlocking.
      takeExpired(Clock::now(), completions);
      m_waitingUntil = m_deadlines.empty() ? Clock::time_point::max() : m_deadlines.begin()->first;
      until = m_waitingUntil;
    }
    for (auto& c : completions)
      c.done(c.result);
    // After callbacks run, the loop starts over to recheck stopping and deadlines, since callbacks
    // may have added echoes.
    if (!completions.empty()) continue;

    // Without a wake-up descriptor, look again every 20 ms.
    auto wait = std::chrono::nanoseconds(m_wakeFd < 0 ? 20'000'000 : 1'000'000'000);
    // The wait lasts until the earliest deadline, capped at one second (20 ms without an eventfd)
    // and never negative. A deadline 300 ms away gives a 300 ms timeout.
    if (until != Clock::time_point::max()) wait = std::min(wait, std::max(until - Clock::now(), Clock::duration(0)));
    auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(wait).count();
    timespec timeout{static_cast<time_t>(ns / 1'000'000'000), static_cast<long>(ns % 1'000'000'000)};
    // Time-outs and interrupted waits go straight back to the top, where expired echoes are
    // collected.
    if (::ppoll(fds, 2, &timeout, nullptr) <= 0) continue;
    if (fds[1].revents) {
      std::uint64_t count = 0;
      // Reading resets the eventfd counter so that the next ppoll blocks again.
      [[maybe_unused]] ssize_t got = ::read(m_wakeFd, &count, sizeof count);
    }
    if (fds[0].revents) {
      takeReplies(completions);
      for (auto& c : completions)
        c.done(c.result);
    }
  }
}

void LinuxPinger::takeReplies(std::vector<Completion>& out) {
  while (auto reply = m_socket.receive()) {
    // The arrival time is taken before locking, so waiting for the lock does not add to the round
    // trip.
    Clock::time_point now = Clock::now();
    if (reply->packet.identifier != m_socket.identifier()) continue;
    // The lock is held only while one reply is matched, not across socket reads.
    std::lock_guard<std::mutex> lock(m_mutex);
    auto it = m_pending.find(reply->packet.sequence);
    if (it == m_pending.end()) continue;
    Pending& pending = it->second;
    // A reply must come from the address pinged and carry the exact payload. Anything else for
    // this sequence is ignored, and the echo keeps waiting.
    if (reply->from.s_addr != pending.to.s_addr || reply->packet.payload != pending.payload) continue;
    auto us = std::chrono::duration_cast<std::chrono::microseconds>(now - pending.sent).count();
    // The round trip is kept in microseconds, and milliseconds are truncated: 1999 us gives 1 ms.
    out.push_back(
        {std::move(pending.done), EchoResult{true, static_cast<int>(us / 1000), us, DottedAddress(pending.to), ""}});
    m_deadlines.erase(pending.deadline);
    m_pending.erase(it);
  }
}

void LinuxPinger::takeExpired(Clock::time_point now, std::vector<Completion>& out) {
  // Deadlines are ordered, so expiry stops at the first one still in the future. An entry whose
  // sequence is no longer pending is dropped without a callback.
  while (!m_deadlines.empty() && m_deadlines.begin()->first <= now) {
    auto it = m_pending.find(m_deadlines.begin()->second);
    m_deadlines.erase(m_deadlines.begin());
    if (it == m_pending.end()) continue;
    auto us = std::chrono::duration_cast<std::chrono::microseconds>(now - it->second.sent).count();
    out.push_back({std::move(it->second.done),
                   EchoResult{false, static_cast<int>(us / 1000), us, DottedAddress(it->second.to), "time-out"}});
    m_pending.erase(it);
  }
}

}  // namespace varonel
