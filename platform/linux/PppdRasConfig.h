#pragma once

#include <string>

namespace varonel {

// Where the pppd backend keeps its files and which programs it runs (found on PATH unless given with a folder).
struct PppdRasConfig {
  std::string peersDir = "/etc/ppp/peers";        // one peers file per entry: the all-users phonebook
  std::string stateDir = "/var/lib/varonel/ras";  // entry records, 0600 credential files, mode-two logs, our xl2tpd
  std::string pppd = "pppd";
  std::string pptp = "pptp";
  std::string xl2tpd = "xl2tpd";
  std::string ip = "ip";                // removes the host route pptp adds to the server
  std::string pppdRunDir = "/var/run";  // where pppd keeps ppp-<linkname>.pid
  std::string sysClassNet = "/sys/class/net";
  int hangUpGraceMs = 10000;         // after SIGTERM, how long pppd may take (its terminate requests) before SIGKILL
  int modeTwoDialTimeoutMs = 15000;  // a mode-two dial not up by then fails
  int controlReplyMs = 3000;         // how long xl2tpd may take to answer one control command
  int xl2tpdStartMs = 3000;          // how long our xl2tpd may take to open its control pipe

  bool usesDefaultPeersDir() const { return peersDir == "/etc/ppp/peers"; }
  // Our own xl2tpd's files: private, so a system xl2tpd (its pipe, pid file and configuration) is never touched.
  std::string xl2tpdDir() const { return stateDir + "/xl2tpd"; }
  std::string xl2tpdControlPath() const { return xl2tpdDir() + "/l2tp-control"; }
  std::string xl2tpdPidPath() const { return xl2tpdDir() + "/xl2tpd.pid"; }
  std::string xl2tpdConfPath() const { return xl2tpdDir() + "/xl2tpd.conf"; }
  std::string xl2tpdSecretsPath() const { return xl2tpdDir() + "/l2tp-secrets"; }
};

}  // namespace varonel
