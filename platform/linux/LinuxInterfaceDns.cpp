/*
 * Chooses between systemd-resolved and a resolv.conf file as the DNS backend. ReadDnsBackendFacts
 * gathers the environment override, whether resolved runs, whether resolv.conf is a mount point of
 * its own (read from /proc/self/mountinfo through IsMountPoint), and whether the file links into
 * resolved's folder or names its stub address. PickDnsBackend turns those facts into a name, and
 * MakeLinuxInterfaceDns builds the matching object.
 */
#include "platform/linux/LinuxInterfaceDns.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/linux/ResolvConfDns.h"
#include "platform/linux/ResolvedDns.h"

namespace varonel {

namespace {

// A mountinfo field with its octal escapes ("\040" for a blank) decoded.
std::string Unescape(const std::string& field) {
  std::string out;
  for (std::size_t i = 0; i < field.size(); ++i) {
    const auto octal = [&](std::size_t k) { return field[k] >= '0' && field[k] <= '7'; };
    // Only a backslash followed by three octal digits is decoded. For example, \040 gives 0*64 +
    // 4*8 + 0 = 32, a blank. Any other backslash is copied as it stands.
    if (field[i] == '\\' && i + 3 < field.size() && octal(i + 1) && octal(i + 2) && octal(i + 3)) {
      out += static_cast<char>((field[i + 1] - '0') * 64 + (field[i + 2] - '0') * 8 + (field[i + 3] - '0'));
      i += 3;
      continue;
    }
    out += field[i];
  }
  return out;
}

}  // namespace

std::string PickDnsBackend(const DnsBackendFacts& f) {
  // A valid override wins outright; any other value of the variable is ignored.
  if (f.override == "resolved" || f.override == "resolvconf") return f.override;
  return f.resolvedRunning && !f.resolvConfMounted && f.resolvConfUsesResolved ? "resolved" : "resolvconf";
}

bool IsMountPoint(const std::string& path) {
  std::error_code ec;
  const std::string resolved = std::filesystem::weakly_canonical(path, ec).string();
  std::ifstream in("/proc/self/mountinfo");
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream ls(line);
    std::string id, parent, device, root, mountPoint;
    if (!(ls >> id >> parent >> device >> root >> mountPoint)) continue;
    const std::string point = Unescape(mountPoint);
    // The mount point is compared with the path as given and, when canonicalising succeeded, with
    // the file it leads to. A symlinked resolv.conf whose target is mounted on its own therefore
    // also counts.
    if (point == path || (!ec && point == resolved)) return true;
  }
  return false;
}

DnsBackendFacts ReadDnsBackendFacts(const std::string& resolvConfPath) {
  DnsBackendFacts f;
  if (const char* pick = std::getenv("DRAVIK_DNS_BACKEND")) f.override = pick;
  f.resolvedRunning = ResolvedDns::Running();
  f.resolvConfMounted = IsMountPoint(resolvConfPath);
  std::error_code ec;
  const std::string target = std::filesystem::weakly_canonical(resolvConfPath, ec).string();
  std::ifstream in(resolvConfPath);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const std::string servers = "," + ResolvConfDns::Servers(text) + ",";
  f.resolvConfUsesResolved =
      (!ec && target.rfind("/run/systemd/resolve/", 0) == 0) || servers.find(",127.0.0.53,") != std::string::npos;
  return f;
}

std::unique_ptr<InterfaceDns> MakeLinuxInterfaceDns(const std::string& resolvConfPath, const std::string& backupPath) {
  if (PickDnsBackend(ReadDnsBackendFacts(resolvConfPath)) == "resolved") return std::make_unique<ResolvedDns>();
  return std::make_unique<ResolvConfDns>(resolvConfPath, backupPath);
}

}  // namespace varonel
