#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "platform/InterfaceDns.h"

namespace varonel {

// DNS settings kept in a resolv.conf file, shared by every adapter. The servers the system had are the
// adapters' supplied ("DHCP") servers; the servers the client wrote are their static servers. The first write
// keeps the original file (or the symbolic link it was) in backupPath; clearing puts it back, but only while
// the file in place is still the one the client wrote. A written file keeps every line of the original but its
// `nameserver` lines (search domains, options, comments), whether the original was a file or a link. A file
// that cannot be replaced by a rename (a bind mount) is rewritten in place.
class ResolvConfDns : public InterfaceDns {
 public:
  ResolvConfDns(std::string path, std::string backupPath);

  std::optional<std::string> readStatic(const std::string& adapter) override;
  std::optional<std::string> readDhcp(const std::string& adapter) override;
  bool writeStatic(const std::string& adapter, const std::string& servers) override;
  std::string backendName() const override { return "resolv.conf " + m_path; }
  std::string lastError() const override;

  // The first line of a file the client wrote.
  static constexpr const char* kMarker = "# Written by dravik: DNS servers chosen in the client.";
  // The comma-separated servers of a resolv.conf text.
  static std::string Servers(const std::string& text);
  // The file the client writes: the marker, the servers, then the original's lines other than `nameserver`.
  static std::string Swapped(const std::string& original, const std::string& servers, const std::string& backupPath);

 private:
  bool ours(const std::string& text) const;
  // The text of the original as kept in the backup; for a link, the text of its target.
  std::optional<std::string> originalText() const;
  bool restore();

  mutable std::mutex m_mutex;
  std::string m_path;
  std::string m_backup;
  std::string m_lastError;
};

}  // namespace varonel
