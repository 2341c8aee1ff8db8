#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "platform/InterfaceDns.h"

namespace varonel {

// DNS settings kept in a resolv.conf file, shared by every adapter. The servers the system had are the
// adapters' supplied ("DHCP") servers; the servers the client wrote are their static servers. The first write
// keeps the original file (or the symbolic link it was) in backupPath; clearing puts it back, but only while
// the file in place is still the one the client wrote.
class ResolvConfDns : public InterfaceDns {
 public:
  ResolvConfDns(std::string path, std::string backupPath);

  std::optional<std::string> readStatic(const std::string& adapter) override;
  std::optional<std::string> readDhcp(const std::string& adapter) override;
  bool writeStatic(const std::string& adapter, const std::string& servers) override;
  std::string backendName() const override { return "resolv.conf " + m_path; }

  // The first line of a file the client wrote.
  static constexpr const char* kMarker = "# Written by dravik: DNS servers chosen in the client.";
  // The comma-separated servers of a resolv.conf text.
  static std::string Servers(const std::string& text);

 private:
  bool ours(const std::string& text) const;
  bool restore();

  std::mutex m_mutex;
  std::string m_path;
  std::string m_backup;
};

}  // namespace varonel
