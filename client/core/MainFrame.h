#pragma once

#include <functional>
#include <string>

#include "client/core/MainView.h"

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
  std::function<void()> startVersionReminder;              // the login starts the version reminder
};

// What the subsystems of the main window share: its controls, the steps they fill in, and the line list text the
// login received. The main window's own logic (creation, show, close, shutdown) builds on it.
struct MainFrame {
  MainView view;
  MainWindowHooks hooks;
  // The line list text received at login (the catalogue reads it).
  std::string lineListText;
};

}  // namespace varonel
