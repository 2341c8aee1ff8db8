#pragma once

#include <string>

namespace varonel {

// The system's service manager, as far as the client uses it (named apart from the client's Services bundle).
class ServiceControl {
 public:
  virtual ~ServiceControl() = default;
  // Asks the service manager to start the named service; false when the request failed (unknown service,
  // already running, no right to start it).
  virtual bool start(const std::string& name) = 0;
};

}  // namespace varonel
