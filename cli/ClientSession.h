#pragma once

#include <functional>
#include <iostream>
#include <memory>
#include <optional>
#include <string>

#include "base/EventLoop.h"
#include "base/TaskRunner.h"
#include "cli/ConsoleIo.h"
#include "cli/RecordingRas.h"
#include "client/app/FrontOptions.h"
#include "client/wiring/ClientRuntime.h"

namespace varonel {

// The console front's client: the runtime made from the options, with prompts and windows that print to `out`.
class ClientSession : public Windows {
 public:
  // loop, workers and log must outlive the session.
  ClientSession(const FrontOptions& options, EventLoop& loop, TaskRunner& workers, Log& log,
                std::ostream& out = std::cout);
  ~ClientSession() override;

  std::ostream& out;
  EventLoop& loop;
  ConsolePrompts prompts;
  std::unique_ptr<ConsoleShell> shell;
  StdRandom random;
  std::unique_ptr<ClientRuntime> runtime;
  // Shortcuts into the runtime.
  ClientContext& ctx;
  MainWindow* main = nullptr;
  LinesWindow* lines = nullptr;
  LatencyTester* latency = nullptr;
  ConnectionController* vpn = nullptr;  // null when error is set
  std::string error;                    // a backend that could not be made

  // What the login window does when the start sequence shows it.
  std::function<void()> runLogin;
  bool acceptUpdate = false;
  // Set by the shutdown: the process's exit code.
  int exitCode = -1;

  // Writes to err why the session cannot run (then false), and the problems it runs with: a damaged settings file
  // set aside, a network helper that cannot be reached.
  bool reportProblems(std::ostream& err) const;
  // The start sequence with a login of user and password (the login window filled in and its button pressed);
  // false when the client did not get past the login.
  bool start(const std::string& user, const std::string& password, bool remember = false);
  // The account state after the login, one "key<TAB>value" line each.
  void printAccount();
  // The dial-up entry the client wrote last (it deletes it once the link is up), if any.
  std::optional<WrittenEntry> lastWrittenEntry() const;

  // From now on a "status" line whenever the status line changes and a "connection" line whenever the connection
  // changes state, looked at every 20 ms and at each printChanges() (which does nothing before).
  void followChanges();
  void printChanges();
  // The connection was up at one of those looks.
  bool linkWasUp() const { return m_linkWasUp; }

  void showLogin() override;
  void setClipboardText(const std::string& text) override;
  UpdateChoice showUpdatePrompt(const std::string& caption, const std::string& text) override;
  // What the registration and password windows do when the client opens them (the account commands say).
  std::function<void()> runRegistration, runPasswordChange;
  void showRegistration() override { runRegistration ? runRegistration() : PrintEvent(out, "window", "帐户注册"); }
  void showPasswordChange() override {
    runPasswordChange ? runPasswordChange() : PrintEvent(out, "window", "修改密码");
  }

 private:
  std::unique_ptr<ClientRuntime> makeRuntime(const FrontOptions& options, TaskRunner& workers, Log& log);

  RecordingRas* m_dialer = nullptr;  // owned by the runtime's backends
  std::unique_ptr<Timer> m_changes;
  std::optional<std::string> m_shownStatus;
  std::optional<ConnectionState> m_shownState;
  bool m_linkWasUp = false;
};

}  // namespace varonel
