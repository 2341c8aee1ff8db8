#pragma once

#include <cstdint>
#include <string>

#include "client/netcfg/Tmyrouter.h"

namespace varonel {

// The six route tables of the main window and the saved gateway state.
struct RouteTables {
  Tmyrouters routerlistgame;  // the game's ranges via the tunnel's client address
  Tmyrouters routerlist2;     // the API server host route via the saved gateway
  Tmyrouters routerlistdef;   // the default route, as the list of destinations to delete
  Tmyrouters routerlistdef2;  // the default route to add back
  Tmyrouters routerlistip;    // the line server host route
  Tmyrouters routerlistdns;   // up to two local DNS server host routes
  std::string routergwdef;    // next hop of the first row of the sorted forward table
  std::int32_t ifindexdef = 0;
};

}  // namespace varonel
