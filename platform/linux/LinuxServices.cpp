#include "platform/linux/LinuxServices.h"

#include <cctype>
#include <filesystem>

#include "platform/linux/LinuxProcessesChild.h"

namespace varonel {

LinuxServices::LinuxServices() : LinuxServices(Config{}) {}

LinuxServices::LinuxServices(Config config) : m_config(std::move(config)) {}

bool LinuxServices::isValidName(const std::string& name) {
  if (name.empty() || name.size() > 256 || name[0] == '-') return false;
  for (unsigned char c : name)
    if (!(std::isalnum(c) || c == '@' || c == '.' || c == '_' || c == ':' || c == '-')) return false;
  return true;
}

bool LinuxServices::start(const std::string& name) {
  if (!isValidName(name)) return false;
  std::error_code ec;
  if (std::filesystem::exists(m_config.systemdMarker, ec)) return RunProcess({m_config.systemctl, "start", name}) == 0;
  return RunProcess({m_config.service, name, "start"}) == 0;
}

}  // namespace varonel
