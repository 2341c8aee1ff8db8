#include "platform/sim/SimIpHelper.h"

#include <algorithm>

namespace varonel {

void SimIpHelper::DeclareHomeNetwork(SimIpHelper& ip) {
  AdapterInfo eth;
  eth.name = "eth0";
  eth.description = "Ethernet";
  eth.index = 2;
  eth.hardwareAddress = "52:54:00:12:34:56";
  eth.ipAddress = "192.168.1.10";
  eth.ipMask = "255.255.255.0";
  eth.gateway = "192.168.1.1";
  eth.dhcpEnabled = true;
  ip.addAdapter(eth);
  ip.addAddress({*ParseIpv4("192.168.1.10"), 2, *ParseIpv4("255.255.255.0")});
  ip.addAddress({*ParseIpv4("127.0.0.1"), 1, *ParseIpv4("255.0.0.0")});
  ip.addNeighbour({2, *ParseIpv4("192.168.1.1"), "52:54:00:00:00:01"});
  ForwardRow def;
  def.nextHop = *ParseIpv4("192.168.1.1");
  def.ifIndex = 2;
  def.type = RouteType::kIndirect;
  def.protocol = RouteProtocol::kNetMgmt;
  def.metric1 = 100;
  ip.addRoute(def);
  ForwardRow lan;
  lan.destination = *ParseIpv4("192.168.1.0");
  lan.mask = *ParseIpv4("255.255.255.0");
  lan.nextHop = *ParseIpv4("192.168.1.10");
  lan.ifIndex = 2;
  lan.type = RouteType::kDirect;
  lan.protocol = RouteProtocol::kLocal;
  lan.metric1 = 100;
  ip.addRoute(lan);
}

void SimIpHelper::addAdapter(const AdapterInfo& adapter) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_adapters.push_back(adapter);
}

void SimIpHelper::removeAdapter(std::uint32_t index) {
  std::lock_guard<std::mutex> lock(m_mutex);
  std::erase_if(m_adapters, [&](const AdapterInfo& a) { return a.index == index; });
  std::erase_if(m_addresses, [&](const AddressRow& a) { return a.ifIndex == index; });
  std::erase_if(m_routes, [&](const ForwardRow& r) { return r.ifIndex == index; });
}

void SimIpHelper::addNeighbour(const NeighbourRow& row) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_neighbours.push_back(row);
}

void SimIpHelper::clearNeighbours() {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_neighbours.clear();
}

void SimIpHelper::addAddress(const AddressRow& row) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_addresses.push_back(row);
}

void SimIpHelper::addRoute(const ForwardRow& row) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_routes.push_back(row);
}

void SimIpHelper::failAll(std::uint32_t code) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_failCode = code;
}

std::vector<ForwardRow> SimIpHelper::routes() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  auto out = m_routes;
  std::sort(out.begin(), out.end(), ForwardRowLess);
  return out;
}

int SimIpHelper::createCalls() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_creates;
}

int SimIpHelper::deleteCalls() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_deletes;
}

std::uint32_t SimIpHelper::getForwardTable(std::vector<ForwardRow>& out) {
  out.clear();
  if (m_failCode) return m_failCode;
  out = routes();
  return 0;
}

std::uint32_t SimIpHelper::getNeighbourTable(std::vector<NeighbourRow>& out) {
  std::lock_guard<std::mutex> lock(m_mutex);
  out.clear();
  if (m_failCode) return m_failCode;
  out = m_neighbours;
  return 0;
}

std::uint32_t SimIpHelper::getAddressTable(std::vector<AddressRow>& out) {
  std::lock_guard<std::mutex> lock(m_mutex);
  out.clear();
  if (m_failCode) return m_failCode;
  out = m_addresses;
  return 0;
}

std::uint32_t SimIpHelper::getAdapters(std::vector<AdapterInfo>& out) {
  std::lock_guard<std::mutex> lock(m_mutex);
  out.clear();
  if (m_failCode) return m_failCode;
  out = m_adapters;
  return 0;
}

std::uint32_t SimIpHelper::createForwardEntry(const ForwardRow& row) {
  std::lock_guard<std::mutex> lock(m_mutex);
  ++m_creates;
  if (m_failCode) return m_failCode;
  if (!MaskPrefixLength(row.mask) || (row.destination & ~row.mask) != 0) return IpHelperError::kInvalidParameter;
  const bool known =
      std::any_of(m_adapters.begin(), m_adapters.end(), [&](const AdapterInfo& a) { return a.index == row.ifIndex; }) ||
      std::any_of(m_addresses.begin(), m_addresses.end(),
                  [&](const AddressRow& a) { return a.ifIndex == row.ifIndex; });
  if (!known) return IpHelperError::kNotFound;
  for (const auto& r : m_routes) {
    if (r.destination == row.destination && r.mask == row.mask && r.metric1 == row.metric1)
      return IpHelperError::kAlreadyExists;
  }
  m_routes.push_back(row);
  return 0;
}

std::uint32_t SimIpHelper::deleteForwardEntry(const ForwardRow& row) {
  std::lock_guard<std::mutex> lock(m_mutex);
  ++m_deletes;
  if (m_failCode) return m_failCode;
  auto it = std::find_if(m_routes.begin(), m_routes.end(), [&](const ForwardRow& r) {
    return r.destination == row.destination && r.mask == row.mask && r.nextHop == row.nextHop &&
           r.ifIndex == row.ifIndex;
  });
  if (it == m_routes.end()) return IpHelperError::kNotFound;
  m_routes.erase(it);
  return 0;
}

}  // namespace varonel
