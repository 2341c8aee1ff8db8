#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/Pinger.h"

namespace varonel {

// Echoes answered from a table: target text (address or host name) -> reply time in ms, silent or unresolvable.
// Targets not in the table take the default (a reply time, or silent). A reply time of at least the echo's
// time-out counts as silent. A silent echo reports the time-out as its time and the error "time-out".
class SimPinger : public Pinger {
 public:
  enum class Mode {
    Immediate,  // results at once, without waiting; echoAsync runs the callback before it returns
    RealTime,   // results after the reply time (or the time-out), callbacks on the sim's timer thread
    Held,       // echoes wait until release(); for tests that look at echoes in flight
  };
  explicit SimPinger(Mode mode = Mode::Immediate, std::optional<int> defaultReplyMs = std::nullopt);
  ~SimPinger() override;

  EchoResult echo(const std::string& target, int payloadSize, int ttl, int timeoutMs) override;
  void echoAsync(const std::string& target, int payloadSize, int ttl, int timeoutMs, EchoCallback done) override;

  void setReply(const std::string& target, int replyMs);
  void setSilent(const std::string& target);
  void setUnresolvable(const std::string& target);
  void setDefault(std::optional<int> replyMs);
  // What the table answers for that echo.
  EchoResult lookup(const std::string& target, int timeoutMs) const;

  struct Request {
    std::string target;
    int payloadSize = 0;
    int ttl = 0;
    int timeoutMs = 0;
    friend bool operator==(const Request&, const Request&) = default;
  };
  // Every echo asked for so far, in order.
  std::vector<Request> requests() const;
  // Echoes started and not yet completed, and the most there have been at once.
  std::size_t inFlight() const;
  std::size_t maxInFlight() const;
  // Held mode: completes up to count held echoes, oldest first, on the calling thread; returns how many.
  std::size_t release(std::size_t count = static_cast<std::size_t>(-1));

 private:
  using Clock = std::chrono::steady_clock;
  struct Entry {
    enum class Kind { Reply, Silent, Unresolvable } kind = Kind::Silent;
    int replyMs = 0;
  };
  struct Waiting {
    EchoCallback done;
    EchoResult result;
  };

  void start(const std::string& target, int payloadSize, int ttl, int timeoutMs);
  void finish();
  void timerLoop();

  const Mode m_mode;
  mutable std::mutex m_mutex;
  std::map<std::string, Entry> m_table;
  std::optional<int> m_default;
  std::vector<Request> m_requests;
  std::size_t m_inFlight = 0;
  std::size_t m_maxInFlight = 0;
  std::deque<Waiting> m_held;
  std::multimap<Clock::time_point, Waiting> m_timers;
  std::condition_variable m_timerChanged;
  bool m_stopping = false;
  std::thread m_timerThread;
};

}  // namespace varonel
