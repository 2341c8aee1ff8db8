#pragma once

#include <optional>
#include <string>

namespace varonel {

// The DNS servers of a network adapter as the client sees them: the static servers ("NameServer", which the
// client reads and writes) and the servers the network supplied ("DhcpNameServer", read only). Both are
// comma-separated dotted addresses.
class InterfaceDns {
 public:
  virtual ~InterfaceDns() = default;
  // nullopt when the adapter's settings cannot be read.
  virtual std::optional<std::string> readStatic(const std::string& adapter) = 0;
  virtual std::optional<std::string> readDhcp(const std::string& adapter) = 0;
  // Writes the static servers; an empty list clears them so that the adapter uses the supplied servers again.
  // false when nothing could be written.
  virtual bool writeStatic(const std::string& adapter, const std::string& servers) = 0;
  // A short name of the backend for diagnostics.
  virtual std::string backendName() const = 0;
  // Why the last write failed ("/etc/resolv.conf: Read-only file system"); empty when the backend cannot tell.
  virtual std::string lastError() const { return {}; }
};

}  // namespace varonel
