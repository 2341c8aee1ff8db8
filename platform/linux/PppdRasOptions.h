#pragma once

#include <string>
#include <vector>

#include "platform/Ras.h"
#include "platform/linux/PppdRasConfig.h"

namespace varonel {

// Pure translations between the phonebook's vocabulary and pppd's.
struct PppdRasOptions {
  static std::string peersFilePath(const PppdRasConfig& config, const std::string& entryName);
  static std::string secretsFilePath(const PppdRasConfig& config, const std::string& entryName);
  static std::string logFilePath(const PppdRasConfig& config, const std::string& entryName);

  // The peers file of an entry. Mode one runs pptp as pppd's pty (to serverAddress when given, else to the entry's
  // server); mode two is driven by xl2tpd and logs to a file. The credentials are not in it: it includes the 0600
  // secrets file. No peer DNS and no default route are asked for: the client manages DNS and routes itself, the
  // remote default gateway included.
  //
  // Encryption: pppd has no "optional" MPPE (without an MPPE option it refuses the server's MPPE request). Mode
  // one requires 128-bit MPPE unless the entry asks for no encryption at all: a PPTP link with MS-CHAP v2 is
  // always encrypted, and a server that insists on MPPE would refuse anything else. Mode two (L2TP without
  // IPsec) asks for MPPE only when the entry requires encryption, and refuses it otherwise. Whenever MPPE is
  // required, PAP, CHAP and EAP are refused too: only MS-CHAP yields the keys MPPE needs.
  static std::string peersFile(const PppdRasConfig& config, const std::string& entryName, const RasEntry& entry,
                               const std::string& serverAddress = {});
  // Which MPPE option the peers file carries: "require-mppe-128", "require-mppe" or "nomppe".
  static std::string mppeOption(const RasEntry& entry);
  // The 0600 options file holding user name and password.
  static std::string secretsFile(const std::string& user, const std::string& password);
  // The command line of a mode-one dial; it names the peers file and holds no credential.
  static std::vector<std::string> pppdArguments(const PppdRasConfig& config, const std::string& entryName);
  // Commands for xl2tpd's control pipe, each sent on its own: add the entry's LAC (to the server's IPv4 address)
  // and connect it; disconnect it and remove it.
  static std::vector<std::string> xl2tpdConnectCommands(const PppdRasConfig& config, const std::string& entryName,
                                                        const std::string& serverAddress);
  static std::vector<std::string> xl2tpdHangUpCommands(const std::string& entryName);
  static std::string xl2tpdStatusCommand(const std::string& entryName);

  // A server pptp and xl2tpd can reach (both resolve IPv4 only) and safe in a pty command and a LAC: a dotted
  // IPv4 address or a host name (letters, digits, '-' and '_' in dot-separated labels).
  static bool isSafeServer(const std::string& server);
  static bool isIpv4Address(const std::string& text);
  // Text pppd can read back as one word: quoted, with backslash and quote escaped; false for control characters.
  static bool quote(const std::string& text, std::string& out);

  // pppd's exit status while dialling, as a remote-access error code:
  //   1 fatal error 651; 2 bad options 651; 3 not root 633; 4 no PPP in the kernel 633; 5 ended by a signal 631;
  //   6 and 7 device not lockable or openable 633; 8 connect script failed 800; 9 pty command failed 800;
  //   10 negotiation failed 720; 11 peer refused to authenticate itself 930; 12 idle 631; 13 connect time limit
  //   631; 14 callback 651; 15 peer not answering echo requests 619; 16 hang-up 619; 17 loopback 651;
  //   18 init script failed 800; 19 authentication failed 691; 0 and anything else 619.
  static std::uint32_t exitCodeToRasError(int exitCode);
};

}  // namespace varonel
