#pragma once

#include "platform/Ras.h"

namespace varonel::test {

// The entry the client writes for a dial: mode one (PPTP) or mode two (L2TP), with or without the default route.
inline RasEntry ClientEntry(const std::string& server, bool modeTwo, bool defaultGateway = false) {
  RasEntry e;
  e.dwType = RASET_Vpn;
  e.szDeviceType = "vpn";
  e.szDeviceName = modeTwo ? "WAN Miniport (L2TP)" : "WAN Miniport (PPTP)";
  e.dwVpnStrategy = modeTwo ? VS_L2tpOnly : VS_PptpFirst;
  e.szLocalPhoneNumber = server;
  e.dwfOptions = RASEO_IpHeaderCompression | RASEO_SwCompression | RASEO_RequireEncryptedPw |
                 RASEO_RequireDataEncryption | RASEO_RequirePAP | RASEO_RequireCHAP | RASEO_RequireMsCHAP |
                 RASEO_RequireMsCHAP2 | RASEO_Custom | RASEO_PreviewPhoneNumber | RASEO_PreviewUserPw |
                 (defaultGateway ? RASEO_RemoteDefaultGateway : 0);
  e.dwEncryptionType = ET_Optional;
  e.dwfNetProtocols = RASNP_Ip;
  e.dwFramingProtocol = RASFP_Ppp;
  e.dwCountryID = e.dwCountryCode = 86;
  return e;
}

inline RasCredentials UserPassword(const std::string& user, const std::string& password) {
  return RasCredentials{RASCM_UserName | RASCM_Password, user, password, {}};
}

}  // namespace varonel::test
