#pragma once

#include <functional>
#include <memory>
#include <string>

#include "base/SystemEventLoop.h"
#include "cli/ConsoleIo.h"
#include "client/app/FrontOptions.h"
#include "client/app/MainWindow.h"
#include "client/wiring/ClientParts.h"
#include "client/wiring/PlatformParts.h"

namespace varonel {

// The console front's client: the platform chosen by the options, the services, and the main window.
class ClientSession : public Windows {
 public:
  explicit ClientSession(const FrontOptions& options);
  ~ClientSession() override;

  ClientContext ctx;
  SystemEventLoop loop;
  PlatformParts platform;
  std::unique_ptr<ConsoleShell> shell;
  std::unique_ptr<ConsolePrompts> prompts;
  ThreadTaskRunner workers;
  StdRandom random;
  std::unique_ptr<Services> services;
  std::unique_ptr<MainWindow> main;
  std::unique_ptr<ClientParts> parts;
  // Shortcuts into the parts.
  LinesWindow* lines = nullptr;
  LatencyTester* latency = nullptr;
  VpnWindow* vpn = nullptr;
  std::string error;  // a backend that could not be made

  // What the login window does when the start sequence shows it.
  std::function<void()> runLogin;
  bool acceptUpdate = false;
  // Set by the shutdown: the process's exit code.
  int exitCode = -1;

  void showLogin() override;
  void setClipboardText(const std::string& text) override;
  UpdateChoice showUpdatePrompt(const std::string& caption, const std::string& text) override;
};

}  // namespace varonel
