#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "platform/Processes.h"
#include "platform/Ras.h"
#include "platform/Registry.h"
#include "platform/Services.h"
#include "platform/netd/NetdConnection.h"

namespace varonel {

// The dialler, run by the network helper dravik-netd: entries, credentials and dials go over the helper's socket
// and its progress comes back as the helper's notifications. Links dialled through one connection are the
// helper's to hang up when that connection goes without a clean stop. When the helper cannot be reached, the
// phonebook calls answer CannotOpenPhonebook and the dial calls DeviceNotAvailable; the connection's problem says why.
class NetdRas : public Ras {
 public:
  explicit NetdRas(std::shared_ptr<NetdConnection> connection);
  ~NetdRas() override;

  std::uint32_t setEntryProperties(const std::string& name, const RasEntry& entry) override;
  std::uint32_t getEntryProperties(const std::string& name, RasEntry& out) const override;
  std::uint32_t validateEntryName(const std::string& name) const override;
  std::uint32_t deleteEntry(const std::string& name) override;
  std::uint32_t setCredentials(const std::string& entryName, const RasCredentials& credentials) override;
  std::uint32_t getCredentials(const std::string& entryName, RasCredentials& out) const override;
  std::uint32_t dial(const RasDialParams& params, RasNotifier notifier, RasHandle& handle) override;
  std::uint32_t getConnectStatus(RasHandle handle, RasConnStatus& out) const override;
  std::uint32_t hangUp(RasHandle handle) override;
  std::vector<RasConnection> enumConnections() const override;
  std::uint32_t getConnectionStatistics(RasHandle handle, RasStatistics& out) const override;
  std::uint32_t getProjection(RasHandle handle, RasPppIp& out) const override;

 private:
  struct Shared;
  // The reply's code, or fallback when the helper cannot be reached or refused the request; reply receives it.
  std::uint32_t ask(const nlohmann::json& request, std::uint32_t fallback, nlohmann::json* reply = nullptr) const;
  // A query about one link whose reply is a record: out is set only when the record could be read.
  template <typename Record>
  std::uint32_t askLink(const char* op, RasHandle handle, Record& out,
                        bool (*read)(const nlohmann::json&, Record&)) const;

  std::shared_ptr<NetdConnection> m_c;
  std::shared_ptr<Shared> m_shared;  // the notifiers, shared with the connection's event handler
  std::mutex m_dialMutex;            // one dial request at a time, so an early event finds its notifier
};

// The settings store with the remote-access service's mode-two value kept by the helper: a desktop user cannot
// write the machine hive, and the helper's dialler is the one that reads it. Everything else goes to inner.
class NetdRasManRegistry : public Registry {
 public:
  NetdRasManRegistry(std::unique_ptr<Registry> inner, std::shared_ptr<NetdConnection> connection);

  bool keyExists(Hive hive, const std::string& key) const override;
  bool createKey(Hive hive, const std::string& key) override;
  bool deleteKey(Hive hive, const std::string& key) override;
  std::optional<RegValue> readValue(Hive hive, const std::string& key, const std::string& name) const override;
  bool writeValue(Hive hive, const std::string& key, const std::string& name, const RegValue& value) override;
  bool deleteValue(Hive hive, const std::string& key, const std::string& name) override;
  std::vector<std::string> valueNames(Hive hive, const std::string& key) const override;
  std::string lastError() const override;

 private:
  static bool isRasManKey(Hive hive, const std::string& key);
  std::unique_ptr<Registry> m_inner;
  std::shared_ptr<NetdConnection> m_c;
  mutable std::mutex m_mutex;
  mutable std::string m_lastError;
};

// The process list read here (a desktop user may read it); ending one goes to the helper, which ends only the L2TP
// daemon.
class NetdProcesses : public Processes {
 public:
  NetdProcesses(std::unique_ptr<Processes> local, std::shared_ptr<NetdConnection> connection)
      : m_local(std::move(local)), m_c(std::move(connection)) {}
  std::vector<ProcessInfo> list() const override { return m_local->list(); }
  bool terminate(std::uint32_t pid) override;

 private:
  std::unique_ptr<Processes> m_local;
  std::shared_ptr<NetdConnection> m_c;
};

// Service starts go to the helper, which starts only the L2TP daemon's service.
class NetdServiceControl : public ServiceControl {
 public:
  explicit NetdServiceControl(std::shared_ptr<NetdConnection> connection) : m_c(std::move(connection)) {}
  bool start(const std::string& name) override;

 private:
  std::shared_ptr<NetdConnection> m_c;
};

}  // namespace varonel
