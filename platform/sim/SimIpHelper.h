#pragma once

#include <mutex>
#include <vector>

#include "platform/IpHelper.h"

namespace varonel {

// The IPv4 tables of a declared computer, kept in memory. Creating a row fails with kAlreadyExists when a row
// with the same destination, mask and metric is there, and with kNotFound when no adapter has the row's
// interface index; deleting needs a row with the same destination, mask, next hop and interface.
class SimIpHelper : public IpHelper {
 public:
  SimIpHelper() = default;

  // A typical home computer: adapter "eth0" (index 2) at 192.168.1.10/24 behind the gateway 192.168.1.1, with
  // the gateway in the neighbour table.
  static void DeclareHomeNetwork(SimIpHelper& ip);

  void addAdapter(const AdapterInfo& adapter);
  void removeAdapter(std::uint32_t index);
  void addNeighbour(const NeighbourRow& row);
  void clearNeighbours();
  void addAddress(const AddressRow& row);
  void addRoute(const ForwardRow& row);
  // Makes every call fail with the given code (0: calls work again).
  void failAll(std::uint32_t code);

  std::vector<ForwardRow> routes() const;
  int createCalls() const;
  int deleteCalls() const;

  std::uint32_t getForwardTable(std::vector<ForwardRow>& out) override;
  std::uint32_t getNeighbourTable(std::vector<NeighbourRow>& out) override;
  std::uint32_t getAddressTable(std::vector<AddressRow>& out) override;
  std::uint32_t getAdapters(std::vector<AdapterInfo>& out) override;
  std::uint32_t createForwardEntry(const ForwardRow& row) override;
  std::uint32_t deleteForwardEntry(const ForwardRow& row) override;

 private:
  mutable std::mutex m_mutex;
  std::vector<AdapterInfo> m_adapters;
  std::vector<NeighbourRow> m_neighbours;
  std::vector<AddressRow> m_addresses;
  std::vector<ForwardRow> m_routes;
  std::uint32_t m_failCode = 0;
  int m_creates = 0;
  int m_deletes = 0;
};

}  // namespace varonel
