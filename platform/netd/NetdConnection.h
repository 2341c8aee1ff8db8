#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <thread>

#include "base/Log.h"

namespace varonel {

// The client's connection to the network helper dravik-netd: one request at a time, each answered by one reply
// line, and notifications the helper pushes in between ({"event":{...}}), which a reader thread hands to the event
// handler as they come. It connects on first use and again after the helper went away. When the helper cannot be
// reached the reason is one sentence, written to the log once, not a failure per call.
class NetdConnection {
 public:
  using EventHandler = std::function<void(const nlohmann::json& event)>;

  explicit NetdConnection(std::string socketPath, Log& log = DefaultLog());
  // Hands the changes made through it back to the helper as kept ("release") and closes.
  ~NetdConnection();
  NetdConnection(const NetdConnection&) = delete;
  NetdConnection& operator=(const NetdConnection&) = delete;

  // The reply to the request; nullopt when the helper cannot be reached (problem() says why).
  std::optional<nlohmann::json> call(const nlohmann::json& request);
  // Called on the reader thread with the member "event" of each notification; set it before the first call that
  // may cause one. It must not call the connection: the reply that call waits for comes through the same thread.
  void setEventHandler(EventHandler handler);
  // Why the helper cannot be reached, one sentence; empty while it answers.
  std::string problem() const;
  // True when the last failure was a refusal (the user is not in the group) rather than a helper that is not there.
  bool refused() const;
  const std::string& path() const { return m_path; }
  // The DNS backend the helper named when it greeted this client last; empty before.
  std::string helperDns() const;

  // The sentences for a helper that is not there and for a user it does not let in.
  static std::string NotRunningText(const std::string& path, const std::string& why);
  static std::string RefusedText(const std::string& path, const std::string& why);

 private:
  bool connectLocked();
  // Writes the line to the socket; the caller holds the call lock, not the state lock.
  bool send(const std::string& line, std::string& why);
  // The next reply line, read here (before the reader runs) or taken from the reader.
  std::optional<nlohmann::json> replyLocked(std::unique_lock<std::mutex>& lock);
  std::optional<nlohmann::json> readLineLocked();
  void readerLoop(int fd, std::string buffer);
  void failLocked(std::string sentence, bool refused);
  void closeLocked(std::unique_lock<std::mutex>& lock);

  std::mutex m_callMutex;  // one request and its reply at a time
  mutable std::mutex m_mutex;
  std::condition_variable m_replied;
  std::string m_path;
  Log& m_log;
  int m_fd = -1;
  std::thread m_reader;
  bool m_gone = false;                   // the reader saw the connection end
  std::string m_goneWhy;                 // and why
  std::deque<nlohmann::json> m_replies;  // read by the reader, not taken yet
  std::string m_buffer;                  // bytes after the greeting's line, read before the reader ran
  std::string m_problem;
  bool m_refused = false;
  std::string m_helperDns;
  std::mutex m_handlerMutex;
  EventHandler m_handler;
};

}  // namespace varonel
