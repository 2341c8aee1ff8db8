#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "client/core/MainFrame.h"
#include "client/core/Services.h"
#include "client/lines/window/LatencyTester.h"
#include "client/lines/window/LinesWindow.h"
#include "client/lines/window/SmartChoice.h"
#include "client/vpn/ConnectionController.h"

namespace varonel {

// What the front does for the line switching. Each is optional.
struct SwitchHooks {
  // Ends the embedded browser's session and clears its profile: every cookie and the cache. False when that failed.
  // Without it there is no browser data to clear.
  std::function<bool()> clearBrowserTraces;
  // Takes the key ("F6".."F12", "HOME", "END") system-wide for the main window; false when the system refused it.
  // Without it the front has no global keys (the menu entry "一键换IP" still switches).
  std::function<bool(const std::string& keyName)> grabKey;
  // Gives the key taken last back.
  std::function<void()> releaseKey;
};

// The identifier of our one line-change hot key (the system has no atom table to give one out).
inline constexpr int kSwitchHotKeyId = 1;

// Changing lines while connected: on the timer `autochangeline` (and at once after a failed dial), and by the hot key
// or the menu entry "一键换IP", at most once every 27 s. A switch is a state of the connection: it waits with the
// window running, may clear the browser data, takes the link down with the quick stop, moves to the next line of `vt1`
// and dials it with the quick connect. A stop, a server verdict or the exit during a switch ends it; a tick or a key
// press during a switch is ignored.
class LineSwitcher {
 public:
  LineSwitcher(Services& services, MainFrame& main, LinesWindow& lines, LatencyTester* latency,
               ConnectionController& connection);
  ~LineSwitcher();
  LineSwitcher(const LineSwitcher&) = delete;
  LineSwitcher& operator=(const LineSwitcher&) = delete;

  SwitchHooks hooks;

  // The handler of `autochangeline`.
  void AutoSwitchLine();
  // The hot key's action (also the menu entry "一键换IP").
  void HotKeySwitchLine();
  // Registers the hot key for that key name, releasing the one registered before; false when the front refused it.
  bool RegisterSwitchHotKey(const std::string& keyName);
  // Releases the hot key (nothing when none is registered).
  void UnregisterSwitchHotKey();
  // The key registered now, "" for none.
  const std::string& registeredKey() const { return m_registeredKey; }
  // Clears the browser's data; false when that failed.
  bool ClearBrowserTraces();

  // The rate limit of the hot key: 15000 ms, then 12000 ms more; while it runs a key press is refused.
  Timer& onechangetime() { return *m_onechangetime; }

 private:
  void onechangetimeTimer();
  void status(const std::string& chinese, const std::string& english);
  // Moves the current line to the next row of `vt1` (to the first after the last; a single row stays) and selects
  // it. False when the table has no row.
  bool nextLine();
  // Waits ms with the window running; false when the switch is no longer wanted after it.
  bool wait(std::uint64_t id, int ms);

  Services& m_s;
  MainFrame& m_main;
  LinesWindow& m_lines;
  LatencyTester* m_latency;
  ConnectionController& m_connection;
  std::unique_ptr<Timer> m_onechangetime;
  std::string m_registeredKey;
  bool m_keyRegistered = false;
};

// Puts the switching and the smart choice into the connection and the main window: the timer's handler, the smart
// choice of "智能选线" with the clearing of its success flag when the route list is requested, and the release of the
// hot key at exit.
void InstallSwitchingHooks(MainFrame& main, ConnectionController& connection, LineSwitcher& switcher,
                           SmartChoice* smart);

}  // namespace varonel
