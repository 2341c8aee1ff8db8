#include "platform/RasEntryJson.h"

namespace varonel {

namespace {

// Visits every field with its name; the same list serves both directions.
template <typename Entry, typename Visitor>
void visitFields(Entry& e, Visitor&& v) {
  v("dwfOptions", e.dwfOptions);
  v("dwCountryID", e.dwCountryID);
  v("dwCountryCode", e.dwCountryCode);
  v("szAreaCode", e.szAreaCode);
  v("szLocalPhoneNumber", e.szLocalPhoneNumber);
  v("dwAlternateOffset", e.dwAlternateOffset);
  v("ipaddr", e.ipaddr);
  v("ipaddrDns", e.ipaddrDns);
  v("ipaddrDnsAlt", e.ipaddrDnsAlt);
  v("ipaddrWins", e.ipaddrWins);
  v("ipaddrWinsAlt", e.ipaddrWinsAlt);
  v("dwFrameSize", e.dwFrameSize);
  v("dwfNetProtocols", e.dwfNetProtocols);
  v("dwFramingProtocol", e.dwFramingProtocol);
  v("szScript", e.szScript);
  v("szAutodialDll", e.szAutodialDll);
  v("szAutodialFunc", e.szAutodialFunc);
  v("szDeviceType", e.szDeviceType);
  v("szDeviceName", e.szDeviceName);
  v("szX25PadType", e.szX25PadType);
  v("szX25Address", e.szX25Address);
  v("szX25Facilities", e.szX25Facilities);
  v("szX25UserData", e.szX25UserData);
  v("dwChannels", e.dwChannels);
  v("dwSubEntries", e.dwSubEntries);
  v("dwDialMode", e.dwDialMode);
  v("dwDialExtraPercent", e.dwDialExtraPercent);
  v("dwDialExtraSampleSeconds", e.dwDialExtraSampleSeconds);
  v("dwHangUpExtraPercent", e.dwHangUpExtraPercent);
  v("dwHangUpExtraSampleSeconds", e.dwHangUpExtraSampleSeconds);
  v("dwIdleDisconnectSeconds", e.dwIdleDisconnectSeconds);
  v("dwType", e.dwType);
  v("dwEncryptionType", e.dwEncryptionType);
  v("dwCustomAuthKey", e.dwCustomAuthKey);
  v("szCustomDialDll", e.szCustomDialDll);
  v("dwVpnStrategy", e.dwVpnStrategy);
  v("dwfOptions2", e.dwfOptions2);
  v("dwfOptions3", e.dwfOptions3);
  v("szDnsSuffix", e.szDnsSuffix);
  v("dwTcpWindowSize", e.dwTcpWindowSize);
  v("szPrerequisitePbk", e.szPrerequisitePbk);
  v("szPrerequisiteEntry", e.szPrerequisiteEntry);
  v("dwRedialCount", e.dwRedialCount);
  v("dwRedialPause", e.dwRedialPause);
}

}  // namespace

nlohmann::json RasEntryToJson(const RasEntry& entry) {
  nlohmann::json j = nlohmann::json::object();
  visitFields(entry, [&](const char* name, const auto& field) {
    using T = std::decay_t<decltype(field)>;
    if constexpr (std::is_same_v<T, RasIpAddr>) {
      j[name] = field.toString();
    } else {
      j[name] = field;
    }
  });
  return j;
}

bool RasEntryFromJson(const nlohmann::json& json, RasEntry& out) {
  if (!json.is_object()) return false;
  RasEntry e;
  bool ok = true;
  visitFields(e, [&](const char* name, auto& field) {
    auto it = json.find(name);
    if (it == json.end()) return;
    using T = std::decay_t<decltype(field)>;
    if constexpr (std::is_same_v<T, RasIpAddr>) {
      if (!it->is_string() || !RasIpAddr::parse(it->template get<std::string>(), field)) ok = false;
    } else if constexpr (std::is_same_v<T, std::string>) {
      if (it->is_string())
        field = it->template get<std::string>();
      else
        ok = false;
    } else {
      if (it->is_number_integer() && it->template get<std::int64_t>() >= 0 &&
          it->template get<std::int64_t>() <= 0xFFFFFFFFll)
        field = static_cast<std::uint32_t>(it->template get<std::int64_t>());
      else
        ok = false;
    }
  });
  if (ok) out = e;
  return ok;
}

}  // namespace varonel
