#pragma once

#include <atomic>
#include <memory>
#include <string>

#include "base/Log.h"
#include "platform/InterfaceDns.h"
#include "platform/IpHelper.h"
#include "platform/IpHelperBackends.h"
#include "platform/netd/NetdConnection.h"

namespace varonel {

// The IP helper calls, made by the network helper dravik-netd. When the helper cannot be reached every call
// returns kAccessDenied (the user is not let in) or kGenFailure (no helper), and the connection's problem says why.
class NetdIpHelper : public IpHelper {
 public:
  explicit NetdIpHelper(std::shared_ptr<NetdConnection> connection) : m_c(std::move(connection)) {}
  std::uint32_t getForwardTable(std::vector<ForwardRow>& out) override;
  std::uint32_t getNeighbourTable(std::vector<NeighbourRow>& out) override;
  std::uint32_t getAddressTable(std::vector<AddressRow>& out) override;
  std::uint32_t getAdapters(std::vector<AdapterInfo>& out) override;
  std::uint32_t createForwardEntry(const ForwardRow& row) override;
  std::uint32_t deleteForwardEntry(const ForwardRow& row) override;
  // The rows go to the helper as lists (routes.add, routes.delete), as many rows to a request as fit its limit.
  std::vector<std::uint32_t> createForwardEntries(const std::vector<ForwardRow>& rows) override;
  std::vector<std::uint32_t> deleteForwardEntries(const std::vector<ForwardRow>& rows) override;

 private:
  std::vector<std::uint32_t> inLists(const char* op, const std::vector<ForwardRow>& rows);
  std::uint32_t unreachable() const;
  std::shared_ptr<NetdConnection> m_c;
  std::atomic<bool> m_tableAsObjects{false};  // the helper refused the forward table as lists: it predates them
};

// The interface DNS calls, made by the network helper.
class NetdInterfaceDns : public InterfaceDns {
 public:
  explicit NetdInterfaceDns(std::shared_ptr<NetdConnection> connection) : m_c(std::move(connection)) {}
  std::optional<std::string> readStatic(const std::string& adapter) override;
  std::optional<std::string> readDhcp(const std::string& adapter) override;
  bool writeStatic(const std::string& adapter, const std::string& servers) override;
  std::string backendName() const override;
  std::string lastError() const override;

 private:
  std::optional<std::string> read(const char* op, const std::string& adapter);
  std::shared_ptr<NetdConnection> m_c;
  mutable std::mutex m_mutex;
  std::string m_lastError;
};

// The socket of the helper to use, or empty for the direct backends: the one named (--netd), else on the linux
// platform the default socket when this process is not root and the socket is there.
std::string ChooseNetdSocket(const std::string& named, bool sim, bool root, bool defaultSocketExists);
// ChooseNetdSocket for this process.
std::string ChooseNetdSocket(const std::string& named, bool sim);

// The IP helper and interface DNS through the helper at socketPath, and getaddrinfo. The helper is asked at once:
// problem receives the sentence that says why it cannot be reached, or is cleared.
IpHelperBackends MakeNetdIpHelperBackends(const std::string& socketPath, std::string& problem, Log& log = DefaultLog());

}  // namespace varonel
