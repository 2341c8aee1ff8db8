#pragma once

#include <functional>
#include <iostream>
#include <memory>
#include <string>

#include "base/EventLoop.h"
#include "base/TaskRunner.h"
#include "cli/ConsoleIo.h"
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
  VpnWindow* vpn = nullptr;  // null when error is set
  std::string error;         // a backend that could not be made

  // What the login window does when the start sequence shows it.
  std::function<void()> runLogin;
  bool acceptUpdate = false;
  // Set by the shutdown: the process's exit code.
  int exitCode = -1;

  // The start sequence with a login of user and password (the login window filled in and its button pressed);
  // false when the client did not get past the login.
  bool start(const std::string& user, const std::string& password, bool remember = false);
  // The account state after the login, one "key<TAB>value" line each.
  void printAccount();

  void showLogin() override;
  void setClipboardText(const std::string& text) override;
  UpdateChoice showUpdatePrompt(const std::string& caption, const std::string& text) override;

 private:
  std::unique_ptr<ClientRuntime> makeRuntime(const FrontOptions& options, TaskRunner& workers, Log& log);
};

}  // namespace varonel
