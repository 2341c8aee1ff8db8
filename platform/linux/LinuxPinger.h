#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "platform/Pinger.h"
#include "platform/linux/IcmpSocket.h"

namespace varonel {

// ICMP echo over one socket shared by every echo in flight. Echoes are told apart by the socket's identifier and
// a sequence number of their own, and a reply must also come from the echo's address and carry its payload. One
// receiver thread matches replies, ends echoes at their time-out and runs the callbacks.
class LinuxPinger : public Pinger {
 public:
  // Opens the socket in the calling thread's network namespace. When that fails every echo reports the reason.
  explicit LinuxPinger(IcmpSocketKind kind = IcmpSocketKind::Auto);
  // Echoes still in flight end with the error "pinger closed".
  ~LinuxPinger() override;

  void echoAsync(const std::string& target, int payloadSize, int ttl, int timeoutMs, EchoCallback done) override;

  // Datagram or Raw; Auto when no socket could be opened.
  IcmpSocketKind socketKind() const { return m_socket.isOpen() ? m_socket.kind() : IcmpSocketKind::Auto; }
  const std::string& socketError() const { return m_socketError; }
  // The identifier replies to this pinger carry.
  std::uint16_t identifier() const { return m_socket.identifier(); }
  std::size_t inFlight() const;

 private:
  using Clock = std::chrono::steady_clock;
  struct Pending {
    in_addr to{};
    std::vector<std::uint8_t> payload;
    Clock::time_point sent;
    std::multimap<Clock::time_point, std::uint16_t>::iterator deadline;
    std::uint64_t token = 0;
    EchoCallback done;
  };
  struct Completion {
    EchoCallback done;
    EchoResult result;
  };

  void fail(EchoCallback done, std::string address, std::string error);
  void receiveLoop();
  void takeReplies(std::vector<Completion>& out);
  void takeExpired(Clock::time_point now, std::vector<Completion>& out);
  void wake();

  IcmpSocket m_socket;
  std::string m_socketError;
  int m_wakeFd = -1;

  mutable std::mutex m_mutex;
  std::unordered_map<std::uint16_t, Pending> m_pending;  // by sequence
  std::multimap<Clock::time_point, std::uint16_t> m_deadlines;
  std::vector<Completion> m_failed;  // ended before sending, delivered by the receiver thread
  Clock::time_point m_waitingUntil = Clock::time_point::max();
  std::uint16_t m_nextSequence = 0;
  std::uint64_t m_nextToken = 0;  // starts at a random value, so payloads differ between pingers
  bool m_stopping = false;

  std::thread m_receiver;
};

}  // namespace varonel
