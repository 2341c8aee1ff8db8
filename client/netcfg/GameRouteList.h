#pragma once

#include <functional>
#include <memory>
#include <string>

#include "base/EventLoop.h"
#include "base/TaskRunner.h"
#include "client/api/HttpClient.h"
#include "client/core/ClientContext.h"
#include "client/core/HostConfig.h"
#include "client/netcfg/IniDocument.h"

namespace varonel {

// What the game route request found out; the connect procedure and the line switching read it.
struct GameRouteState {
  bool ready = false;            // a reply was understood (a game, or the answer that the user has none)
  std::string noGame = "1";      // "2": the user has not added a game
  std::string errorState = "1";  // "2": the reply reported an error
  std::string simstr = "1";
  std::string name, area, region, zone;
  std::shared_ptr<const IniDocument> list;  // the game route list; null until a game arrived
};

// The game route request on a one-shot worker. The worker only talks to the server; the state is written on the
// UI thread when the result is handed over.
class GameRouteList {
 public:
  GameRouteList(ClientContext& ctx, EventLoop& loop, HttpClient& http, const HostConfig& hosts, TaskRunner& workers);
  ~GameRouteList();
  GameRouteList(const GameRouteList&) = delete;
  GameRouteList& operator=(const GameRouteList&) = delete;

  // Clears the state and starts the request; false (and nothing cleared) while a request is still running.
  bool FetchGameRoutes();
  bool running() const { return m_worker.running(); }
  const GameRouteState& state() const { return m_state; }
  // Reads name, area, region and zone of section "gameinfo" again into the state.
  void rereadGameInfo();

  // Runs when a request starts, to clear the smart choice's success flag.
  std::function<void()> onFetchStarted;

  // The state a reply body gives, starting from the cleared state.
  static GameRouteState Interpret(const std::string& body);

 private:
  ClientContext& m_ctx;
  EventLoop& m_loop;
  HttpClient& m_http;
  HostConfig m_hosts;
  OneShotWorker m_worker;
  GameRouteState m_state;
  std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

}  // namespace varonel
