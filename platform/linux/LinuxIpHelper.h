#pragma once

#include <map>
#include <mutex>
#include <vector>

#include "platform/IpHelper.h"

struct nl_sock;

namespace varonel {

// The IPv4 tables of the running system over rtnetlink (libnl-route-3). Only the main routing table is read and
// changed. Forward rows are translated both ways: a route through a gateway is an indirect row (type 4) whose
// next hop is the gateway; an on-link route is a direct row (type 3) whose next hop is the route's preferred
// source or the interface's first address. A direct row to create whose next hop is 0.0.0.0 or an address of
// its interface becomes an on-link route; any other next hop a route via that gateway. Protocol 3 is the static
// protocol, metric 1 the route priority.
class LinuxIpHelper : public IpHelper {
 public:
  LinuxIpHelper();
  ~LinuxIpHelper() override;
  LinuxIpHelper(const LinuxIpHelper&) = delete;
  LinuxIpHelper& operator=(const LinuxIpHelper&) = delete;

  std::uint32_t getForwardTable(std::vector<ForwardRow>& out) override;
  std::uint32_t getNeighbourTable(std::vector<NeighbourRow>& out) override;
  std::uint32_t getAddressTable(std::vector<AddressRow>& out) override;
  std::uint32_t getAdapters(std::vector<AdapterInfo>& out) override;
  std::uint32_t createForwardEntry(const ForwardRow& row) override;
  std::uint32_t deleteForwardEntry(const ForwardRow& row) override;

 private:
  std::uint32_t connect();
  std::uint32_t readAddresses(std::vector<AddressRow>& out);
  bool isAddressOf(std::uint32_t address, std::uint32_t ifIndex);
  std::uint32_t change(const ForwardRow& row, bool add);

  std::mutex m_mutex;
  nl_sock* m_sock = nullptr;
  std::vector<AddressRow> m_addressCache;  // refreshed when a lookup misses
};

}  // namespace varonel
