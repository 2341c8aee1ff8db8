#pragma once

#include <cstdint>
#include <string>

#include "platform/RasConstants.h"

namespace varonel {

// An IPv4 address as the entry stores it: four bytes, 0.0.0.0 when unset.
struct RasIpAddr {
  std::uint8_t a = 0, b = 0, c = 0, d = 0;
  std::string toString() const;
  bool isZero() const { return a == 0 && b == 0 && c == 0 && d == 0; }
  // false when text is not a dotted IPv4 address.
  static bool parse(const std::string& text, RasIpAddr& out);
  friend bool operator==(const RasIpAddr&, const RasIpAddr&) = default;
};

// One phonebook entry: how to reach a server and how to talk to it. The field names are the phonebook's own;
// a default-constructed entry holds the defaults every field starts from (zero, empty, the two "disabled"
// markers for the dial mode and idle time-out excepted).
struct RasEntry {
  std::uint32_t dwfOptions = 0;
  std::uint32_t dwCountryID = 0;
  std::uint32_t dwCountryCode = 0;
  std::string szAreaCode;
  std::string szLocalPhoneNumber;  // the server's host name or dotted address
  std::uint32_t dwAlternateOffset = 0;
  RasIpAddr ipaddr, ipaddrDns, ipaddrDnsAlt, ipaddrWins, ipaddrWinsAlt;
  std::uint32_t dwFrameSize = 0;
  std::uint32_t dwfNetProtocols = 0;
  std::uint32_t dwFramingProtocol = 0;
  std::string szScript;
  std::string szAutodialDll;
  std::string szAutodialFunc;
  std::string szDeviceType;
  std::string szDeviceName;
  std::string szX25PadType;
  std::string szX25Address;
  std::string szX25Facilities;
  std::string szX25UserData;
  std::uint32_t dwChannels = 0;
  std::uint32_t dwSubEntries = 0;
  std::uint32_t dwDialMode = RASEDM_DialAll;
  std::uint32_t dwDialExtraPercent = 0;
  std::uint32_t dwDialExtraSampleSeconds = 0;
  std::uint32_t dwHangUpExtraPercent = 0;
  std::uint32_t dwHangUpExtraSampleSeconds = 0;
  std::uint32_t dwIdleDisconnectSeconds = RASIDS_Disabled;
  std::uint32_t dwType = 0;
  std::uint32_t dwEncryptionType = 0;
  std::uint32_t dwCustomAuthKey = 0;
  std::string szCustomDialDll;
  std::uint32_t dwVpnStrategy = VS_Default;
  std::uint32_t dwfOptions2 = 0;
  std::uint32_t dwfOptions3 = 0;
  std::string szDnsSuffix;
  std::uint32_t dwTcpWindowSize = 0;
  std::string szPrerequisitePbk;
  std::string szPrerequisiteEntry;
  std::uint32_t dwRedialCount = 0;
  std::uint32_t dwRedialPause = 0;

  // Mode two dials L2TP (only or first); everything else dials PPTP.
  bool isL2tp() const { return dwVpnStrategy == VS_L2tpOnly || dwVpnStrategy == VS_L2tpFirst; }
  friend bool operator==(const RasEntry&, const RasEntry&) = default;
};

// Entry names: 1-256 bytes, no control characters, no '/' or '\\', not starting with '.' or a blank (a name is
// also a file name for the pppd backend).
bool IsValidRasEntryName(const std::string& name);

}  // namespace varonel
