#pragma once

#include <memory>
#include <string>

#include "platform/InterfaceDns.h"

namespace varonel {

// What the DNS pick looks at.
struct DnsBackendFacts {
  std::string override;  // DRAVIK_DNS_BACKEND: "resolved", "resolvconf" or empty
  bool resolvedRunning = false;
  bool resolvConfMounted = false;       // resolv.conf is a mount point of its own (containers, `ip netns exec`)
  bool resolvConfUsesResolved = false;  // a link into systemd-resolved's folder, or its stub address inside
};

// "resolved" or "resolvconf". systemd-resolved only when it runs and the resolv.conf in use leads to it: a
// bind-mounted resolv.conf belongs to this container or namespace, whose programs never ask resolved.
std::string PickDnsBackend(const DnsBackendFacts& facts);

// The facts of this machine for the resolv.conf at path.
DnsBackendFacts ReadDnsBackendFacts(const std::string& resolvConfPath);

// True when path (or the file it links to) is a mount point of its own in /proc/self/mountinfo.
bool IsMountPoint(const std::string& path);

// The DNS backend of this machine: systemd-resolved or the resolv.conf file at resolvConfPath with its original
// kept in backupPath, as PickDnsBackend decides.
std::unique_ptr<InterfaceDns> MakeLinuxInterfaceDns(const std::string& resolvConfPath, const std::string& backupPath);

}  // namespace varonel
