#pragma once

#include <memory>
#include <string>

#include "platform/InterfaceDns.h"
#include "platform/IpHelper.h"
#include "platform/Resolver.h"

namespace varonel {

// The network facilities of one platform, chosen in one place.
struct IpHelperBackends {
  std::unique_ptr<IpHelper> ip;
  std::unique_ptr<InterfaceDns> dns;
  std::unique_ptr<Resolver> resolver;
};

// sim: an in-memory home network (adapter "eth0" behind 192.168.1.1, DHCP-supplied DNS 192.168.1.1) that leaves
// the machine alone. linux: rtnetlink, systemd-resolved or /etc/resolv.conf ($DRAVIK_RESOLV_CONF overrides the
// file) with its original kept in the machine state folder, and getaddrinfo.
IpHelperBackends MakeIpHelperBackends(bool sim, const std::string& stateDir);

// The machine state folder: stateDir/machine, $DRAVIK_STATE_DIR/machine, or /var/lib/varonel.
std::string MachineStateFolder(const std::string& stateDir);

}  // namespace varonel
