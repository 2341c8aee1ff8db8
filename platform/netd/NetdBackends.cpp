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
  if (reply.contains("error")) return IpHelperError::kInvalidParameter;
  if (!reply.contains("code") || !reply.at("code").is_number_unsigned()) return IpHelperError::kGenFailure;
  return reply.at("code").get<std::uint32_t>();
}

template <typename Row, typename Read>
std::uint32_t Table(NetdConnection& c, std::uint32_t unreachable, const char* op, const char* member,
                    std::vector<Row>& out, Read read) {
  out.clear();
  const auto reply = c.call(json{{"op", op}});
  if (!reply) return unreachable;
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

std::uint32_t NetdIpHelper::unreachable() const {
  return m_c->refused() ? IpHelperError::kAccessDenied : IpHelperError::kGenFailure;
}

std::uint32_t NetdIpHelper::getForwardTable(std::vector<ForwardRow>& out) {
  const auto code = Table(*m_c, 0, "routes", "rows", out, netd::ReadRow);
  return code == 0 && !m_c->problem().empty() ? unreachable() : code;
}

std::uint32_t NetdIpHelper::getNeighbourTable(std::vector<NeighbourRow>& out) {
  const auto code = Table(*m_c, 0, "neighbours", "rows", out, netd::ReadNeighbour);
  return code == 0 && !m_c->problem().empty() ? unreachable() : code;
}

std::uint32_t NetdIpHelper::getAddressTable(std::vector<AddressRow>& out) {
  const auto code = Table(*m_c, 0, "addresses", "rows", out, netd::ReadAddress);
  return code == 0 && !m_c->problem().empty() ? unreachable() : code;
}

std::uint32_t NetdIpHelper::getAdapters(std::vector<AdapterInfo>& out) {
  const auto code = Table(*m_c, 0, "adapters", "adapters", out, netd::ReadAdapter);
  return code == 0 && !m_c->problem().empty() ? unreachable() : code;
}

std::uint32_t NetdIpHelper::createForwardEntry(const ForwardRow& row) {
  const auto reply = m_c->call(json{{"op", "route.add"}, {"row", netd::RowJson(row)}});
  return reply ? Code(*reply) : unreachable();
}

std::uint32_t NetdIpHelper::deleteForwardEntry(const ForwardRow& row) {
  const auto reply = m_c->call(json{{"op", "route.delete"}, {"row", netd::RowJson(row)}});
  return reply ? Code(*reply) : unreachable();
}

std::optional<std::string> NetdInterfaceDns::read(const char* op, const std::string& adapter) {
  const auto reply = m_c->call(json{{"op", op}, {"adapter", adapter}});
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
  std::lock_guard<std::mutex> lock(m_mutex);
  m_lastError = why;
  return false;
}

std::string NetdInterfaceDns::backendName() const {
  const std::string dns = m_c->helperDns();
  return "dravik-netd" + (dns.empty() ? std::string() : " (" + dns + ")");
}

std::string NetdInterfaceDns::lastError() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_lastError;
}

std::string ChooseNetdSocket(const std::string& named, bool sim, bool root, bool defaultSocketExists) {
  if (!named.empty()) return named;
  return !sim && !root && defaultSocketExists ? netd::kDefaultSocket : "";
}

std::string ChooseNetdSocket(const std::string& named, bool sim) {
  std::error_code ec;
  return ChooseNetdSocket(named, sim, ::geteuid() == 0, std::filesystem::exists(netd::kDefaultSocket, ec));
}

IpHelperBackends MakeNetdIpHelperBackends(const std::string& socketPath, std::string& problem, Log& log) {
  auto connection = std::make_shared<NetdConnection>(socketPath, log);
  IpHelperBackends b;
  b.ip = std::make_unique<NetdIpHelper>(connection);
  b.dns = std::make_unique<NetdInterfaceDns>(connection);
  b.resolver = std::make_unique<LinuxResolver>();
  connection->call(json{{"op", "hello"}});
  problem = connection->problem();
  return b;
}

}  // namespace varonel
