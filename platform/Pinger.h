#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace varonel {

// The outcome of one ICMP echo.
struct EchoResult {
  bool replied = false;
  // With a reply: the reply time in whole milliseconds, truncated. Without: the time spent waiting.
  int timeMs = 0;
  // The same time in microseconds, for diagnostics and benchmarks.
  std::int64_t timeUs = 0;
  // The dotted IPv4 address the echo went to; empty when the target did not resolve.
  std::string address;
  // Why there was no reply ("time-out", a resolver or socket error); empty with a reply.
  std::string error;
};

using EchoCallback = std::function<void(const EchoResult&)>;

// ICMP echo (IPv4). A target is a dotted address or a host name, which is resolved first (IPv4 only); a name
// that does not resolve counts as no reply. Every call may come from any thread, with any number of echoes in
// flight at once.
class Pinger {
 public:
  virtual ~Pinger() = default;

  // Sends one echo and returns once the reply has come or timeoutMs has passed. payloadSize is the number of
  // data bytes after the ICMP header (56 gives the usual 64-byte packet). Not from inside an echoAsync callback:
  // that thread is the one that would deliver the result.
  virtual EchoResult echo(const std::string& target, int payloadSize, int ttl, int timeoutMs);

  // Sends one echo and returns at once; done runs exactly once with the result, on a thread of the backend (the
  // sim backend's immediate mode runs it before echoAsync returns). A host name is resolved on the calling thread
  // before the echo is sent. done must not destroy the pinger.
  virtual void echoAsync(const std::string& target, int payloadSize, int ttl, int timeoutMs, EchoCallback done) = 0;
};

}  // namespace varonel
