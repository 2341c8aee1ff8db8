#pragma once

#include <map>
#include <mutex>

#include "platform/InterfaceDns.h"

namespace varonel {

// DNS settings of adapters kept in memory. Reading an adapter that was never declared gives nullopt; writing
// declares it.
class SimInterfaceDns : public InterfaceDns {
 public:
  struct Settings {
    std::string nameServer;
    std::string dhcpNameServer;
  };
  void declare(const std::string& adapter, Settings settings);
  std::optional<Settings> settings(const std::string& adapter) const;
  // How many writes were made.
  int writeCount() const;
  // Makes every write fail with the reason (empty: writes work again).
  void refuseWrites(const std::string& reason);

  std::optional<std::string> readStatic(const std::string& adapter) override;
  std::optional<std::string> readDhcp(const std::string& adapter) override;
  bool writeStatic(const std::string& adapter, const std::string& servers) override;
  std::string backendName() const override { return "sim"; }
  std::string lastError() const override;

 private:
  mutable std::mutex m_mutex;
  std::map<std::string, Settings> m_adapters;
  int m_writes = 0;
  std::string m_refusal;
};

}  // namespace varonel
