#pragma once

#include <string>
#include <vector>

namespace varonel {

// What the mode-two preparation restarts: the process that runs the remote-access services (matched by its
// lower-cased executable name and a case-sensitive piece of its command line; an empty piece matches any) and
// the services started again afterwards, in order.
struct L2tpProfile {
  std::string processName;
  std::string commandLineMarker;
  std::vector<std::string> services;

  // The service host of the remote-access services and the services it runs.
  static L2tpProfile serviceHost() {
    return {"svchost.exe", "-k netsvc", {"AudioSrv", "CryptSvc", "RasMan", "Dhcp", "lanmanworkstation", "netman"}};
  }
  // Linux: the L2TP daemon, started again by its service.
  static L2tpProfile linuxDaemon() { return {"xl2tpd", "", {"xl2tpd"}}; }
};

}  // namespace varonel
