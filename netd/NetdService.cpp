#include "netd/NetdService.h"

#include <algorithm>
#include <nlohmann/json.hpp>
#include <unordered_map>

#include "netd/NetdDialler.h"
#include "platform/netd/NetdProtocol.h"

namespace varonel {

namespace {

using nlohmann::json;

// A text from a request, fit for one log line: control characters replaced, and nothing past the first max bytes.
std::string Printable(const std::string& text, std::size_t max) {
  std::string out;
  for (char c : text.substr(0, max))
    out += static_cast<unsigned char>(c) < ' ' || c == 0x7F ? '?' : c;
  return out;
}

std::string Reply(const json& j) {
  return j.dump(-1, ' ', false, json::error_handler_t::replace);
}

std::string Refuse(const std::string& why) {
  return Reply(json{{"error", why}});
}

bool SameRoute(const ForwardRow& a, const ForwardRow& b) {
  return a.destination == b.destination && a.mask == b.mask && a.nextHop == b.nextHop && a.ifIndex == b.ifIndex;
}

// A route as SameRoute compares it; without its interface, as a restored route is looked for.
RouteKey RouteOf(const ForwardRow& r) {
  return RouteKey::of(r);
}
RouteKey DestinationOf(const ForwardRow& r) {
  return RouteKey::of(r, false);
}

std::string Routes(std::size_t n) {
  return std::to_string(n) + (n == 1 ? " route" : " routes");
}

bool TypeAccepted(const ForwardRow& row, std::string& why) {
  if (row.type == RouteType::kDirect || row.type == RouteType::kIndirect) return true;
  why = "type " + std::to_string(row.type) + " is neither 3 (direct) nor 4 (indirect)";
  return false;
}

// The request holds "op" and exactly the named members.
bool Shape(const json& j, std::initializer_list<const char*> members, std::string& why) {
  for (const auto& item : j.items()) {
    const std::string& key = item.key();
    const bool known =
        key == "op" || std::any_of(members.begin(), members.end(), [&](const char* m) { return key == m; });
    if (!known) {
      why = "unexpected member \"" + key.substr(0, 40) + "\"";
      return false;
    }
  }
  for (const char* m : members) {
    if (!j.contains(m)) {
      why = std::string("member \"") + m + "\" missing";
      return false;
    }
  }
  return true;
}

bool Adapter(const json& j, std::string& out, std::string& why) {
  if (!j.at("adapter").is_string() || !netd::ValidInterfaceName(j.at("adapter").get<std::string>())) {
    why = "\"adapter\" is not an interface name";
    return false;
  }
  out = j.at("adapter").get<std::string>();
  return true;
}

template <typename Row, typename ToJson>
std::string Table(std::uint32_t code, const std::vector<Row>& rows, const char* member, ToJson toJson) {
  json list = json::array();
  if (code == 0) {
    for (const auto& r : rows)
      list.push_back(toJson(r));
  }
  return Reply(json{{"code", code}, {member, std::move(list)}});
}

}  // namespace

NetdService::NetdService(IpHelper& ip, InterfaceDns& dns, NetdJournal& journal, Log& log)
    : m_ip(ip), m_dns(dns), m_journal(journal), m_log(log), m_nextConnection(journal.lastConnection() + 1) {}

std::string NetdService::who(std::uint64_t connection) const {
  const auto it = m_peers.find(connection);
  return "client " + std::to_string(connection) + (it == m_peers.end() ? "" : " (" + it->second + ")");
}

std::string NetdService::greeting() const {
  return Reply(json{{"code", 0}, {"dns", m_dns.backendName()}});
}

std::uint64_t NetdService::open(const std::string& peer) {
  const std::uint64_t id = m_nextConnection++;
  m_peers[id] = peer;
  m_log.write(who(id) + ": connected");
  return id;
}

std::string NetdService::oversized(std::uint64_t connection) {
  m_log.write(who(connection) + ": refused a request longer than " + std::to_string(netd::kMaxRequestBytes) + " bytes");
  return Refuse("request longer than " + std::to_string(netd::kMaxRequestBytes) + " bytes");
}

std::string NetdService::handle(std::uint64_t connection, const std::string& line) {
  // The long lists of routes, in the form the client writes them, are read without a JSON document; any other form,
  // and any row this reader does not take, goes the general way below, which says what is wrong.
  for (const bool add : {true, false}) {
    const std::string_view start = add ? R"({"op":"routes.add","rows":)" : R"({"op":"routes.delete","rows":)";
    if (!line.starts_with(start) || !line.ends_with('}')) continue;
    std::vector<ForwardRow> rows;
    std::size_t pos = start.size();
    std::string why;
    if (netd::ScanListedRows(line, pos, rows) && pos + 1 == line.size() &&
        std::all_of(rows.begin(), rows.end(), [&](const ForwardRow& r) { return TypeAccepted(r, why); })) {
      return routeChanges(connection, rows, add);
    }
  }
  const json j = json::parse(line, nullptr, false);
  if (!j.is_object() || !j.contains("op") || !j.at("op").is_string()) {
    m_log.write(who(connection) + ": refused a request that is not a JSON object with an \"op\"");
    return Refuse("not a JSON object with an \"op\"");
  }
  const std::string op = j.at("op").get<std::string>();
  std::string why;
  auto refused = [&]() {
    m_log.write(who(connection) + ": refused " + Printable(op, 40) + ": " + Printable(why, 200));
    return Refuse(op.substr(0, 40) + ": " + why);
  };
  if (op == "hello") {
    if (!Shape(j, {}, why)) return refused();
    return greeting();
  }
  if (op == "routes" && j.contains("form")) {
    if (!Shape(j, {"form"}, why)) return refused();
    if (j.at("form") != "lists") {
      why = "\"form\" is not \"lists\"";
      return refused();
    }
    std::vector<ForwardRow> rows;
    const auto code = m_ip.getForwardTable(rows);
    // Written as text: a whole forward table is long.
    std::string reply = R"({"code":)" + std::to_string(code) + R"(,"rows":[)";
    if (code == 0) {
      reply.reserve(reply.size() + rows.size() * 48 + 2);
      for (std::size_t i = 0; i < rows.size(); ++i) {
        if (i) reply += ',';
        netd::AppendCompactRow(reply, rows[i]);
      }
    }
    return reply + "]}";
  }
  if (op == "routes" || op == "neighbours" || op == "addresses" || op == "adapters") {
    if (!Shape(j, {}, why)) return refused();
    if (op == "routes") {
      std::vector<ForwardRow> rows;
      const auto code = m_ip.getForwardTable(rows);
      return Table(code, rows, "rows", netd::RowJson);
    }
    if (op == "neighbours") {
      std::vector<NeighbourRow> rows;
      const auto code = m_ip.getNeighbourTable(rows);
      return Table(code, rows, "rows", netd::NeighbourJson);
    }
    if (op == "addresses") {
      std::vector<AddressRow> rows;
      const auto code = m_ip.getAddressTable(rows);
      return Table(code, rows, "rows", netd::AddressJson);
    }
    std::vector<AdapterInfo> adapters;
    const auto code = m_ip.getAdapters(adapters);
    return Table(code, adapters, "adapters", netd::AdapterJson);
  }
  if (op == "route.add" || op == "route.delete") {
    ForwardRow row;
    if (!Shape(j, {"row"}, why) || !netd::ReadRow(j.at("row"), row, why)) return refused();
    if (!TypeAccepted(row, why)) {
      why = "row: " + why;
      return refused();
    }
    return routeChange(connection, row, op == "route.add");
  }
  if (op == "routes.add" || op == "routes.delete") {
    if (!Shape(j, {"rows"}, why)) return refused();
    const json& list = j.at("rows");
    if (!list.is_array()) {
      why = "\"rows\" is not a list of rows";
      return refused();
    }
    // Every row is read before any is made: one the helper does not take refuses the whole list.
    std::vector<ForwardRow> rows(list.size());
    for (std::size_t i = 0; i < list.size(); ++i) {
      if (!netd::ReadListedRow(list[i], rows[i], why) || !TypeAccepted(rows[i], why)) {
        why = "row " + std::to_string(i + 1) + " of " + std::to_string(list.size()) + ": " + why;
        return refused();
      }
    }
    return routeChanges(connection, rows, op == "routes.add");
  }
  if (op == "dns.static" || op == "dns.dhcp") {
    std::string adapter;
    if (!Shape(j, {"adapter"}, why) || !Adapter(j, adapter, why)) return refused();
    const auto servers = op == "dns.static" ? m_dns.readStatic(adapter) : m_dns.readDhcp(adapter);
    return Reply(json{{"servers", servers ? json(*servers) : json(nullptr)}});
  }
  if (op == "dns.write") {
    std::string adapter;
    if (!Shape(j, {"adapter", "servers"}, why) || !Adapter(j, adapter, why)) return refused();
    if (!j.at("servers").is_string() || !netd::ValidDnsServers(j.at("servers").get<std::string>())) {
      why = "\"servers\" is not a list of at most " + std::to_string(netd::kMaxDnsServers) +
            " comma-separated dotted IPv4 addresses";
      return refused();
    }
    return dnsWrite(connection, adapter, j.at("servers").get<std::string>());
  }
  if (op == "release") {
    if (!Shape(j, {}, why)) return refused();
    return release(connection);
  }
  if (m_dialler) {
    if (auto reply = m_dialler->handle(connection, who(connection), op, j)) return *reply;
  }
  why = "unknown request";
  return refused();
}

std::string NetdService::routeChange(std::uint64_t connection, const ForwardRow& row, bool add) {
  // A change that takes back one of this connection's own is struck from the journal once made.
  const auto mine = m_journal.pending(connection);
  const auto earlier = std::find_if(mine.rbegin(), mine.rend(), [&](const NetdJournal::Entry& e) {
    return e.kind == (add ? NetdJournal::Kind::RouteRemoved : NetdJournal::Kind::RouteAdded) && SameRoute(e.row, row);
  });
  std::uint64_t ahead = 0;
  if (earlier == mine.rend()) {
    NetdJournal::Entry e;
    e.connection = connection;
    e.kind = add ? NetdJournal::Kind::RouteAdded : NetdJournal::Kind::RouteRemoved;
    e.row = row;
    ahead = m_journal.record(e);
    if (!ahead) {
      m_log.failure(who(connection) + ": writing the journal", m_journal.lastError());
      return Reply(json{{"code", IpHelperError::kGenFailure}});
    }
  }
  const std::uint32_t code = add ? m_ip.createForwardEntry(row) : m_ip.deleteForwardEntry(row);
  const std::string what = std::string(add ? "adding" : "deleting") + " route " + ForwardRowText(row);
  if (code == 0) {
    m_log.write(who(connection) + ": " + what);
    if (earlier != mine.rend()) m_journal.strike(earlier->id);
  } else {
    m_log.failure(who(connection) + ": " + what, IpHelperErrorText(code));
    if (ahead) m_journal.strike(ahead);
    // A route of ours that is gone already needs no undoing either.
    if (!add && code == IpHelperError::kNotFound && earlier != mine.rend()) m_journal.strike(earlier->id);
  }
  return Reply(json{{"code", code}});
}

std::string NetdService::routeChanges(std::uint64_t connection, const std::vector<ForwardRow>& rows, bool add) {
  const auto made = add ? NetdJournal::Kind::RouteAdded : NetdJournal::Kind::RouteRemoved;
  const auto opposite = add ? NetdJournal::Kind::RouteRemoved : NetdJournal::Kind::RouteAdded;
  // As route.add and route.delete one after the other: a row that takes back one of this connection's own changes
  // (the newest of that route not taken back by an earlier row) is not journalled, the change it takes back is
  // struck once it is made; every other row is journalled, all in one write, before any is made.
  std::unordered_map<RouteKey, std::vector<std::uint64_t>, RouteKeyHash> earlierOf;
  for (const auto& e : m_journal.pending(connection)) {
    if (e.kind == opposite) earlierOf[RouteOf(e.row)].push_back(e.id);
  }
  std::vector<std::uint64_t> earlier(rows.size(), 0), ahead(rows.size(), 0);
  std::vector<ForwardRow> fresh;
  std::vector<std::size_t> freshAt;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const auto it = earlierOf.find(RouteOf(rows[i]));
    if (it != earlierOf.end() && !it->second.empty()) {
      earlier[i] = it->second.back();
      it->second.pop_back();
    } else {
      fresh.push_back(rows[i]);
      freshAt.push_back(i);
    }
  }
  if (!fresh.empty()) {
    const std::uint64_t first = m_journal.recordRoutes(connection, made, fresh);
    if (!first) {
      m_log.failure(who(connection) + ": writing the journal", m_journal.lastError());
      return Reply(json{{"codes", std::vector<std::uint32_t>(rows.size(), IpHelperError::kGenFailure)}});
    }
    for (std::size_t k = 0; k < freshAt.size(); ++k)
      ahead[freshAt[k]] = first + k;
  }
  auto codes = add ? m_ip.createForwardEntries(rows) : m_ip.deleteForwardEntries(rows);
  codes.resize(rows.size(), IpHelperError::kGenFailure);

  std::vector<std::uint64_t> struck;
  std::size_t failed = 0;
  const char* doing = add ? "adding" : "deleting";
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const std::uint32_t code = codes[i];
    if (code == 0) {
      if (earlier[i]) struck.push_back(earlier[i]);
      continue;
    }
    ++failed;
    m_log.failure(who(connection) + ": " + doing + " route " + ForwardRowText(rows[i]), IpHelperErrorText(code));
    if (ahead[i]) struck.push_back(ahead[i]);
    // A route of ours that is gone already needs no undoing either.
    if (!add && code == IpHelperError::kNotFound && earlier[i]) struck.push_back(earlier[i]);
  }
  m_journal.strike(struck);
  m_log.write(who(connection) + ": " + doing + " " + Routes(rows.size()) + ": " + std::to_string(rows.size() - failed) +
              " made, " + std::to_string(failed) + " failed");
  return Reply(json{{"codes", std::move(codes)}});
}

std::string NetdService::dnsWrite(std::uint64_t connection, const std::string& adapter, const std::string& servers) {
  const auto mine = m_journal.pending(connection);
  const auto earlier = std::find_if(mine.rbegin(), mine.rend(), [&](const NetdJournal::Entry& e) {
    return e.kind == NetdJournal::Kind::DnsWritten && e.adapter == adapter;
  });
  const std::string before =
      earlier != mine.rend() ? earlier->previous : m_dns.readStatic(adapter).value_or(std::string());
  std::uint64_t ahead = 0;
  if (servers != before) {
    NetdJournal::Entry e;
    e.connection = connection;
    e.kind = NetdJournal::Kind::DnsWritten;
    e.adapter = adapter;
    e.previous = before;
    e.written = servers;
    ahead = m_journal.record(e);
    if (!ahead) {
      m_log.failure(who(connection) + ": writing the journal", m_journal.lastError());
      return Reply(json{{"written", false}, {"why", "the helper cannot write its journal"}});
    }
  }
  if (!m_dns.writeStatic(adapter, servers)) {
    const std::string why = m_dns.lastError().empty() ? "refused (" + m_dns.backendName() + ")" : m_dns.lastError();
    m_log.failure(who(connection) + ": writing the DNS servers \"" + servers + "\" of " + adapter, why);
    if (ahead) m_journal.strike(ahead);
    return Reply(json{{"written", false}, {"why", why}});
  }
  m_log.write(who(connection) + ": DNS servers of " + adapter + " set to \"" + servers + "\"");
  if (earlier != mine.rend()) m_journal.strike(earlier->id);
  return Reply(json{{"written", true}});
}

std::string NetdService::release(std::uint64_t connection) {
  const auto mine = m_journal.pending(connection);
  std::vector<std::uint64_t> ids;
  for (const auto& e : mine)
    ids.push_back(e.id);
  m_journal.strike(ids);
  m_log.write(who(connection) + ": released, " + std::to_string(mine.size()) + " change(s) kept");
  return Reply(json{{"released", mine.size()}});
}

struct NetdService::UndoTable {
  bool read = false;        // the table was read
  std::uint32_t error = 0;  // or could not be
  // The rows of each route in the table, in table order, and how many rows each destination and next hop have.
  std::unordered_map<RouteKey, std::vector<ForwardRow>, RouteKeyHash> routes;
  std::unordered_map<RouteKey, std::size_t, RouteKeyHash> destinations;
  std::size_t deleted = 0, restored = 0;

  void load(IpHelper& ip) {
    read = true;
    std::vector<ForwardRow> current;
    error = ip.getForwardTable(current);
    routes.reserve(current.size());
    destinations.reserve(current.size());
    for (const auto& r : current)
      put(r);
  }
  void put(const ForwardRow& r) {
    routes[RouteOf(r)].push_back(r);
    ++destinations[DestinationOf(r)];
  }
  void take(const ForwardRow& r) {
    const auto rows = routes.find(RouteOf(r));
    if (rows != routes.end()) {
      rows->second.erase(rows->second.begin());
      if (rows->second.empty()) routes.erase(rows);
    }
    const auto it = destinations.find(DestinationOf(r));
    if (it != destinations.end() && --it->second == 0) destinations.erase(it);
  }
};

bool NetdService::undo(const NetdJournal::Entry& e, UndoTable& table) {
  switch (e.kind) {
    case NetdJournal::Kind::RouteAdded:
    case NetdJournal::Kind::RouteRemoved: {
      if (!table.read) {
        table.load(m_ip);
        if (table.error) m_log.failure("undoing routes: reading the route table", IpHelperErrorText(table.error));
      }
      if (table.error) return false;
      if (e.kind == NetdJournal::Kind::RouteAdded) {
        const auto it = table.routes.find(RouteOf(e.row));
        if (it == table.routes.end()) return true;
        const ForwardRow there = it->second.front();
        const auto code = m_ip.deleteForwardEntry(there);
        if (code != 0 && code != IpHelperError::kNotFound) {
          m_log.failure("undoing: deleting route " + ForwardRowText(e.row), IpHelperErrorText(code));
          return false;
        }
        table.take(there);
        if (code == 0) ++table.deleted;
        return true;
      }
      if (table.destinations.count(DestinationOf(e.row))) return true;
      const auto code = m_ip.createForwardEntry(e.row);
      if (code != 0 && code != IpHelperError::kAlreadyExists) {
        m_log.failure("undoing: restoring route " + ForwardRowText(e.row), IpHelperErrorText(code));
        return false;
      }
      table.put(e.row);
      if (code == 0) ++table.restored;
      return true;
    }
    case NetdJournal::Kind::DnsWritten: {
      const auto current = m_dns.readStatic(e.adapter);
      if (!current || *current != e.written) return true;  // the adapter is gone, or somebody changed it since
      if (!m_dns.writeStatic(e.adapter, e.previous)) {
        m_log.failure("undoing: restoring the DNS servers of " + e.adapter,
                      m_dns.lastError().empty() ? "refused (" + m_dns.backendName() + ")" : m_dns.lastError());
        return false;
      }
      m_log.write("undone: DNS servers of " + e.adapter + " back to \"" + e.previous + "\"");
      return true;
    }
  }
  return true;
}

int NetdService::undoAll(std::uint64_t connection) {
  const auto entries = m_journal.pending(connection);
  UndoTable table;
  std::vector<std::uint64_t> struck;
  for (auto it = entries.rbegin(); it != entries.rend(); ++it) {
    if (undo(*it, table)) struck.push_back(it->id);  // what could not be undone stays for the next start
  }
  if (table.deleted || table.restored) {
    m_log.write("undone: " + Routes(table.deleted) + " deleted, " + Routes(table.restored) + " restored");
  }
  m_journal.strike(struck);
  return static_cast<int>(struck.size());
}

int NetdService::undoLeftovers() {
  const int n = undoAll(0);
  if (n) m_log.write("undid " + std::to_string(n) + " change(s) left by an earlier run");
  return n;
}

void NetdService::close(std::uint64_t connection) {
  const auto left = m_journal.pending(connection).size();
  if (left) {
    m_log.write(who(connection) + ": gone without releasing " + std::to_string(left) + " change(s); undoing them");
    undoAll(connection);
  } else {
    m_log.write(who(connection) + ": gone");
  }
  if (m_dialler) m_dialler->close(connection, who(connection));
  m_peers.erase(connection);
}

}  // namespace varonel
