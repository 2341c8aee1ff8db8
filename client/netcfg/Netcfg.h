#pragma once

#include <memory>
#include <string>

#include "client/core/Services.h"
#include "client/core/View.h"
#include "client/netcfg/DnsManager.h"
#include "client/netcfg/GameRouteList.h"
#include "client/netcfg/NetworkJournal.h"
#include "client/netcfg/NetworkRestore.h"
#include "client/netcfg/RouteManager.h"
#include "client/netcfg/RouteOperations.h"
#include "client/netcfg/RouteTables.h"
#include "platform/InterfaceDns.h"
#include "platform/IpHelper.h"
#include "platform/Resolver.h"

namespace varonel {

// The system facilities the routing and DNS logic works through. The journal may be null (nothing recorded).
struct NetcfgBackends {
  IpHelper& ip;
  InterfaceDns& dns;
  Resolver& resolver;
  NetworkJournal* journal = nullptr;
};

// Routing and DNS of the main window: the route tables, the game route list, the DNS servers and the journal
// of system changes, wired together.
class Netcfg {
 public:
  Netcfg(Services& services, NetcfgBackends backends, Label& jiasulabel);

  // Undoes what a run that died left behind (nothing without a journal).
  NetworkRestoreReport RestoreLeftovers();

  RouteTables tables;
  RouteOperations operations;
  GameRouteList games;
  DnsManager dns;
  RouteManager routes;
  NetcfgBackends backends;
  Log& log;
};

}  // namespace varonel
