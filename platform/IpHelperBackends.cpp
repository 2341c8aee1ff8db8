/*
 * Chooses the network backends for one run, either all simulated or all Linux, and works out the
 * folder where machine state such as the original resolver file is kept.
 */
#include "platform/IpHelperBackends.h"

#include <cstdlib>

#include "platform/linux/LinuxInterfaceDns.h"
#include "platform/linux/LinuxIpHelper.h"
#include "platform/linux/LinuxResolver.h"
#include "platform/sim/SimInterfaceDns.h"
#include "platform/sim/SimIpHelper.h"
#include "platform/sim/SimResolver.h"

namespace varonel {

// The order of precedence is: an explicit stateDir, then a non-empty $DRAVIK_STATE_DIR, each with
// "/machine" appended, and only the fixed fallback without it. For example, "/tmp/s" gives
// "/tmp/s/machine".
std::string MachineStateFolder(const std::string& stateDir) {
  if (!stateDir.empty()) return stateDir + "/machine";
  if (const char* dir = std::getenv("DRAVIK_STATE_DIR"); dir && *dir) return std::string(dir) + "/machine";
  return "/var/lib/varonel";
}

IpHelperBackends MakeIpHelperBackends(bool sim, const std::string& stateDir) {
  IpHelperBackends b;
  if (sim) {
    auto ip = std::make_unique<SimIpHelper>();
    SimIpHelper::DeclareHomeNetwork(*ip);
    auto dns = std::make_unique<SimInterfaceDns>();
    dns->declare("eth0", {"", "192.168.1.1"});
    b.ip = std::move(ip);
    b.dns = std::move(dns);
    b.resolver = std::make_unique<SimResolver>();
    return b;
  }
  // An empty $DRAVIK_RESOLV_CONF counts as unset.
  const char* resolvConf = std::getenv("DRAVIK_RESOLV_CONF");
  b.ip = std::make_unique<LinuxIpHelper>();
  b.dns = MakeLinuxInterfaceDns(resolvConf && *resolvConf ? resolvConf : "/etc/resolv.conf",
                                MachineStateFolder(stateDir) + "/resolv.conf.orig");
  b.resolver = std::make_unique<LinuxResolver>();
  return b;
}

}  // namespace varonel
