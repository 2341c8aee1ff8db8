/*
 * Drives the route changes of a session through RouteOperations at four points: before a dial,
 * when the link is up, at disconnect and at exit. The flags in m_ctx.routes tie the steps
 * together: a step sets a flag when it adds a route or removes the default route, and whichever
 * later step finds the flag set undoes it, so repeated calls change nothing twice.
 */
#include "client/netcfg/RouteManager.h"

namespace varonel {

RouteManager::RouteManager(ClientContext& ctx, EventLoop& loop, RouteOperations& ops, GameRouteList& games,
                           Label& jiasulabel, std::function<std::string()> localDnsList)
    : m_ctx(ctx), m_ops(ops), m_games(games), m_jiasulabel(jiasulabel), m_localDnsList(std::move(localDnsList)) {
  m_gametime = loop.createTimer([this] { gametimeTimer(); });
  // The handler disables the timer, so it fires once per enabling.
  m_gametime->setInterval(2000);
}

void RouteManager::PrepareRoutesForConnect(const std::string& lineAddress) {
  RouteFlags& f = m_ctx.routes;
  // The gateway in use before the dial, before the blocking setting may take the default route away; a link
  // that carried all traffic and was not released is released first.
  m_ops.RemoveAllTrafficRoutes();
  m_ops.CapturePreviousGateway();
  if (!f.apiRouteSet) {
    // The flag is set only when the route was added, so a failed add is tried again at the next
    // connect.
    if (m_ops.AddApiServerRoute(m_ctx.bootstrap.domainnameip)) f.apiRouteSet = true;
  }
  // In this mode the default route goes, and the DNS servers and the line server get host routes
  // through the saved gateway instead.
  if (m_ctx.settings.stoplocalcheck == "2") {
    if (!f.defaultRouteRemoved) {
      m_ops.RemoveDefaultRoute();
      f.defaultRouteRemoved = true;
    }
    if (!f.dnsRoutesSet) {
      m_ops.AddDnsServerRoutes(m_localDnsList ? m_localDnsList() : std::string());
      f.dnsRoutesSet = true;
    }
    if (!f.lineRouteSet) {
      m_ops.AddLineServerRoute(lineAddress);
      f.lineRouteSet = true;
    }
  } else {
    if (f.defaultRouteRemoved) {
      m_ops.RestoreDefaultRoute();
      f.defaultRouteRemoved = false;
    }
    if (f.dnsRoutesSet) {
      m_ops.RemoveDnsServerRoutes();
      f.dnsRoutesSet = false;
    }
    if (f.lineRouteSet) {
      m_ops.RemoveLineServerRoute();
      f.lineRouteSet = false;
    }
  }
  // Game routes are always taken away before a dial and put back by OnConnectionUp.
  if (f.gameRoutesSet) {
    m_ops.RemoveGameRoutes();
    f.gameRoutesSet = false;
  }
}

void RouteManager::OnConnectionUp(const std::string& clientAddress) {
  RouteFlags& f = m_ctx.routes;
  // Without a game the entry asked for the remote default gateway: everything goes through the link.
  if (m_games.state().noGame == "2" && !m_ops.allTrafficSet()) {
    m_ops.AddAllTrafficRoutes(m_ctx.dial.serverAddress, clientAddress);
  }
  if (f.gameRoutesSet) return;
  // On failure the flag stays clear, so the next call tries again.
  if (!m_ops.InstallGameRoutes(m_games.state().list.get(), clientAddress)) return;
  f.gameRoutesSet = true;
  m_games.rereadGameInfo();
  const GameRouteState& g = m_games.state();
  // The label shows the game name and area only when both are known.
  if (!g.name.empty() && !g.area.empty()) m_jiasulabel.text = "正在加速: " + g.name + " | " + g.area;
}

void RouteManager::ReleaseRoutesAtDisconnect() {
  RouteFlags& f = m_ctx.routes;
  // The API route and the removed default route are left as they are for the next connect; only
  // RestoreRoutesAtExit takes them back.
  m_ops.RemoveAllTrafficRoutes();
  if (f.gameRoutesSet) {
    m_ops.RemoveGameRoutes();
    f.gameRoutesSet = false;
  }
  if (f.lineRouteSet) {
    m_ops.RemoveLineServerRoute();
    f.lineRouteSet = false;
  }
  if (f.dnsRoutesSet) {
    m_ops.RemoveDnsServerRoutes();
    f.dnsRoutesSet = false;
  }
}

void RouteManager::RestoreRoutesAtExit() {
  RouteFlags& f = m_ctx.routes;
  m_ops.RemoveAllTrafficRoutes();
  if (f.gameRoutesSet) m_ops.RemoveGameRoutes();
  if (f.apiRouteSet) m_ops.RemoveApiServerRoute();
  if (f.lineRouteSet) m_ops.RemoveLineServerRoute();
  if (f.dnsRoutesSet) m_ops.RemoveDnsServerRoutes();
  if (f.defaultRouteRemoved) {
    m_ops.RestoreDefaultRoute();
    f.defaultRouteRemoved = false;
  }
}

void RouteManager::gametimeTimer() {
  const GameRouteState& g = m_games.state();
  if (g.noGame == "2") m_jiasulabel.text = "正在加速: 未添加游戏";
  // Checked after the no-game case, so the error text wins when both are set.
  if (g.errorState == "2") m_jiasulabel.text = "系统出错未启动加速，请稍后再试 ";
  m_gametime->setEnabled(false);
}

}  // namespace varonel
