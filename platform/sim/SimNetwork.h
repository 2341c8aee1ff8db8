#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/Ras.h"
#include "platform/Registry.h"

namespace varonel {

// One VPN server of the sim network and how it behaves when dialled.
struct SimServer {
  struct Account {
    std::string user;
    std::string password;
    friend bool operator==(const Account&, const Account&) = default;
  };

  std::string address;  // the entry's phone number that reaches it (host name or dotted address)
  bool answers = true;  // false: every dial fails with noAnswerError after the delay
  std::uint32_t noAnswerError = RasError::VpnConnectFailed;
  std::vector<Account> accounts;           // accepted credentials; empty accepts any
  std::uint32_t failWith = 0;              // non-zero: fails with this code once the credentials were accepted
  int dialDelayMs = 1500;                  // from the dial to its outcome
  std::string clientAddress = "10.8.0.2";  // handed to the client inside the tunnel
  std::string serverAddress = "10.8.0.1";  // the server's end of the tunnel
  bool l2tpNeedsProhibitIpSec = true;      // mode two fails with 789 unless ProhibitIpSec = 1 in the machine hive
  int dropAfterMs = 0;                     // non-zero: an up link drops after this long
  std::uint32_t sentBytesPerSecond = 2000;
  std::uint32_t receivedBytesPerSecond = 16000;
  int echoMs = 30;          // how long an echo to its address takes to come back
  bool echoSilent = false;  // true: echoes to its address are never answered
  friend bool operator==(const SimServer&, const SimServer&) = default;
};

// How a dial against the sim network ends: error 0 and the addresses, or the failing code.
struct SimDialOutcome {
  std::uint32_t error = 0;
  int delayMs = 0;
  bool reachedServer = false;         // the failure came from the server's authentication or later
  const SimServer* server = nullptr;  // null for an unlisted address
};

// The declared network the sim and tun dialers dial into, and the sim pinger measures. Kept as JSON:
//
//   {
//     "unlistedError": 800,          // code for an address no server has (default 800)
//     "unlistedDelayMs": 3000,       // how long such a dial takes (default 3000)
//     "servers": [
//       {
//         "address": "127.0.0.2",          // required: the phone number (host or dotted address) dialled
//         "answers": true,                 // default true
//         "noAnswerError": 800,            // code when it does not answer (default 800)
//         "accounts": [{"user": "u", "password": "p"}],  // accepted credentials; missing or [] accepts any
//         "failWith": 0,                   // non-zero: fail with this code after authentication (default 0)
//         "dialDelayMs": 1500,             // dial to outcome (default 1500)
//         "clientAddress": "10.8.0.2",     // client's tunnel address (default 10.8.0.2)
//         "serverAddress": "10.8.0.1",     // server's tunnel address (default 10.8.0.1)
//         "l2tpNeedsProhibitIpSec": true,  // mode two needs ProhibitIpSec = 1 (default true)
//         "dropAfterMs": 0,                // an up link drops after this long; 0 never (default 0)
//         "sentBytesPerSecond": 2000,      // statistics growth (defaults 2000 and 16000)
//         "receivedBytesPerSecond": 16000,
//         "echoMs": 30,                    // reply time of an echo to the address (default 30)
//         "echoSilent": false              // echoes are never answered (default false)
//       }
//     ]
//   }
//
// Unknown members are ignored; a member of the wrong type makes the document invalid.
class SimNetwork {
 public:
  // Registry place of the setting that lets mode two dial without IPsec.
  static constexpr const char* kRasManParametersKey = "SYSTEM\\CurrentControlSet\\Services\\RasMan\\Parameters";
  static constexpr const char* kProhibitIpSec = "ProhibitIpSec";

  std::vector<SimServer> servers;
  std::uint32_t unlistedError = RasError::VpnConnectFailed;
  int unlistedDelayMs = 3000;

  // The built-in demo network: loopback lines 127.0.0.2-127.0.0.9 that accept any credentials.
  static SimNetwork builtIn();

  // false (with a reason) when text is not a sim network document.
  static bool parse(const std::string& text, SimNetwork& out, std::string& reason);
  std::string serialise() const;
  // Reads or writes a file; false with a reason on failure.
  static bool load(const std::string& path, SimNetwork& out, std::string& reason);
  bool save(const std::string& path, std::string& reason) const;

  const SimServer* find(const std::string& address) const;
  SimServer& add(SimServer server);

  // Decides a dial: the server by phone number, the L2TP setting (registry may be null: not set), the
  // credentials, then the server's own failure.
  SimDialOutcome decide(const RasEntry& entry, const std::string& phoneNumber, const std::string& user,
                        const std::string& password, const Registry* registry) const;
};

}  // namespace varonel
