#include "client/netcfg/RouteOperations.h"

#include <unordered_set>

#include "client/lines/SplitFields.h"

namespace varonel {

namespace {

constexpr const char* kHostMask = "255.255.255.255";

struct RouteKey {
  std::uint32_t destination, mask, nextHop, ifIndex;
  friend bool operator==(const RouteKey&, const RouteKey&) = default;
};
struct RouteKeyHash {
  std::size_t operator()(const RouteKey& k) const {
    std::uint64_t a = (std::uint64_t{k.destination} << 32) | k.mask;
    std::uint64_t b = (std::uint64_t{k.nextHop} << 32) | k.ifIndex;
    return std::hash<std::uint64_t>()(a * 0x9E3779B97F4A7C15ull ^ b);
  }
};
RouteKey KeyOf(const ForwardRow& r) {
  return RouteKey{r.destination, r.mask, r.nextHop, r.ifIndex};
}

void SetSingleSlot(Tmyrouters& table, const std::string& destination, const std::string& gateway) {
  table.clear();
  table[0] = Tmyrouter{destination, kHostMask, gateway};
}

}  // namespace

RouteOperations::RouteOperations(IpHelper& ip, Resolver& resolver, RouteTables& tables, NetworkJournal* journal)
    : m_ip(ip), m_resolver(resolver), m_t(tables), m_journal(journal) {}

void RouteOperations::CaptureDefaultGateway() {
  std::vector<ForwardRow> rows;
  if (m_ip.getForwardTable(rows) != 0 || rows.empty()) return;
  m_t.routergwdef = FormatIpv4(rows[0].nextHop);
  m_gatewayRouteIfIndex = rows[0].ifIndex;
  std::vector<NeighbourRow> neighbours;
  m_ip.getNeighbourTable(neighbours);
  for (const auto& n : neighbours) {
    if (FormatIpv4(n.address) == m_t.routergwdef) {
      m_t.ifindexdef = static_cast<std::int32_t>(n.ifIndex);
      return;
    }
  }
  // A Linux neighbour entry appears only after traffic: take the interface of the gateway's own route.
  m_t.ifindexdef = static_cast<std::int32_t>(m_gatewayRouteIfIndex);
}

std::uint32_t RouteOperations::interfaceFor(InterfaceRule rule, const std::string& nextHop) {
  switch (rule) {
    case InterfaceRule::SavedGateway:
      return static_cast<std::uint32_t>(m_t.ifindexdef);
    case InterfaceRule::Neighbour: {
      std::vector<NeighbourRow> neighbours;
      m_ip.getNeighbourTable(neighbours);
      for (const auto& n : neighbours) {
        if (FormatIpv4(n.address) == nextHop) return n.ifIndex;
      }
      if (!m_t.routergwdef.empty() && nextHop == m_t.routergwdef) return m_gatewayRouteIfIndex;
      return kNoNeighbourIfIndex;
    }
    case InterfaceRule::LocalAddress: {
      std::vector<AddressRow> addresses;
      m_ip.getAddressTable(addresses);
      for (const auto& a : addresses) {
        if (FormatIpv4(a.address) == nextHop) return a.ifIndex;
      }
      return kNoLocalAddressIfIndex;
    }
  }
  return kNoNeighbourIfIndex;
}

bool RouteOperations::addTable(const Tmyrouters& table, const AddOptions& options,
                               std::vector<std::uint64_t>& journalIds) {
  if (table[0].destionation.empty()) return true;
  std::vector<ForwardRow> current;
  if (m_ip.getForwardTable(current) != 0 || current.empty()) return false;
  const ForwardRow& templ = current[0];
  const std::uint32_t ifIndex = interfaceFor(options.rule, table[0].gateway);

  std::vector<ForwardRow> rows;
  for (std::size_t i = 0; i < table.size(); ++i) {
    const Tmyrouter& slot = table[i];
    if (slot.destionation.empty()) continue;
    const auto dest = ParseIpv4(slot.destionation), mask = ParseIpv4(slot.mask), hop = ParseIpv4(slot.gateway);
    if (!dest || !mask || !hop) continue;
    ForwardRow row = templ;
    row.destination = *dest;
    row.mask = *mask;
    row.nextHop = *hop;
    row.ifIndex = ifIndex;
    if (options.type) row.type = *options.type;
    if (options.protocol) row.protocol = *options.protocol;
    rows.push_back(row);
  }

  if (m_journal && options.journal) {
    // Only routes that are not there already are ours to undo.
    std::unordered_set<RouteKey, RouteKeyHash> present;
    present.reserve(current.size());
    for (const auto& r : current)
      present.insert(KeyOf(r));
    NetworkJournal::Entry entry;
    entry.kind = NetworkJournal::Kind::RoutesAdded;
    for (const auto& r : rows) {
      if (!present.count(KeyOf(r))) entry.rows.push_back(r);
    }
    if (!entry.rows.empty()) {
      if (const auto id = m_journal->record(std::move(entry))) journalIds.push_back(id);
    }
  }
  for (const auto& r : rows)
    m_ip.createForwardEntry(r);
  return true;
}

void RouteOperations::deleteByDestinations(const Tmyrouters& table, std::vector<std::uint64_t>& journalIds,
                                           bool journalRemoval) {
  std::unordered_set<std::uint32_t> destinations;
  for (std::size_t i = 0; i < table.size(); ++i) {
    if (table[i].destionation.empty()) continue;
    if (const auto d = ParseIpv4(table[i].destionation)) destinations.insert(*d);
  }
  if (destinations.empty()) return;
  std::vector<ForwardRow> current;
  if (m_ip.getForwardTable(current) != 0) return;
  std::vector<ForwardRow> doomed;
  for (const auto& r : current) {
    if (destinations.count(r.destination)) doomed.push_back(r);
  }
  if (journalRemoval && m_journal && !doomed.empty()) {
    NetworkJournal::Entry entry;
    entry.kind = NetworkJournal::Kind::RoutesRemoved;
    entry.rows = doomed;
    if (const auto id = m_journal->record(std::move(entry))) journalIds.push_back(id);
  }
  for (const auto& r : doomed)
    m_ip.deleteForwardEntry(r);
  if (!journalRemoval) strike(journalIds);
}

void RouteOperations::strike(std::vector<std::uint64_t>& ids) {
  if (m_journal) {
    for (const auto id : ids)
      m_journal->strike(id);
  }
  ids.clear();
}

bool RouteOperations::AddApiServerRoute(const std::string& apiServerAddress) {
  CaptureDefaultGateway();
  SetSingleSlot(m_t.routerlist2, apiServerAddress, m_t.routergwdef);
  if (!ParseIpv4(apiServerAddress)) return false;
  return addTable(m_t.routerlist2, {InterfaceRule::Neighbour, std::nullopt, std::nullopt}, m_apiIds);
}

void RouteOperations::RemoveApiServerRoute() {
  deleteByDestinations(m_t.routerlist2, m_apiIds, false);
}

void RouteOperations::RemoveDefaultRoute() {
  CaptureDefaultGateway();
  SetSingleSlot(m_t.routerlistdef, "0.0.0.0", m_t.routergwdef);
  m_t.routerlistdef[0].mask = "0.0.0.0";
  deleteByDestinations(m_t.routerlistdef, m_defaultIds, true);
}

void RouteOperations::RestoreDefaultRoute() {
  SetSingleSlot(m_t.routerlistdef2, "0.0.0.0", m_t.routergwdef);
  m_t.routerlistdef2[0].mask = "0.0.0.0";
  std::vector<std::uint64_t> none;
  addTable(m_t.routerlistdef2,
           {InterfaceRule::SavedGateway, RouteType::kDirect, RouteProtocol::kNetMgmt, /*journal=*/false}, none);
  std::vector<ForwardRow> current;
  if (m_ip.getForwardTable(current) == 0 && !current.empty() && current[0].destination == 0) strike(m_defaultIds);
}

void RouteOperations::AddDnsServerRoutes(const std::string& localDnsList) {
  const auto fields = SplitFields(localDnsList, ",");
  m_t.routerlistdns.clear();
  for (std::size_t i = 0; i < 2; ++i)
    m_t.routerlistdns[i] = Tmyrouter{fields[i], kHostMask, m_t.routergwdef};
  addTable(m_t.routerlistdns, {InterfaceRule::SavedGateway, RouteType::kDirect, RouteProtocol::kNetMgmt}, m_dnsIds);
}

void RouteOperations::RemoveDnsServerRoutes() {
  deleteByDestinations(m_t.routerlistdns, m_dnsIds, false);
}

void RouteOperations::AddLineServerRoute(const std::string& lineAddress) {
  m_t.routerlistip.clear();
  const auto resolved = m_resolver.resolveIpv4(lineAddress);
  if (!resolved) return;
  SetSingleSlot(m_t.routerlistip, *resolved, m_t.routergwdef);
  addTable(m_t.routerlistip, {InterfaceRule::SavedGateway, RouteType::kDirect, RouteProtocol::kNetMgmt}, m_lineIds);
}

void RouteOperations::RemoveLineServerRoute() {
  deleteByDestinations(m_t.routerlistip, m_lineIds, false);
}

bool RouteOperations::InstallGameRoutes(const IniDocument* gameRouteList, const std::string& clientAddress) {
  if (!gameRouteList) return false;
  m_t.routerlistgame.clear();
  std::size_t k = 0;
  for (const auto& entry : gameRouteList->entries("routeinfo")) {
    ++k;
    if (k > m_t.routerlistgame.size()) break;  // the table holds 20000 slots; later entries are left out
    const auto fields = SplitFields(entry.second, "|");
    if (fields[0].empty() || fields[1].empty()) continue;
    m_t.routerlistgame[k - 1] = Tmyrouter{fields[0], fields[1], clientAddress};
  }
  return addTable(m_t.routerlistgame, {InterfaceRule::LocalAddress, RouteType::kDirect, std::nullopt}, m_gameIds);
}

void RouteOperations::RemoveGameRoutes() {
  deleteByDestinations(m_t.routerlistgame, m_gameIds, false);
}

}  // namespace varonel
