#pragma once

#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "base/Log.h"

namespace varonel {

// The client's connection to the network helper dravik-netd: one request at a time, each answered by one reply
// line. It connects on first use and again after the helper went away. When the helper cannot be reached the
// reason is one sentence, written to the log once, not a failure per call.
class NetdConnection {
 public:
  explicit NetdConnection(std::string socketPath, Log& log = DefaultLog());
  // Hands the changes made through it back to the helper as kept ("release") and closes.
  ~NetdConnection();
  NetdConnection(const NetdConnection&) = delete;
  NetdConnection& operator=(const NetdConnection&) = delete;

  // The reply to the request; nullopt when the helper cannot be reached (problem() says why).
  std::optional<nlohmann::json> call(const nlohmann::json& request);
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
  std::optional<nlohmann::json> exchangeLocked(const std::string& line);
  void failLocked(std::string sentence, bool refused);
  void closeLocked();

  mutable std::mutex m_mutex;
  std::string m_path;
  Log& m_log;
  int m_fd = -1;
  std::string m_buffer;  // bytes of the reply stream after the last line
  std::string m_problem;
  bool m_refused = false;
  std::string m_helperDns;
};

}  // namespace varonel
