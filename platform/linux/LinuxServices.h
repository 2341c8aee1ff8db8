#pragma once

#include <string>

#include "platform/Services.h"

namespace varonel {

// Starts services through systemd ("systemctl start NAME") when it runs the machine, otherwise through the
// service script ("service NAME start"). Names that could be taken for options are refused.
class LinuxServices : public ServiceControl {
 public:
  struct Config {
    std::string systemctl = "systemctl";
    std::string service = "service";
    std::string systemdMarker = "/run/systemd/system";  // present when systemd runs the machine
  };
  LinuxServices();
  explicit LinuxServices(Config config);

  bool start(const std::string& name) override;
  static bool isValidName(const std::string& name);

 private:
  Config m_config;
};

}  // namespace varonel
