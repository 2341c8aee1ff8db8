#pragma once

#include <memory>

#include "client/app/FrontOptions.h"
#include "client/app/MainWindow.h"
#include "client/app/PlatformParts.h"
#include "client/ui/QtEventLoop.h"
#include "client/ui/QtPrompts.h"

namespace varonel {

class MainWindowQt;
class LinesWindow;
class LatencyTester;
class Pinger;

// The desktop client: the platform, the services and the windows, wired together.
class QtFront : public Windows {
 public:
  explicit QtFront(const FrontOptions& options);
  ~QtFront() override;

  // Runs the start sequence; false when the process ended during it (no login).
  bool start();

  void showLogin() override;
  void setClipboardText(const std::string& text) override;
  UpdateChoice showUpdatePrompt(const std::string& caption, const std::string& text) override;

  MainWindow& mainLogic() { return *m_main; }
  MainWindowQt* mainWindow() { return m_mainQt.get(); }
  ClientContext ctx;

 private:
  PlatformParts m_platform;
  std::unique_ptr<Shell> m_simShell;
  QtEventLoop m_loop;
  QtPrompts m_prompts;
  ThreadTaskRunner m_workers;
  StdRandom m_random;
  std::unique_ptr<Services> m_services;
  std::unique_ptr<MainWindow> m_main;
  std::unique_ptr<LinesWindow> m_lines;
  std::unique_ptr<Pinger> m_pinger;
  std::unique_ptr<LatencyTester> m_latency;
  std::unique_ptr<MainWindowQt> m_mainQt;
};

}  // namespace varonel
