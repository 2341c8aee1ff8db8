#pragma once

#include <string>

namespace varonel {

// Where the pppd backend keeps its files and which programs it runs (found on PATH unless given with a folder).
struct PppdRasConfig {
  std::string peersDir = "/etc/ppp/peers";        // one peers file per entry: the all-users phonebook
  std::string stateDir = "/var/lib/varonel/ras";  // entry records, 0600 credential files, mode-two logs
  std::string pppd = "pppd";
  std::string pptp = "pptp";
  std::string xl2tpd = "xl2tpd";
  std::string xl2tpdControl = "/var/run/xl2tpd/l2tp-control";  // the control pipe of a running xl2tpd
  std::string sysClassNet = "/sys/class/net";
  int hangUpGraceMs = 3000;  // after SIGTERM, how long pppd may take before it is killed

  bool usesDefaultPeersDir() const { return peersDir == "/etc/ppp/peers"; }
};

}  // namespace varonel
