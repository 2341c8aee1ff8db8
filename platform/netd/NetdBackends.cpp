/*
 * Implements the IP helper and interface DNS calls as JSON requests over a connection shared with
 * the network helper. Each call sends one object with an op member and reads the reply's code,
 * rows or servers. A missing reply maps to kAccessDenied or kGenFailure, depending on whether the
 * helper refused this user. The forward table is asked for as lists first and falls back to
 * objects. Batches of route changes are packed into requests up to the helper's size limit and go
 * one row at a time when refused. ChooseNetdSocket decides whether to use the helper, and
 * MakeNetdIpHelperBackends wires it up.
 */
#include "platform/netd/NetdBackends.h"

#include <unistd.h>

#include <filesystem>

#include "platform/linux/LinuxResolver.h"
#include "platform/netd/NetdProtocol.h"

namespace varonel {

namespace {

using nlohmann::json;

// The code of a reply to a request the helper took; a refused request reads as an invalid parameter.
std::uint32_t Code(const json& reply) {
  // An error member wins over any code; a missing code, or one that is not an unsigned number,
  // reads as a general failure.
  if (reply.contains("error")) return IpHelperError::kInvalidParameter;
  if (!reply.contains("code") || !reply.at("code").is_number_unsigned()) return IpHelperError::kGenFailure;
  return reply.at("code").get<std::uint32_t>();
}

// Asks for one table and reads each element of member into a Row. A row that fails to read fails
// the whole table with out cleared, so a caller never sees part of a table. unreachable is what a
// lost reply returns.
template <typename Row, typename Read>
std::uint32_t Table(NetdConnection& c, std::uint32_t unreachable, const json& request, const char* member,
                    std::vector<Row>& out, Read read, bool* refused = nullptr) {
  out.clear();
  const auto reply = c.call(request);
  if (!reply) return unreachable;
  if (refused) *refused = reply->contains("error");
  // A nonzero code returns before the rows are looked at, leaving out empty.
  if (const auto code = Code(*reply)) return code;
  if (!reply->contains(member) || !reply->at(member).is_array()) return IpHelperError::kGenFailure;
  std::string why;
  for (const auto& j : reply->at(member)) {
    Row r;
    if (!read(j, r, why)) {
      out.clear();
      return IpHelperError::kGenFailure;
    }
    out.push_back(std::move(r));
  }
  return 0;
}

}  // namespace

// refused() tells a user the helper shut out from a helper that is not there.
std::uint32_t NetdIpHelper::unreachable() const {
  return m_c->refused() ? IpHelperError::kAccessDenied : IpHelperError::kGenFailure;
}

std::uint32_t NetdIpHelper::getForwardTable(std::vector<ForwardRow>& out) {
  // The table as lists, far shorter than row objects; a helper from before lists sends objects.
  std::uint32_t code = 0;
  bool refused = false;
  if (!m_tableAsObjects) {
    // A refusal is remembered in m_tableAsObjects, so later calls go straight to the object form.
    code = Table(*m_c, 0, json{{"op", "routes"}, {"form", "lists"}}, "rows", out, netd::ReadListedRow, &refused);
    if (refused) m_tableAsObjects = true;
  }
  // This also runs in the same call right after a refusal, so even the first call returns the
  // table.
  if (m_tableAsObjects) code = Table(*m_c, 0, json{{"op", "routes"}}, "rows", out, netd::ReadRow);
  // Table is given 0 for a lost reply, so that case reads as success with an empty table; the
  // connection's problem turns it into the unreachable code.
  return code == 0 && !m_c->problem().empty() ? unreachable() : code;
}

std::uint32_t NetdIpHelper::getNeighbourTable(std::vector<NeighbourRow>& out) {
  const auto code = Table(*m_c, 0, json{{"op", "neighbours"}}, "rows", out, netd::ReadNeighbour);
  return code == 0 && !m_c->problem().empty() ? unreachable() : code;
}

std::uint32_t NetdIpHelper::getAddressTable(std::vector<AddressRow>& out) {
  const auto code = Table(*m_c, 0, json{{"op", "addresses"}}, "rows", out, netd::ReadAddress);
  return code == 0 && !m_c->problem().empty() ? unreachable() : code;
}

std::uint32_t NetdIpHelper::getAdapters(std::vector<AdapterInfo>& out) {
  const auto code = Table(*m_c, 0, json{{"op", "adapters"}}, "adapters", out, netd::ReadAdapter);
  return code == 0 && !m_c->problem().empty() ? unreachable() : code;
}

std::uint32_t NetdIpHelper::createForwardEntry(const ForwardRow& row) {
  const auto reply = m_c->call(json{{"op", "route.add"}, {"row", netd::RowJson(row)}});
  // Without a reply the code is unreachable(); with one, Code() maps an error member to
  // kInvalidParameter.
  return reply ? Code(*reply) : unreachable();
}

std::uint32_t NetdIpHelper::deleteForwardEntry(const ForwardRow& row) {
  const auto reply = m_c->call(json{{"op", "route.delete"}, {"row", netd::RowJson(row)}});
  return reply ? Code(*reply) : unreachable();
}

std::vector<std::uint32_t> NetdIpHelper::createForwardEntries(const std::vector<ForwardRow>& rows) {
  return inLists("routes.add", rows);
}

std::vector<std::uint32_t> NetdIpHelper::deleteForwardEntries(const std::vector<ForwardRow>& rows) {
  return inLists("routes.delete", rows);
}

// Sends the rows in as few requests as fit netd::kMaxRequestBytes and returns one code per row, in
// the order of rows.
std::vector<std::uint32_t> NetdIpHelper::inLists(const char* op, const std::vector<ForwardRow>& rows) {
  // Room for the request around its rows: {"op":"routes.delete","rows":[...]} and the newline.
  constexpr std::size_t kFrame = 64;
  std::vector<std::uint32_t> codes;
  codes.reserve(rows.size());
  std::size_t next = 0;
  while (next < rows.size()) {
    json list = json::array();
    // A request starts at kFrame bytes; each row adds its compact text plus one byte for the
    // separating comma.
    std::size_t bytes = kFrame;
    const std::size_t first = next;
    std::string text;
    for (; next < rows.size(); ++next) {
      text.clear();
      netd::AppendCompactRow(text, rows[next]);
      const std::size_t size = text.size() + 1;
      // The first row of a request always goes in, even alone over the limit, so the loop always
      // advances. If the limit were 1000 with rows of 99 bytes of text, 64 + 9 × 100 = 964 fits
      // and a tenth row would make 1064, so nine rows go per request.
      if (next > first && bytes + size > netd::kMaxRequestBytes) break;
      bytes += size;
      list.push_back(netd::CompactRowJson(rows[next]));
    }
    const std::size_t count = next - first;
    const auto reply = m_c->call(json{{"op", op}, {"rows", std::move(list)}});
    if (!reply) {
      // A lost reply fails every row of this request with the unreachable code. The loop still
      // goes on, and its next call connects again.
      codes.insert(codes.end(), count, unreachable());
      continue;
    }
    // A list the helper refused (a row it does not take, or a helper from before lists) goes again one row at a
    // time, so that each row has the code it would have had alone; a reply without codes fails every row.
    if (reply->contains("error")) {
      // Each single-row call makes its own request and maps its own error to kInvalidParameter.
      const bool add = std::string(op) == "routes.add";
      for (std::size_t i = first; i < next; ++i)
        codes.push_back(add ? createForwardEntry(rows[i]) : deleteForwardEntry(rows[i]));
      continue;
    }
    const auto it = reply->find("codes");
    // The codes are used only when there is exactly one per row, each an unsigned number within 32
    // bits; otherwise every row of the request gets kGenFailure.
    bool good = it != reply->end() && it->is_array() && it->size() == count;
    for (std::size_t i = 0; good && i < count; ++i)
      good = (*it)[i].is_number_unsigned() && (*it)[i].get<std::uint64_t>() <= 0xFFFFFFFFu;
    if (!good) {
      codes.insert(codes.end(), count, IpHelperError::kGenFailure);
      continue;
    }
    for (const auto& c : *it)
      codes.push_back(c.get<std::uint32_t>());
  }
  return codes;
}

std::optional<std::string> NetdInterfaceDns::read(const char* op, const std::string& adapter) {
  const auto reply = m_c->call(json{{"op", op}, {"adapter", adapter}});
  // No reply, or one without a string servers member, reads as nothing known for the adapter.
  if (!reply || !reply->contains("servers") || !reply->at("servers").is_string()) return std::nullopt;
  return reply->at("servers").get<std::string>();
}

std::optional<std::string> NetdInterfaceDns::readStatic(const std::string& adapter) {
  return read("dns.static", adapter);
}

std::optional<std::string> NetdInterfaceDns::readDhcp(const std::string& adapter) {
  return read("dns.dhcp", adapter);
}

bool NetdInterfaceDns::writeStatic(const std::string& adapter, const std::string& servers) {
  const auto reply = m_c->call(json{{"op", "dns.write"}, {"adapter", adapter}, {"servers", servers}});
  std::string why;
  // Without a reply, the connection's problem is the reason. An error member comes next. Only
  // written equal to true succeeds; otherwise the helper's why, or a general sentence, is the
  // reason.
  if (!reply) {
    why = m_c->problem();
  } else if (reply->contains("error") && reply->at("error").is_string()) {
    why = "the network helper refused the request: " + reply->at("error").get<std::string>();
  } else if (reply->contains("written") && reply->at("written") == true) {
    return true;
  } else {
    why = reply->contains("why") && reply->at("why").is_string() ? reply->at("why").get<std::string>()
                                                                 : "refused by the network helper";
  }
  // Only failures write m_lastError, so a success leaves the last failure's text in place.
  std::lock_guard<std::mutex> lock(m_mutex);
  m_lastError = why;
  return false;
}

std::string NetdInterfaceDns::backendName() const {
  const std::string dns = m_c->helperDns();
  // The DNS backend named in the helper's greeting, when there is one, is shown in parentheses.
  return "dravik-netd" + (dns.empty() ? std::string() : " (" + dns + ")");
}

std::string NetdInterfaceDns::lastError() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_lastError;
}

std::string ChooseNetdSocket(const std::string& named, bool sim, bool root, bool defaultSocketExists) {
  // A named socket always wins. Otherwise the default socket is used only outside the sim, for a
  // non-root process, and when the socket exists. A root process without a named socket gets empty
  // and uses the direct backends.
  if (!named.empty()) return named;
  return !sim && !root && defaultSocketExists ? netd::kDefaultSocket : "";
}

std::string ChooseNetdSocket(const std::string& named, bool sim) {
  std::error_code ec;
  // The error_code form of exists does not throw: a check that fails counts as an absent socket.
  return ChooseNetdSocket(named, sim, ::geteuid() == 0, std::filesystem::exists(netd::kDefaultSocket, ec));
}

IpHelperBackends MakeNetdIpHelperBackends(const std::string& socketPath, std::string& problem, Log& log) {
  // Both backends share one connection, so one helper session and one problem serve routes and DNS
  // alike.
  auto connection = std::make_shared<NetdConnection>(socketPath, log);
  IpHelperBackends b;
  b.ip = std::make_unique<NetdIpHelper>(connection);
  b.dns = std::make_unique<NetdInterfaceDns>(connection);
  b.resolver = std::make_unique<LinuxResolver>();
  // The hello request connects at once, so problem is filled now rather than at the first real
  // call; its reply is not used.
  connection->call(json{{"op", "hello"}});
  problem = connection->problem();
  return b;
}

}  // namespace varonel
