#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "client/core/MainFrame.h"
#include "client/core/Services.h"
#include "client/lines/window/LatencyTester.h"
#include "client/lines/window/LinesWindow.h"
#include "client/netcfg/Netcfg.h"
#include "client/vpn/ConnectionState.h"
#include "client/vpn/L2tpProfile.h"
#include "platform/Processes.h"
#include "platform/Ras.h"
#include "platform/Services.h"

namespace varonel {

// Steps of other windows the connection logic calls; each is optional.
struct ConnectionHooks {
  std::function<void()> showRealNameWindow;  // the real-name page, modal
  std::function<void()> showRechargeWindow;  // the recharge page or the package purchase, modal
  std::function<bool(int& bestDelay)> smartChoose;
  std::function<void()> autoSwitchLine;
  std::function<void()> startExitAddressQuery;
  std::function<void()> statuscheckTick;
  std::function<void()> datecheckTick;
  // The link is up with this client address, before the routes are put through it.
  std::function<void(const std::string& clientAddress)> linkUp;
};

// The connection of the main window: the connect procedures, the timers that watch the dial and the link, the
// redial, the stop procedure and the mode-two preparation. It holds the connection's one state; every change of
// it goes through enter(), which also sets the timers and controls that belong to the new state.
//
// A click on "启动加速" runs connect(): enter Checking, then the steps in order (account checks, line choice,
// line checks, preparation, dial), each a function of its own; the dial ends in Dialling, and the watchers take
// it from there to Up or back to Idle.
class ConnectionController {
 public:
  struct Parts {
    LinesWindow& lines;
    LatencyTester* latency = nullptr;
    Netcfg& netcfg;
    Ras& ras;
    Processes& processes;
    ServiceControl& serviceControl;
    L2tpProfile l2tp = L2tpProfile::linuxDaemon();
  };
  ConnectionController(Services& app, MainFrame& main, Parts parts);
  ~ConnectionController();
  ConnectionController(const ConnectionController&) = delete;
  ConnectionController& operator=(const ConnectionController&) = delete;

  ConnectionHooks hooks;

  ConnectionState state() const { return m_state; }
  // Which process and services the mode-two preparation restarts.
  void setL2tpProfile(L2tpProfile profile) { m_parts.l2tp = std::move(profile); }

  // connect
  void btn_connClick();
  void btn_conn2Click();
  // watch
  void dialupstatusTimer();
  void dialupcheckTimer();
  void rast12Timer();
  void Timer2Timer();
  void autodialstatusTimer();
  void rb_pptpClick();
  void rb_lp2pClick();
  // stop; the quick stop inside a switch leaves the connection in the switch
  void btn_disconnClick();
  void btn_disconn2Click();
  void HangUpAndDeleteEntry();
  void RestoreIdleWindow();
  // mode two
  bool L2tpCheck();  // false: stop
  void L2tpPreparation();
  void L2TPQ1Click();

  // A line switch (ConnectionSwitch.cpp). Begins one and returns its number; 0 (and nothing changed) while a connect,
  // a stop or another switch is under way, or when the client is ending.
  std::uint64_t beginSwitch();
  // The switch of that number still runs: no stop, server verdict, exit or other switch came since.
  bool switchWanted(std::uint64_t id) const;
  // Ends the switch without a dial. Before its quick stop the connection goes back to where the switch found it (its
  // status text too); after it, the window is the idle one.
  void abandonSwitch(std::uint64_t id);
  // Ends the switch with the quick connect of the selected line. False when the switch was no longer wanted.
  bool switchConnect(std::uint64_t id);

  // The last known connection state: a RAS state, or an error code of the dial.
  std::uint32_t lastState() const { return m_lastState; }
  int redialCount() const { return m_redialCount; }
  int expiryReminderCount = 0;
  std::string remoteAddressText;  // written by the exit address query
  int currentLineRow = -1;        // the focused row when the connect started
  std::string currentLineName;    // its line name: the switching finds the row by it, the table may be rebuilt

  Timer& dialupstatus() { return *m_dialupstatus; }
  Timer& dialupcheck() { return *m_dialupcheck; }
  Timer& rast12() { return *m_rast12; }
  Timer& Timer2() { return *m_timer2; }
  Timer& autodialstatus() { return *m_autodialstatus; }
  Timer& statuscheck() { return *m_statuscheck; }
  Timer& datecheck() { return *m_datecheck; }
  Timer& autochangeline() { return *m_autochangeline; }

  // Formats of the entry name and the connection identifier for a local time.
  static std::string EntryName(const LocalDateTime& t);
  static std::string UniqueIdPrefix(const LocalDateTime& t);

 private:
  // What the preparation hands to the dial.
  struct DialPlan {
    RasEntry entry;
    RasCredentials credentials;
  };

  // The state machine (ConnectionController.cpp).
  void enter(ConnectionState next);
  bool busy() const;  // a connect or a stop is under way
  // The attempt started as number `attempt` still holds the connection in `expected` (nothing stopped it or
  // started another one while it waited).
  bool current(std::uint64_t attempt, ConnectionState expected) const;

  // The connect procedure (ConnectProcedure.cpp).
  void connect(bool full);
  bool accountAllows(bool full);
  bool chooseLine(bool full, std::uint64_t attempt);
  bool lineAllows(bool full);
  std::optional<DialPlan> prepare(bool full, std::uint64_t attempt);
  bool obtainCredentials(const std::string& mark, const std::string& server, RasCredentials& out);
  void dial(bool full, const DialPlan& plan);
  std::uint32_t startDial(const std::string& entryName, RasHandle& handle);

  // Watching the dial and the link (LinkMonitor.cpp).
  std::uint32_t queryState();
  void linkUp(bool fromStatusTimer);
  void dialFailure(const std::string& text);
  void immediateLineSwitch();
  std::string clientAddress() const;

  // Taking it down (StopProcedure.cpp).
  void stop(bool keepAutoChange, bool withinSwitch);
  void hangUpAndWait(RasHandle handle, bool report);
  void releaseNetwork();

  // The window and the log.
  void lockWindow();
  void showStopButton();
  void setStatus(const std::string& text, std::optional<unsigned> color);
  void message(const std::string& text, MessageIcon icon = MessageIcon::None);
  std::string L(const std::string& chinese, const std::string& english) const;
  void guarded(const char* what, const std::function<void()>& step);
  void logRasFailure(const std::string& what, std::uint32_t code) const;

  Services& m_s;
  MainFrame& m_main;
  MainView& m_view;
  Parts m_parts;
  ConnectionState m_state = ConnectionState::Idle;
  ConnectionState m_beforeChecks = ConnectionState::Idle;  // where a connect found the connection
  ConnectionState m_beforeSwitch = ConnectionState::Idle;  // where a switch found it
  std::uint64_t m_switch = 0;                              // number of the latest switch
  bool m_switchStopped = false;                            // the switch's quick stop has run
  Label m_statusBeforeSwitch;
  std::uint64_t m_attempt = 0;  // number of the latest connect
  std::uint32_t m_lastState = RASCS_Disconnected;
  int m_redialCount = 0;
  std::shared_ptr<bool> m_alive;
  std::unique_ptr<Timer> m_dialupstatus, m_dialupcheck, m_rast12, m_timer2, m_autodialstatus, m_statuscheck,
      m_datecheck, m_autochangeline;
};

// Puts the connection into the main window: Enter and "启动加速", the stop before "退出", the hang-up at exit.
void InstallConnectionHooks(MainFrame& main, ConnectionController& connection);

// The telephone country code of a two-letter country ("CN" -> 86); 0 when unknown.
std::uint32_t CountryDialingCode(const std::string& country);

// A byte count as the traffic display shows it: kilobytes rounded half to even.
std::string TrafficKilobytes(std::uint32_t bytes);

// The interval of the automatic line change for a setting in seconds: (seconds + 10) * 1000 ms. Nothing when the
// setting is not a whole number of at least 30 seconds or does not fit a timer.
std::optional<int> AutoChangeInterval(const std::string& seconds);

// The connection help text shown when the entry or its credentials cannot be written.
std::string ConnectionHelpText(int uiLanguage);

}  // namespace varonel
