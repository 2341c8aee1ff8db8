#pragma once

#include <functional>
#include <memory>
#include <string>

#include "client/core/MainFrame.h"
#include "client/core/Services.h"

namespace varonel {

// The main window's own logic: creation, the show sequence, the close question and the shutdown that undoes
// every change the client made before the process ends.
class MainWindow : public MainFrame {
 public:
  // endProcess ends the process with the given exit code and does not return in production.
  MainWindow(Services& services, std::function<void(int)> endProcess);
  ~MainWindow();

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
  // Menu "用户管理": "注册用户" and "修改密码".
  void N11Click();
  void N4Click();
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
