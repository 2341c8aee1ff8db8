#include "platform/netd/NetdRasProtocol.h"

#include <cctype>
#include <nlohmann/json.hpp>

#include "platform/IpHelper.h"

namespace varonel::netd {

namespace {

using nlohmann::json;

template <typename T>
bool Get(const json& j, const char* member, T& out) {
  if (!j.contains(member)) return false;
  const json& v = j.at(member);
  if constexpr (std::is_same_v<T, std::string>) {
    if (!v.is_string()) return false;
    out = v.get<std::string>();
  } else if constexpr (std::is_same_v<T, std::uint64_t>) {
    if (!v.is_number_unsigned()) return false;
    out = v.get<std::uint64_t>();
  } else {
    if (!v.is_number_unsigned() || v.get<std::uint64_t>() > 0xFFFFFFFFu) return false;
    out = v.get<std::uint32_t>();
  }
  return true;
}

}  // namespace

bool IsRasManValue(const std::string& name) {
  std::string lower;
  for (unsigned char c : name)
    lower += static_cast<char>(std::tolower(c));
  return lower == "prohibitipsec";
}

bool ValidServerName(const std::string& server) {
  if (server.empty() || server.size() > 253 || server[0] == '-' || server[0] == '.') return false;
  if (ParseIpv4(server)) return true;
  for (unsigned char c : server)
    if (!std::isalnum(c) && c != '-' && c != '.') return false;
  return true;
}

json EventJson(const RasDialEvent& e) {
  return json{{"handle", e.handle}, {"state", e.rasconnstate}, {"dwError", e.dwError}};
}

bool ReadEvent(const json& j, RasDialEvent& out) {
  return j.is_object() && Get(j, "handle", out.handle) && Get(j, "state", out.rasconnstate) &&
         Get(j, "dwError", out.dwError);
}

json StatusJson(const RasConnStatus& s) {
  return json{{"state", s.rasconnstate},
              {"dwError", s.dwError},
              {"deviceType", s.szDeviceType},
              {"deviceName", s.szDeviceName},
              {"phone", s.szPhoneNumber}};
}

bool ReadStatus(const json& j, RasConnStatus& out) {
  return j.is_object() && Get(j, "state", out.rasconnstate) && Get(j, "dwError", out.dwError) &&
         Get(j, "deviceType", out.szDeviceType) && Get(j, "deviceName", out.szDeviceName) &&
         Get(j, "phone", out.szPhoneNumber);
}

json ConnectionJson(const RasConnection& c) {
  return json{
      {"handle", c.hrasconn}, {"entry", c.szEntryName}, {"deviceType", c.szDeviceType}, {"deviceName", c.szDeviceName}};
}

bool ReadConnection(const json& j, RasConnection& out) {
  return j.is_object() && Get(j, "handle", out.hrasconn) && Get(j, "entry", out.szEntryName) &&
         Get(j, "deviceType", out.szDeviceType) && Get(j, "deviceName", out.szDeviceName);
}

json StatisticsJson(const RasStatistics& s) {
  return json{{"sent", s.dwBytesXmited}, {"received", s.dwBytesRcved}, {"duration", s.dwConnectDuration}};
}

bool ReadStatistics(const json& j, RasStatistics& out) {
  return j.is_object() && Get(j, "sent", out.dwBytesXmited) && Get(j, "received", out.dwBytesRcved) &&
         Get(j, "duration", out.dwConnectDuration);
}

json ProjectionJson(const RasPppIp& p) {
  return json{{"dwError", p.dwError}, {"ip", p.szIpAddress}, {"server", p.szServerIpAddress}};
}

bool ReadProjection(const json& j, RasPppIp& out) {
  return j.is_object() && Get(j, "dwError", out.dwError) && Get(j, "ip", out.szIpAddress) &&
         Get(j, "server", out.szServerIpAddress);
}

}  // namespace varonel::netd
