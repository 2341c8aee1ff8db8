#pragma once

#include <memory>
#include <string>

#include "platform/InterfaceDns.h"

namespace varonel {

// The DNS backend of this machine: systemd-resolved when it runs, otherwise the resolv.conf file at
// resolvConfPath with its original kept in backupPath. DRAVIK_DNS_BACKEND=resolvconf or =resolved overrides the
// pick.
std::unique_ptr<InterfaceDns> MakeLinuxInterfaceDns(const std::string& resolvConfPath, const std::string& backupPath);

}  // namespace varonel
