#pragma once

#include <functional>
#include <memory>
#include <string>

#include "client/app/MainView.h"
#include "client/app/Services.h"

namespace varonel {

// Steps of the main window's life that other subsystems fill in as they arrive. Each is optional and runs
// guarded: a step that throws is skipped and the sequence goes on.
struct MainWindowHooks {
  // creation
  std::function<void()> loadIpHelper;
  std::function<void()> createRasObjects;
  std::function<void()> allocateRouteTables;
  std::function<void()> createRemainingWindows;
  // show sequence
  std::function<void()> initPayment;
  std::function<bool()> rebuildAreaBar;  // false: select area 0 and run the area change instead
  std::function<void()> selectFirstArea;
  std::function<void()> activateRememberedArea;
  std::function<void()> focusSelectedLine;
  std::function<std::string()> selectedLineName;
  std::function<void()> startSingleLineTest;
  std::function<void()> recordLocalDns;
  // shutdown
  std::function<int()> selectedAreaIndex;  // -1 for none
  std::function<int()> selectedLineIndex;
  std::function<void()> unregisterHotKey;
  std::function<void()> restoreRoutesAtExit;
  std::function<void()> restoreDnsAtDisconnect;
  std::function<void()> uninitPayment;
  std::function<void()> hangUpAndDeleteEntry;
  // actions
  std::function<void()> stopAcceleration;                  // the stop procedure, before "退出" closes the window
  std::function<void()> connectClick;                      // "启动加速"
  std::function<void()> webtimeTick;                       // the game page check
  std::function<void()> vercheckTick;                      // the version reminder
  std::function<void(const std::string&)> lineListLoaded;  // the reply of the line list at login
};

// The main window's own logic: creation, the show sequence, the close question and the shutdown that undoes
// every change the client made before the process ends.
class MainWindow {
 public:
  // endProcess ends the process with the given exit code and does not return in production.
  MainWindow(Services& services, std::function<void(int)> endProcess);
  ~MainWindow();

  MainView view;
  MainWindowHooks hooks;

  // The line list text received at login (the catalogue reads it).
  std::string lineListText;
  // How many version balloons were shown since the login started the reminder.
  int versionBalloonCount = 0;

  void FormCreate();
  void FormShow();
  // The user (or the system) asks to close: true when the window may close.
  bool FormCloseQuery();
  // The shutdown; ends the process.
  void FormClose();
  void FormKeyPress(int key);
  // Close the window as the title bar's close button does: the question, then the shutdown.
  void close();
  // Tray menu "退出".
  void N7Click();
  // A termination signal: stop the acceleration, then the shutdown, without asking.
  void terminateBySignal();

  Timer& mainshow() { return *m_mainshow; }
  Timer& vercheck() { return *m_vercheck; }
  Timer& webtime() { return *m_webtime; }
  bool ended() const { return m_ended; }

 private:
  void mainshowTimer();
  void guarded(const char* step, const std::function<void()>& fn);

  Services& m_s;
  std::function<void(int)> m_endProcess;
  std::string m_showFlag;
  bool m_ended = false;
  std::unique_ptr<Timer> m_mainshow, m_vercheck, m_webtime;
};

}  // namespace varonel
