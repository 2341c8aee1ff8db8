#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <string>

#include "client/core/MainFrame.h"
#include "client/core/Services.h"
#include "client/vpn/ConnectionController.h"
#include "platform/Ras.h"

namespace varonel {

// What the supervision works on besides the services.
struct SupervisionParts {
  MainFrame& main;
  Timer& vercheck;                             // the version reminder's timer of the main window
  int& versionBalloonCount;                    // reset by the login when it starts the reminder
  std::function<void()> closeMainWindow;       // closing the main window ends the program
  ConnectionController* connection = nullptr;  // null when no dialer could be made
  Ras* ras = nullptr;
};

// The questions the client keeps open with the service while the user is logged in:
//  - the status report of a link every 218 s (statuscheck), whose over-limit verdict ends the link;
//  - the account-date check every 15 minutes (datecheck): expired, used up or faulty accounts end the link, a paid
//    account close to its end gets at most two reminders per link;
//  - the account refresh (a worker), run when the purchase and account pages close, which can shut the client down;
//  - the exit address query (a worker), run when a link comes up, for the traffic line;
//  - the version reminder after login (vercheck).
// Every answer is acted on by the window's thread. An answer about a link acts only while that link (by its
// connection identifier) is still the one up.
class Supervision {
 public:
  Supervision(Services& services, SupervisionParts parts);
  ~Supervision();
  Supervision(const Supervision&) = delete;
  Supervision& operator=(const Supervision&) = delete;

  // The real-name page, modal (the account pages fill it in); a click on the "[未认证]" mark opens it.
  std::function<void()> showRealNamePage;
  // Told of every verdict of the service as it is acted on: "over-limit", "expire", "useup", "error",
  // "reminder<TAB>DAYS", "shutdown" (the console front prints them).
  std::function<void(const std::string& verdict)> onVerdict;

  // Timer ticks.
  void statuscheckTimer();
  void datecheckTimer();
  void vercheckTimer();
  // Starts the account refresh; a start while one runs is ignored.
  void StartAccountRefresh();
  // Starts the exit address query; a start while one runs is ignored.
  void StartExitAddressQuery();
  // A click on the real-name mark `userrzlabel`.
  void userrzlabelClick();

  bool accountRefreshRunning() const { return m_refreshRunning->load(); }
  bool exitAddressQueryRunning() const { return m_exitAddressRunning->load(); }
  // The server asked the client to shut down; the window closes as soon as no connect or stop is under way.
  bool shutdownRequested() const { return m_shutdownRequested; }

 private:
  // The link the answer was about is still up.
  bool stillUp(const std::string& uniqueid) const;
  // Ends the link for a verdict of the service: the stop procedure, the status line, then the message.
  void endLink(const std::string& verdict, const std::string& message);
  void tell(const std::string& verdict);
  void applyAccountRefresh(const std::string& body);
  void applyExitAddress(const std::string& uniqueid, const std::string& body);
  void shutDown();
  void closeWhenIdle();
  // Runs work on a worker unless running says one is still going; false when ignored or the worker cannot start.
  bool startWorker(const std::shared_ptr<std::atomic<bool>>& running, const char* what, std::function<void()> work);
  std::string L(const std::string& chinese, const std::string& english) const;

  Services& m_s;
  SupervisionParts m_parts;
  MainView& m_view;
  bool m_shutdownRequested = false;
  std::shared_ptr<bool> m_alive;
  std::shared_ptr<std::atomic<bool>> m_refreshRunning, m_exitAddressRunning;
  std::unique_ptr<Timer> m_closer;  // closes the window once nothing is under way
};

// Puts the supervision into the main window and the connection: the timers' ticks and the exit address query.
void InstallSupervisionHooks(MainFrame& main, ConnectionController* connection, Supervision& supervision);

// The whole reply is a whole number (blanks around it and a sign allowed), as the remaining-days reminder reads it.
bool ReadWholeNumber(const std::string& text, long long& out);

}  // namespace varonel
