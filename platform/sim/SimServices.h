#pragma once

#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "platform/Services.h"

namespace varonel {

// A table of services for tests and the sim platform: each known service is running or stopped. Starting a
// stopped service runs it; starting an unknown or running one fails, as a service manager refuses it. Every
// request is recorded, failed ones too.
class SimServices : public ServiceControl {
 public:
  bool start(const std::string& name) override;

  void add(const std::string& name, bool running);
  void stop(const std::string& name);
  bool running(const std::string& name) const;
  // Names of every start request, in order.
  std::vector<std::string> requests() const;

 private:
  mutable std::mutex m_mutex;
  std::map<std::string, bool> m_running;
  std::vector<std::string> m_requests;
};

}  // namespace varonel
