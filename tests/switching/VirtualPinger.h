#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "base/EventLoop.h"
#include "platform/Pinger.h"

namespace varonel::test {

// Echoes answered in the loop's virtual time: a target answers with a reply time, at that time or at a later
// arrival time of its own; targets not in the table are silent and report at the time-out.
class VirtualPinger : public Pinger {
 public:
  explicit VirtualPinger(EventLoop& loop) : m_loop(loop) {}

  void setReply(const std::string& target, int replyMs, int arrivesAfterMs = -1) {
    m_table[target] = {replyMs, arrivesAfterMs < 0 ? replyMs : arrivesAfterMs};
  }
  std::vector<std::string> requested;

  void echoAsync(const std::string& target, int, int, int timeoutMs, EchoCallback done) override {
    requested.push_back(target);
    EchoResult r;
    r.address = target;
    int at = timeoutMs;
    if (auto it = m_table.find(target); it != m_table.end() && it->second.replyMs < timeoutMs) {
      r.replied = true;
      r.timeMs = it->second.replyMs;
      at = it->second.arrivesAfterMs;
    } else {
      r.timeMs = timeoutMs;
      r.error = "time-out";
    }
    const std::size_t i = m_timers.size();
    m_timers.push_back(m_loop.createTimer([this, i, r, done] {
      m_timers[i]->setEnabled(false);
      done(r);
    }));
    m_timers[i]->setInterval(at > 0 ? at : 1);
    m_timers[i]->setEnabled(true);
  }

 private:
  struct Reply {
    int replyMs;
    int arrivesAfterMs;
  };
  EventLoop& m_loop;
  std::map<std::string, Reply> m_table;
  std::vector<std::unique_ptr<Timer>> m_timers;
};

}  // namespace varonel::test
