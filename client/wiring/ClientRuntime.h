#pragma once

#include <functional>
#include <memory>
#include <string>

#include "base/EventLoop.h"
#include "base/Log.h"
#include "base/TaskRunner.h"
#include "client/app/MainWindow.h"
#include "client/core/Services.h"
#include "client/dialogs/SettingsMirror.h"
#include "client/lines/switching/LineSwitcher.h"
#include "client/lines/window/LatencyTester.h"
#include "client/lines/window/LinesWindow.h"
#include "client/netcfg/Netcfg.h"
#include "client/pages/GamePageCheck.h"
#include "client/pages/MainActions.h"
#include "client/purchase/PurchaseState.h"
#include "client/supervision/Supervision.h"
#include "client/vpn/ConnectionController.h"
#include "client/wiring/Backends.h"

namespace varonel {

// What a front brings to the client: its event loop, how it asks and shows things, its worker threads, its log, and
// how the process ends. The runtime keeps references; they must outlive it.
struct FrontParts {
  EventLoop& loop;
  Prompts& prompts;
  Windows& windows;
  TaskRunner& workers;
  Random& random;
  Log& log;
  Shell& shell;                         // what the client opens goes through it (the front may wrap the backends')
  std::function<void(int)> endProcess;  // ends the process with that code; in production it does not return
};

// The one client both fronts create and drive: the backends, the services, the main window and its subsystems
// (lines, latency, routing and DNS, the connection, the supervision), with every step of the main window's life put in
// place here.
class ClientRuntime {
 public:
  ClientRuntime(Backends backends, FrontParts front, const HostConfig& hosts);
  ~ClientRuntime();

  // A backend could not be made; the subsystems that need it are missing. Empty when the client can run.
  const std::string& error() const { return m_backends.error; }
  // Settings files that were damaged and set aside, one sentence each.
  const std::vector<std::string>& registryProblems() const { return m_backends.registryProblems; }
  // Why the network helper cannot be reached, one sentence; empty when it can or when none is used.
  const std::string& networkProblem() const { return m_backends.network.problem; }

  // The start sequence; false when the process ended during it (no successful login).
  bool start();

  ClientContext ctx;
  std::unique_ptr<Services> services;
  std::unique_ptr<MainWindow> main;
  std::unique_ptr<LinesWindow> lines;
  std::unique_ptr<LatencyTester> latency;
  SettingsControls settings;  // the settings window's controls as its creation loaded them
  std::unique_ptr<Netcfg> netcfg;
  std::unique_ptr<ConnectionController> vpn;  // null when the dialer could not be made
  std::unique_ptr<Supervision> supervision;   // status reports, account checks, exit address, version reminder
  std::unique_ptr<MainActions> actions;       // the menus and account and game buttons (the front fills the windows)
  GamePageCheck gamePage;                     // the game page's proof that it loaded
  // The purchase state and the payment library's life; null until a front enables payment.
  std::unique_ptr<PurchaseState> purchase;

  // The payment library is set up when the main window shows and released when it closes (the desktop; the console
  // sets it up for a purchase only). loader: where the library comes from; empty for the client's own folder.
  void enablePayment(PurchaseState::Loader loader = {});
  std::unique_ptr<SmartChoice> smart;      // "智能选线"; null without a dialer
  std::unique_ptr<LineSwitcher> switcher;  // automatic and hot-key line changes; null without a dialer

  // The hot key's register and release for the settings (nothing without a dialer).
  HotKeyActions hotKeys();

  Backends& backends() { return m_backends; }

 private:
  void installHooks();

  Backends m_backends;
  Log& m_log;
};

}  // namespace varonel
