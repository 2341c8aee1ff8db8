#include "platform/linux/PppdRasOptions.h"

#include <cctype>
#include <map>

namespace varonel {

std::string PppdRasOptions::peersFilePath(const PppdRasConfig& config, const std::string& entryName) {
  return config.peersDir + "/" + entryName;
}
std::string PppdRasOptions::secretsFilePath(const PppdRasConfig& config, const std::string& entryName) {
  return config.stateDir + "/" + entryName + ".secrets";
}
std::string PppdRasOptions::logFilePath(const PppdRasConfig& config, const std::string& entryName) {
  return config.stateDir + "/" + entryName + ".log";
}

bool PppdRasOptions::isSafeServer(const std::string& server) {
  if (server.empty() || server.size() > 253 || server[0] == '-') return false;
  for (unsigned char c : server)
    if (!(std::isalnum(c) || c == '.' || c == '-' || c == ':' || c == '_')) return false;
  return true;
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

std::string PppdRasOptions::peersFile(const PppdRasConfig& config, const std::string& entryName,
                                      const RasEntry& entry) {
  std::string q;
  std::string text = "# Connection entry " + entryName + ", written by the Varonel client at every change.\n";
  auto line = [&](const std::string& l) { text += l + "\n"; };
  auto quoted = [&](const std::string& s) {
    quote(s, q);
    return q;
  };
  if (!entry.isL2tp()) {
    line("pty " + quoted(config.pptp + " " + entry.szLocalPhoneNumber + " --nolaunchpppd"));
    line("nodetach");
  } else {
    line("logfile " + quoted(logFilePath(config, entryName)));
  }
  line("file " + quoted(secretsFilePath(config, entryName)));
  line("linkname " + quoted(entryName));
  line("ipparam " + quoted(entryName));
  line("noauth");
  // Authentication protocols the entry allows; the others are refused.
  if (!(entry.dwfOptions & RASEO_RequireEAP)) line("refuse-eap");
  if (!(entry.dwfOptions & RASEO_RequirePAP)) line("refuse-pap");
  if (!(entry.dwfOptions & RASEO_RequireCHAP)) line("refuse-chap");
  if (!(entry.dwfOptions & RASEO_RequireMsCHAP)) line("refuse-mschap");
  if (!(entry.dwfOptions & RASEO_RequireMsCHAP2)) line("refuse-mschap-v2");
  switch (entry.dwEncryptionType) {
    case ET_None:
      line("nomppe");
      break;
    case ET_Require:
      line("require-mppe");
      break;
    case ET_RequireMax:
      line("require-mppe-128");
      break;
    default:  // ET_Optional: MPPE when the server offers it, the link without it otherwise
      break;
  }
  if (!(entry.dwfOptions & RASEO_IpHeaderCompression)) line("novj");
  if (!(entry.dwfOptions & RASEO_SwCompression)) {
    line("nobsdcomp");
    line("nodeflate");
  }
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
                                                               const std::string& server) {
  return {"a " + entryName + " lns=" + server + ";pppoptfile=" + peersFilePath(config, entryName) +
              ";autodial=no;redial=no",
          "c " + entryName};
}

std::vector<std::string> PppdRasOptions::xl2tpdHangUpCommands(const std::string& entryName) {
  return {"d " + entryName, "r " + entryName};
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
