#pragma once

#include <memory>
#include <optional>
#include <utility>

#include "client/app/FrontOptions.h"
#include "client/app/MainWindow.h"
#include "client/pages/PageWindows.h"
#include "client/ui/GlobalHotKey.h"
#include "client/ui/QtEventLoop.h"
#include "client/ui/QtPrompts.h"
#include "client/wiring/ClientRuntime.h"

namespace varonel {

class MainWindowQt;

// The desktop client: the platform, the services and the windows, wired together.
class QtFront : public Windows {
 public:
  // error is set when a backend cannot be made.
  QtFront(const FrontOptions& options, std::string& error);
  ~QtFront() override;

  // Runs the start sequence; false when the process ended during it (no login).
  bool start();

  void showLogin() override;
  // The login window is filled in with these and its button pressed instead of showing it.
  void loginAs(const std::string& user, const std::string& password);
  void setClipboardText(const std::string& text) override;
  UpdateChoice showUpdatePrompt(const std::string& caption, const std::string& text) override;
  void showRegistration() override;
  void showPasswordChange() override;

  MainWindow& mainLogic() { return *m_runtime->main; }
  MainWindowQt* mainWindow() { return m_mainQt.get(); }
  ClientRuntime& runtime() { return *m_runtime; }
  // Shows one of the operator's pages modally; closing some of them refreshes the account.
  void showPage(PageWindow page);
  void showBalloon(const std::string& title, const std::string& text);

 private:
  std::unique_ptr<ClientRuntime> makeRuntime(const FrontOptions& options);

  FileLog m_log;
  QtEventLoop m_loop;
  QtPrompts m_prompts;
  StdRandom m_random;
  std::unique_ptr<Shell> m_simShell;
  // Declared before the runtime, so that the runtime's end can still release the key.
  GlobalHotKey m_hotKey;
  std::unique_ptr<ClientRuntime> m_runtime;
  // Declared after the runtime, so that its end waits for the workers still running before the runtime they use
  // goes away.
  ThreadTaskRunner m_workers;
  std::unique_ptr<MainWindowQt> m_mainQt;
  std::optional<std::pair<std::string, std::string>> m_login;
};

}  // namespace varonel
