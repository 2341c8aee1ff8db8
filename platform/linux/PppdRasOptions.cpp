#include "platform/linux/PppdRasOptions.h"

#include <cctype>
#include <map>

namespace varonel {

std::string PppdRasOptions::mppeOption(const RasEntry& entry) {
  if (!entry.isL2tp()) return entry.dwEncryptionType == ET_None ? "nomppe" : "require-mppe-128";
  switch (entry.dwEncryptionType) {
    case ET_Require:
      return "require-mppe";
    case ET_RequireMax:
      return "require-mppe-128";
    default:
      return "nomppe";
  }
}

std::string PppdRasOptions::peersFile(const PppdRasConfig& config, const std::string& entryName, const RasEntry& entry,
                                      const std::string& serverAddress) {
  std::string q;
  std::string text = "# Connection entry " + entryName + ", written by the Varonel client at every change.\n";
  auto line = [&](const std::string& l) { text += l + "\n"; };
  auto quoted = [&](const std::string& s) {
    quote(s, q);
    return q;
  };
  if (!entry.isL2tp()) {
    const std::string& server = serverAddress.empty() ? entry.szLocalPhoneNumber : serverAddress;
    line("pty " + quoted(config.pptp + " " + server + " --nolaunchpppd"));
    line("nodetach");
  } else {
    line("logfile " + quoted(logFilePath(config, entryName)));
  }
  line("file " + quoted(secretsFilePath(config, entryName)));
  line("linkname " + quoted(entryName));
  line("ipparam " + quoted(entryName));
  line("noauth");
  const std::string mppe = mppeOption(entry);
  const bool mppeRequired = mppe != "nomppe";
  // Authentication protocols the entry allows; the others are refused, and with MPPE all but MS-CHAP.
  if (mppeRequired || !(entry.dwfOptions & RASEO_RequireEAP)) line("refuse-eap");
  if (mppeRequired || !(entry.dwfOptions & RASEO_RequirePAP)) line("refuse-pap");
  if (mppeRequired || !(entry.dwfOptions & RASEO_RequireCHAP)) line("refuse-chap");
  if (!(entry.dwfOptions & RASEO_RequireMsCHAP)) line("refuse-mschap");
  if (!(entry.dwfOptions & RASEO_RequireMsCHAP2)) line("refuse-mschap-v2");
  line(mppe);
  if (!(entry.dwfOptions & RASEO_IpHeaderCompression)) line("novj");
  // The peer's software compression is MPPC, which pppd lacks: BSD and deflate compression are never offered.
  line("nobsdcomp");
  line("nodeflate");
  // Room for the PPTP (GRE) or L2TP (UDP) headers inside the path's usual 1500 bytes.
  line("mtu 1400");
  line("mru 1400");
  // pppd never routes: with the remote default gateway the client's route logic gives the link all traffic (two
  // halves of the address space that outrank any default route, and the server kept on the gateway before the
  // dial), which pppd's own `defaultroute` cannot do while another default route exists.
  line("nodefaultroute");
  if ((entry.dwfOptions & RASEO_SpecificIpAddr) && !entry.ipaddr.isZero())
    line(entry.ipaddr.toString() + ":");
  else
    line("noipdefault");
  if (entry.dwIdleDisconnectSeconds != RASIDS_Disabled && entry.dwIdleDisconnectSeconds != 0)
    line("idle " + std::to_string(entry.dwIdleDisconnectSeconds));
  line("maxfail 1");
  line("lcp-echo-interval 10");
  line("lcp-echo-failure 6");
  return text;
}

std::string PppdRasOptions::peersFilePath(const PppdRasConfig& config, const std::string& entryName) {
  return config.peersDir + "/" + entryName;
}
std::string PppdRasOptions::secretsFilePath(const PppdRasConfig& config, const std::string& entryName) {
  return config.stateDir + "/" + entryName + ".secrets";
}
std::string PppdRasOptions::logFilePath(const PppdRasConfig& config, const std::string& entryName) {
  return config.stateDir + "/" + entryName + ".log";
}

bool PppdRasOptions::isIpv4Address(const std::string& text) {
  RasIpAddr a;
  return RasIpAddr::parse(text, a);
}

bool PppdRasOptions::isSafeServer(const std::string& server) {
  if (server.empty() || server.size() > 253) return false;
  if (isIpv4Address(server)) return true;
  std::size_t label = 0;
  bool allDigitsOrDots = true;
  for (std::size_t i = 0; i <= server.size(); ++i) {
    if (i == server.size() || server[i] == '.') {
      if (label == 0 || label > 63) return false;
      if (server[i - 1] == '-' || server[i - label] == '-') return false;
      label = 0;
      continue;
    }
    const unsigned char c = static_cast<unsigned char>(server[i]);
    if (!(std::isalnum(c) || c == '-' || c == '_')) return false;
    if (!std::isdigit(c)) allDigitsOrDots = false;
    ++label;
  }
  return !allDigitsOrDots;  // "1.2.3" or "300.1.1.1" are no addresses and no names
}

bool PppdRasOptions::quote(const std::string& text, std::string& out) {
  out = "\"";
  for (unsigned char c : text) {
    if (c < 0x20 || c == 0x7f) return false;
    if (c == '\\' || c == '"') out += '\\';
    out += static_cast<char>(c);
  }
  out += '"';
  return true;
}

std::string PppdRasOptions::secretsFile(const std::string& user, const std::string& password) {
  std::string u, p;
  quote(user, u);
  quote(password, p);
  return "user " + u + "\npassword " + p + "\n";
}

std::vector<std::string> PppdRasOptions::pppdArguments(const PppdRasConfig& config, const std::string& entryName) {
  if (config.usesDefaultPeersDir()) return {config.pppd, "call", entryName};
  return {config.pppd, "file", peersFilePath(config, entryName)};
}

std::vector<std::string> PppdRasOptions::xl2tpdConnectCommands(const PppdRasConfig& config,
                                                               const std::string& entryName,
                                                               const std::string& serverAddress) {
  return {"a " + entryName + " lns=" + serverAddress + ";pppoptfile=" + peersFilePath(config, entryName) +
              ";autodial=no;redial=no",
          "c " + entryName};
}

std::vector<std::string> PppdRasOptions::xl2tpdHangUpCommands(const std::string& entryName) {
  return {"d " + entryName, "r " + entryName};
}

std::string PppdRasOptions::xl2tpdStatusCommand(const std::string& entryName) {
  return "s " + entryName;
}

std::uint32_t PppdRasOptions::exitCodeToRasError(int exitCode) {
  static const std::map<int, std::uint32_t> table = {
      {1, RasError::DeviceError},
      {2, RasError::DeviceError},
      {3, RasError::DeviceNotAvailable},
      {4, RasError::DeviceNotAvailable},
      {5, RasError::UserDisconnection},
      {6, RasError::DeviceNotAvailable},
      {7, RasError::DeviceNotAvailable},
      {8, RasError::VpnConnectFailed},
      {9, RasError::VpnConnectFailed},
      {10, RasError::NoPppProtocols},
      {11, RasError::AuthServerNoResponse},
      {12, RasError::UserDisconnection},
      {13, RasError::UserDisconnection},
      {14, RasError::DeviceError},
      {15, RasError::ConnectionNotEstablished},
      {16, RasError::ConnectionNotEstablished},
      {17, RasError::DeviceError},
      {18, RasError::VpnConnectFailed},
      {19, RasError::AuthenticationFailure},
  };
  auto it = table.find(exitCode);
  return it == table.end() ? RasError::ConnectionNotEstablished : it->second;
}

}  // namespace varonel
