#include "platform/linux/LinuxInterfaceDns.h"

#include <cstdlib>

#include "platform/linux/ResolvConfDns.h"
#include "platform/linux/ResolvedDns.h"

namespace varonel {

std::unique_ptr<InterfaceDns> MakeLinuxInterfaceDns(const std::string& resolvConfPath, const std::string& backupPath) {
  const char* pick = std::getenv("DRAVIK_DNS_BACKEND");
  const std::string choice = pick ? pick : "";
  if (choice == "resolved" || (choice != "resolvconf" && ResolvedDns::Running())) {
    return std::make_unique<ResolvedDns>();
  }
  return std::make_unique<ResolvConfDns>(resolvConfPath, backupPath);
}

}  // namespace varonel
