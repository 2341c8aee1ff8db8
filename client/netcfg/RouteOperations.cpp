/*
 * Turns the slot tables of RouteTables into rows of the system's forward table and back again. An
 * add copies the first row of the current table as a template, fills in destination, mask, next
 * hop and an interface picked by rule, and creates all rows in one batch; a removal deletes every
 * current row whose destination matches a slot. Each change is journalled before the call and the
 * entry then narrowed to what the system did, its id kept in the group's id list until the
 * matching Remove strikes it or leaves it for the next start. routergwdef from
 * CaptureDefaultGateway is the gateway of the API, default, DNS and line routes.
 */
#include "client/netcfg/RouteOperations.h"

#include <algorithm>
#include <unordered_set>

#include "client/lines/SplitFields.h"

namespace varonel {

namespace {

// Mask of a route to a single host.
constexpr const char* kHostMask = "255.255.255.255";
constexpr const char* kAllTraffic = "routing all traffic through the link";

RouteKey KeyOf(const ForwardRow& r) {
  return RouteKey::of(r);
}

// The code of row i of a batch call; a backend that answered fewer rows than it was given failed the rest.
std::uint32_t CodeAt(const std::vector<std::uint32_t>& codes, std::size_t i) {
  return i < codes.size() ? codes[i] : IpHelperError::kGenFailure;
}

// Clearing first leaves slot 0 as the only filled slot, so addTable and deleteByDestinations see
// just this route.
void SetSingleSlot(Tmyrouters& table, const std::string& destination, const std::string& gateway) {
  table.clear();
  table[0] = Tmyrouter{destination, kHostMask, gateway};
}

}  // namespace

RouteOperations::RouteOperations(IpHelper& ip, Resolver& resolver, RouteTables& tables, NetworkJournal* journal,
                                 Log& log)
    : m_ip(ip), m_resolver(resolver), m_t(tables), m_journal(journal), m_log(log) {}

void RouteOperations::CaptureDefaultGateway() {
  std::vector<ForwardRow> rows;
  if (const auto e = m_ip.getForwardTable(rows)) {
    m_log.failure("reading the route table for the gateway", IpHelperErrorText(e));
    return;
  }
  // An empty table leaves the earlier gateway and interface in place.
  if (rows.empty()) return;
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
      // ifindexdef as last captured, whatever nextHop is.
      return static_cast<std::uint32_t>(m_t.ifindexdef);
    case InterfaceRule::Neighbour: {
      std::vector<NeighbourRow> neighbours;
      m_ip.getNeighbourTable(neighbours);
      for (const auto& n : neighbours) {
        if (FormatIpv4(n.address) == nextHop) return n.ifIndex;
      }
      // As in CaptureDefaultGateway, the captured gateway falls back to the interface of its own
      // route when it has no neighbour row yet.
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
  // Reached only for a value outside the enumeration.
  return kNoNeighbourIfIndex;
}

std::vector<ForwardRow> RouteOperations::createRows(const std::vector<ForwardRow>& rows,
                                                    const std::vector<ForwardRow>& current,
                                                    std::vector<std::uint64_t>* journalIds) {
  // Only routes that are not there already are ours to undo.
  std::unordered_set<RouteKey, RouteKeyHash> present;
  present.reserve(current.size());
  for (const auto& r : current)
    present.insert(KeyOf(r));
  std::vector<ForwardRow> fresh;
  for (const auto& r : rows) {
    // Example: rows A and B with A already in the table give fresh = {B}; only B is journalled.
    if (!present.count(KeyOf(r))) fresh.push_back(r);
  }
  const auto record = [&](std::vector<ForwardRow> entryRows) -> std::uint64_t {
    NetworkJournal::Entry entry;
    entry.kind = NetworkJournal::Kind::RoutesAdded;
    entry.rows = std::move(entryRows);
    const auto id = m_journal->record(std::move(entry));
    if (!id) m_log.failure("writing the network journal", m_journal->lastError());
    return id;
  };
  // No entry is written without a journal, with a null journalIds, or when every row is there
  // already.
  const std::uint64_t ahead = m_journal && journalIds && !fresh.empty() ? record(fresh) : 0;

  std::vector<ForwardRow> made;
  // All rows go to the system, present ones too; their refusals are not logged.
  const auto codes = rows.empty() ? std::vector<std::uint32_t>() : m_ip.createForwardEntries(rows);
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const ForwardRow& r = rows[i];
    const auto e = CodeAt(codes, i);
    if (e == 0) {
      made.push_back(r);
    } else if (!present.count(KeyOf(r))) {
      m_log.failure("adding route " + ForwardRowText(r), IpHelperErrorText(e));
    }
  }
  // Continuing the example: A refused and B made gives made = {B} = fresh, and the entry written
  // ahead stands; had B been refused too, made would be empty and the entry is only struck.
  if (ahead && made == fresh) {
    journalIds->push_back(ahead);
  } else if (ahead) {
    // The system refused some: the journal keeps what was made, the new entry written before the old is struck.
    if (!made.empty()) {
      if (const auto id = record(made)) journalIds->push_back(id);
    }
    m_journal->strike(ahead);
  }
  return made;
}

bool RouteOperations::deleteRows(const std::vector<ForwardRow>& rows) {
  bool ok = true;
  // An empty list makes no call and counts as success.
  const auto codes = rows.empty() ? std::vector<std::uint32_t>() : m_ip.deleteForwardEntries(rows);
  for (std::size_t i = 0; i < rows.size(); ++i) {
    if (const auto e = CodeAt(codes, i)) {
      m_log.failure("deleting route " + ForwardRowText(rows[i]), IpHelperErrorText(e));
      ok = false;
    }
  }
  return ok;
}

bool RouteOperations::addTable(const Tmyrouters& table, const AddOptions& options,
                               std::vector<std::uint64_t>& journalIds) {
  // Slot 0 decides: when it is empty nothing is read or added, even if later slots are filled.
  if (table[0].destionation.empty()) return true;
  std::vector<ForwardRow> current;
  if (const auto e = m_ip.getForwardTable(current)) {
    m_log.failure("reading the route table", IpHelperErrorText(e));
    return false;
  }
  if (current.empty()) {
    m_log.failure("reading the route table", "the table is empty: no row to copy from");
    return false;
  }
  // Every new row starts as a copy of the table's first row, so fields not set below come from it.
  const ForwardRow& templ = current[0];
  // One interface, chosen from slot 0's gateway, serves every slot.
  const std::uint32_t ifIndex = interfaceFor(options.rule, table[0].gateway);

  std::vector<ForwardRow> rows;
  for (std::size_t i = 0; i < table.size(); ++i) {
    const Tmyrouter& slot = table[i];
    if (slot.destionation.empty()) continue;
    const auto dest = ParseIpv4(slot.destionation), mask = ParseIpv4(slot.mask), hop = ParseIpv4(slot.gateway);
    if (!dest || !mask || !hop) {
      m_log.failure("adding route " + slot.destionation + " mask " + slot.mask + " via " + slot.gateway,
                    "not a dotted IPv4 address");
      continue;
    }
    ForwardRow row = templ;
    row.destination = *dest;
    row.mask = *mask;
    row.nextHop = *hop;
    row.ifIndex = ifIndex;
    if (options.type) row.type = *options.type;
    if (options.protocol) row.protocol = *options.protocol;
    rows.push_back(row);
  }
  // Returns true whatever the system answered; refusals are only logged.
  createRows(rows, current, options.journal ? &journalIds : nullptr);
  return true;
}

void RouteOperations::deleteByDestinations(const Tmyrouters& table, std::vector<std::uint64_t>& journalIds,
                                           bool journalRemoval) {
  // Only destinations count: every row with one of these destinations goes, whatever its mask,
  // next hop or interface.
  std::unordered_set<std::uint32_t> destinations;
  for (std::size_t i = 0; i < table.size(); ++i) {
    if (table[i].destionation.empty()) continue;
    // A slot that does not parse is skipped without a log line.
    if (const auto d = ParseIpv4(table[i].destionation)) destinations.insert(*d);
  }
  if (destinations.empty()) return;
  std::vector<ForwardRow> current;
  if (const auto e = m_ip.getForwardTable(current)) {
    m_log.failure("reading the route table", IpHelperErrorText(e));
    return;
  }
  std::vector<ForwardRow> doomed;
  for (const auto& r : current) {
    if (destinations.count(r.destination)) doomed.push_back(r);
  }
  // Without journalRemoval the ids are those of the RoutesAdded entries written when the routes
  // went in.
  if (!journalRemoval) {
    // Our routes are struck once they are gone; one the system kept stays journalled for the next start.
    if (deleteRows(doomed)) {
      strike(journalIds);
    } else {
      // Dropping the ids without striking leaves those entries in the file for
      // RestoreNetworkLeftovers.
      journalIds.clear();
    }
    return;
  }
  // Removals are journalled as RoutesRemoved ahead of the call, just as createRows journals
  // additions.
  std::uint64_t ahead = 0;
  if (m_journal && !doomed.empty()) {
    NetworkJournal::Entry entry;
    entry.kind = NetworkJournal::Kind::RoutesRemoved;
    entry.rows = doomed;
    ahead = m_journal->record(std::move(entry));
    if (!ahead) m_log.failure("writing the network journal", m_journal->lastError());
  }
  std::vector<ForwardRow> removed;
  const auto codes = m_ip.deleteForwardEntries(doomed);
  for (std::size_t i = 0; i < doomed.size(); ++i) {
    if (const auto e = CodeAt(codes, i)) {
      m_log.failure("deleting route " + ForwardRowText(doomed[i]), IpHelperErrorText(e));
    } else {
      removed.push_back(doomed[i]);
    }
  }
  // All removed keeps the entry; a partial removal rewrites it with the removed rows before
  // striking it, and none removed only strikes it.
  if (ahead && removed == doomed) {
    journalIds.push_back(ahead);
  } else if (ahead) {
    if (!removed.empty()) {
      NetworkJournal::Entry entry;
      entry.kind = NetworkJournal::Kind::RoutesRemoved;
      entry.rows = removed;
      if (const auto id = m_journal->record(std::move(entry))) journalIds.push_back(id);
    }
    m_journal->strike(ahead);
  }
}

void RouteOperations::strike(std::vector<std::uint64_t>& ids) {
  if (m_journal) {
    for (const auto id : ids)
      m_journal->strike(id);
  }
  // Cleared even without a journal, so the list never carries ids into the next add.
  ids.clear();
}

bool RouteOperations::AddApiServerRoute(const std::string& apiServerAddress) {
  // The gateway is read afresh before each API route.
  CaptureDefaultGateway();
  SetSingleSlot(m_t.routerlist2, apiServerAddress, m_t.routergwdef);
  if (!ParseIpv4(apiServerAddress)) return false;
  // The neighbour rule picks the interface of routergwdef.
  return addTable(m_t.routerlist2, {InterfaceRule::Neighbour, std::nullopt, std::nullopt}, m_apiIds);
}

void RouteOperations::RemoveApiServerRoute() {
  deleteByDestinations(m_t.routerlist2, m_apiIds, false);
}

void RouteOperations::RemoveDefaultRoute() {
  CaptureDefaultGateway();
  SetSingleSlot(m_t.routerlistdef, "0.0.0.0", m_t.routergwdef);
  // SetSingleSlot gave a host mask; the default route's mask is 0.0.0.0.
  m_t.routerlistdef[0].mask = "0.0.0.0";
  deleteByDestinations(m_t.routerlistdef, m_defaultIds, true);
}

void RouteOperations::RestoreDefaultRoute() {
  // Uses routergwdef as last captured.
  SetSingleSlot(m_t.routerlistdef2, "0.0.0.0", m_t.routergwdef);
  m_t.routerlistdef2[0].mask = "0.0.0.0";
  std::vector<std::uint64_t> none;
  addTable(m_t.routerlistdef2,
           {InterfaceRule::SavedGateway, RouteType::kDirect, RouteProtocol::kNetMgmt, /*journal=*/false}, none);
  // The removal stays journalled until a default route is back.
  std::vector<ForwardRow> current;
  // Confirmed by the table's first row being a default route; otherwise the ids are kept and their
  // entries stay pending.
  if (m_ip.getForwardTable(current) == 0 && !current.empty() && current[0].destination == 0) strike(m_defaultIds);
}

void RouteOperations::AddDnsServerRoutes(const std::string& localDnsList) {
  const auto fields = SplitFields(localDnsList, ",");
  m_t.routerlistdns.clear();
  for (std::size_t i = 0; i < 2; ++i)
    m_t.routerlistdns[i] = Tmyrouter{fields[i], kHostMask, m_t.routergwdef};
  // An empty first field leaves both out, by addTable's slot 0 rule.
  addTable(m_t.routerlistdns, {InterfaceRule::SavedGateway, RouteType::kDirect, RouteProtocol::kNetMgmt}, m_dnsIds);
}

void RouteOperations::RemoveDnsServerRoutes() {
  deleteByDestinations(m_t.routerlistdns, m_dnsIds, false);
}

void RouteOperations::AddLineServerRoute(const std::string& lineAddress) {
  // Cleared first, so after a failed resolution RemoveLineServerRoute finds no slot to delete.
  m_t.routerlistip.clear();
  const auto resolved = m_resolver.resolveIpv4(lineAddress);
  if (!resolved) {
    // An empty address fails without a log line.
    if (!lineAddress.empty())
      m_log.failure("adding the route to line server " + lineAddress, "the name does not resolve");
    return;
  }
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
    // k counts every entry, so a skipped entry still uses up its slot and leaves it empty.
    ++k;
    if (k > m_t.routerlistgame.size()) break;  // the table holds 20000 slots; later entries are left out
    // Each value is "destination|mask"; the next hop is the client address.
    const auto fields = SplitFields(entry.second, "|");
    if (fields[0].empty() || fields[1].empty()) continue;
    m_t.routerlistgame[k - 1] = Tmyrouter{fields[0], fields[1], clientAddress};
  }
  // The local-address rule takes the interface that carries the client address.
  return addTable(m_t.routerlistgame, {InterfaceRule::LocalAddress, RouteType::kDirect, std::nullopt}, m_gameIds);
}

void RouteOperations::RemoveGameRoutes() {
  deleteByDestinations(m_t.routerlistgame, m_gameIds, false);
}

bool RouteOperations::CapturePreviousGateway() {
  std::vector<ForwardRow> rows;
  if (const auto e = m_ip.getForwardTable(rows)) {
    m_log.failure("reading the route table for the gateway before the dial", IpHelperErrorText(e));
    // A failed read keeps any earlier capture, and the result says whether there is one.
    return m_previousGateway.has_value();
  }
  // Sorted by destination, mask and metric: the first default route is the one in use.
  const auto it =
      std::find_if(rows.begin(), rows.end(), [](const ForwardRow& r) { return r.destination == 0 && r.mask == 0; });
  if (it != rows.end()) {
    m_previousGateway = *it;
    return true;
  }
  // The blocking setting removed the default route: the gateway saved when it went.
  if (const auto gateway = ParseIpv4(m_t.routergwdef); gateway && *gateway != 0) {
    // Only next hop, interface and type are known; the other fields keep ForwardRow's defaults.
    ForwardRow r;
    r.nextHop = *gateway;
    r.ifIndex = static_cast<std::uint32_t>(m_t.ifindexdef);
    r.type = RouteType::kIndirect;
    m_previousGateway = r;
    return true;
  }
  m_previousGateway.reset();
  return false;
}

bool RouteOperations::AddAllTrafficRoutes(const std::string& serverAddress, const std::string& clientAddress) {
  // Once rows are made, a second call changes nothing.
  if (allTrafficSet()) return true;
  const auto client = ParseIpv4(clientAddress);
  std::vector<AddressRow> addresses;
  // A client address that is not a dotted quad leaves the address list empty, so the check below
  // fails.
  if (client) {
    if (const auto e = m_ip.getAddressTable(addresses)) {
      m_log.failure(kAllTraffic, "reading the address table: " + IpHelperErrorText(e));
      return false;
    }
  }
  const auto link = std::find_if(addresses.begin(), addresses.end(),
                                 [&](const AddressRow& a) { return client && a.address == *client; });
  if (link == addresses.end()) {
    m_log.failure(kAllTraffic, "no interface carries the client address \"" + clientAddress + "\"");
    return false;
  }
  std::vector<ForwardRow> current;
  if (const auto e = m_ip.getForwardTable(current)) {
    m_log.failure(kAllTraffic, "reading the route table: " + IpHelperErrorText(e));
    return false;
  }
  // Called without a preparation, the halves are not there yet: the default route now is the one before.
  if (!m_previousGateway) CapturePreviousGateway();

  std::vector<ForwardRow> rows;
  const std::string keepServer = "keeping server " + serverAddress + " outside the link";
  const auto resolved = m_resolver.resolveIpv4(serverAddress);
  // A resolved text that is not a dotted quad counts as unresolved.
  const auto server = resolved ? ParseIpv4(*resolved) : std::nullopt;
  if (!server) {
    m_log.failure(keepServer, "the address does not resolve");
  } else if (!m_previousGateway) {
    m_log.failure(keepServer, "no gateway was in use before the dial");
  } else {
    // Copying the previous default route keeps its next hop, interface and other fields for the
    // server's host route.
    ForwardRow host = *m_previousGateway;
    host.destination = *server;
    host.mask = PrefixMask(32);
    host.protocol = RouteProtocol::kNetMgmt;
    rows.push_back(host);
  }
  for (const char* half : {"0.0.0.0", "128.0.0.0"}) {
    ForwardRow r;
    r.destination = *ParseIpv4(half);
    r.mask = PrefixMask(1);
    // client holds a value here, since link was found only by matching it.
    r.nextHop = *client;
    r.ifIndex = link->ifIndex;
    r.type = RouteType::kDirect;
    r.protocol = RouteProtocol::kNetMgmt;
    r.metric1 = 0;
    rows.push_back(r);
  }
  // When nothing is made, allTrafficSet stays false and a later call tries again; true is returned
  // either way.
  m_allTrafficRows = createRows(rows, current, &m_allTrafficIds);
  return true;
}

void RouteOperations::RemoveAllTrafficRoutes() {
  if (m_allTrafficRows.empty()) return;
  std::vector<ForwardRow> current;
  bool undone = false;
  if (const auto e = m_ip.getForwardTable(current)) {
    m_log.failure("removing the routes of all traffic through the link",
                  "reading the route table: " + IpHelperErrorText(e));
  } else {
    // The halves vanished with the link's interface when it went down; only what is still there is deleted.
    std::vector<ForwardRow> present;
    for (const auto& r : m_allTrafficRows) {
      const auto it =
          std::find_if(current.begin(), current.end(), [&](const ForwardRow& c) { return KeyOf(c) == KeyOf(r); });
      if (it != current.end()) present.push_back(*it);
    }
    undone = deleteRows(present);
  }
  // What could not be deleted stays journalled, for the next start.
  if (undone) {
    strike(m_allTrafficIds);
  } else {
    m_allTrafficIds.clear();
  }
  // Cleared in every case, so allTrafficSet is false afterwards and a new link can add its own
  // routes.
  m_allTrafficRows.clear();
}

}  // namespace varonel
