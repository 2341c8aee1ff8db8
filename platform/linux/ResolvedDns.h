#pragma once

#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "platform/InterfaceDns.h"

namespace varonel {

// Per-link DNS servers of systemd-resolved, through resolvectl. The servers the link had before the client's
// first write are its supplied servers; the servers the client set are its static servers; clearing reverts the
// link to what the network gave it.
class ResolvedDns : public InterfaceDns {
 public:
  // True when systemd-resolved runs on this machine.
  static bool Running();

  std::optional<std::string> readStatic(const std::string& adapter) override;
  std::optional<std::string> readDhcp(const std::string& adapter) override;
  bool writeStatic(const std::string& adapter, const std::string& servers) override;
  std::string backendName() const override { return "systemd-resolved"; }
  std::string lastError() const override;

  // The servers of a "resolvectl dns LINK" answer ("Link 2 (eth0): 1.1.1.1 8.8.8.8"), comma-separated.
  static std::string ParseLinkServers(const std::string& output);

 private:
  // Runs resolvectl with the arguments; its standard output, nullopt when it failed.
  static std::optional<std::string> Run(const std::vector<std::string>& args);

  mutable std::mutex m_mutex;
  std::string m_lastError;
  std::map<std::string, std::string> m_written;
  std::map<std::string, std::string> m_original;
};

}  // namespace varonel
