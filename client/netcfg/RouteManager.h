#pragma once

#include <functional>
#include <memory>
#include <string>

#include "base/EventLoop.h"
#include "client/core/ClientContext.h"
#include "client/core/View.h"
#include "client/netcfg/GameRouteList.h"
#include "client/netcfg/RouteOperations.h"

namespace varonel {

// The route procedures the connect, monitoring and teardown steps call, with their flag handling in
// ClientContext::routes, and the game label timer `gametime`.
class RouteManager {
 public:
  // localDnsList gives the recorded local DNS servers when they are needed.
  RouteManager(ClientContext& ctx, EventLoop& loop, RouteOperations& ops, GameRouteList& games, Label& jiasulabel,
               std::function<std::string()> localDnsList);

  void PrepareRoutesForConnect(const std::string& lineAddress);
  void OnConnectionUp(const std::string& clientAddress);
  void ReleaseRoutesAtDisconnect();
  void RestoreRoutesAtExit();

  // The one-shot 2000 ms game label timer; the monitoring enables it when the link is up.
  Timer& gametime() { return *m_gametime; }

 private:
  void gametimeTimer();

  ClientContext& m_ctx;
  RouteOperations& m_ops;
  GameRouteList& m_games;
  Label& m_jiasulabel;
  std::function<std::string()> m_localDnsList;
  std::unique_ptr<Timer> m_gametime;
};

}  // namespace varonel
