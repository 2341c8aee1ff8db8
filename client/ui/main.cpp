// The desktop client.
#include <unistd.h>
#include <QApplication>
#include <QFontDatabase>

#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

#include "client/app/FrontOptions.h"
#include "client/core/Constants.h"
#include "client/ui/MainWindowQt.h"
#include "client/ui/QtFront.h"
#include "platform/linux/SignalWatcher.h"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  const varonel::FrontOptions options = varonel::ParseFrontOptions(args);
  if (!options.error.empty()) {
    std::cerr << "dravik: " << options.error << "\n";
    return 2;
  }
  // --user NAME --password-stdin: the login window is filled in and its button pressed, as the console's commands
  // do (for scripted checks of the desktop front; the password is never taken from the command line).
  std::string user;
  bool passwordStdin = false;
  std::vector<std::string> rest;
  for (std::size_t i = 0; i < options.rest.size(); ++i) {
    const std::string& a = options.rest[i];
    if (a == "--user" && i + 1 < options.rest.size()) {
      user = options.rest[++i];
    } else if (a == "--password-stdin") {
      passwordStdin = true;
    } else {
      rest.push_back(a);
    }
  }
  if (passwordStdin != !user.empty()) {
    std::cerr << "dravik: --user NAME and --password-stdin go together\n";
    return 2;
  }
  for (const auto& a : rest) {
    if (a == "--version") {
      std::cout << varonel::kApplicationName << " " << varonel::kClientVersion << "\n";
      return 0;
    }
    if (a == "--help" || a == "-h") {
      std::cout << "usage: dravik [--platform linux|sim] [--state-dir DIR] [--code-page NAME]\n"
                   "              [--dial pppd|tun|sim] [--sim-network FILE]\n"
                   "              [--seed-host H[:P]] [--backup-seed-host H[:P]] [--password-host H[:P]]\n"
                   "              [--update-host H[:P]] [--account-host H[:P]] [--game-host H[:P]]\n"
                   "              [--time-scale N]  (checks only, with --seed-host: timers, waits and the\n"
                   "                                 clock N times faster)\n"
                   "              [--user NAME --password-stdin]  (log in at once with the password read from\n"
                   "                                 standard input, accepting the agreement)\n";
      return 0;
    }
  }
  // Our pages share one renderer process (the engine's default is one per site, a hundred MiB each); a user who
  // sets the engine's flags keeps them.
  ::setenv("QTWEBENGINE_CHROMIUM_FLAGS", "--renderer-process-limit=1", 0);
  // The web engine's own sandbox cannot run as root.
  if (::geteuid() == 0) ::setenv("QTWEBENGINE_DISABLE_SANDBOX", "1", 0);

  varonel::QtFront* front = nullptr;
  // Created before any other thread: a logout or Ctrl-C runs the normal shutdown, which undoes every change.
  varonel::SignalWatcher watcher([&front](int) {
    if (front) {
      QMetaObject::invokeMethod(
          qApp, [&front] { front->mainLogic().terminateBySignal(); }, Qt::QueuedConnection);
    }
  });
  // Qt reads some options of its own (its "-platform" among them, which would take our "--platform"): it gets
  // only the arguments that are not ours.
  std::vector<std::string> qtArgs = rest;
  std::vector<char*> qtArgv = {argv[0]};
  for (auto& a : qtArgs)
    qtArgv.push_back(a.data());
  qtArgv.push_back(nullptr);
  int qtArgc = static_cast<int>(qtArgv.size()) - 1;
  QApplication app(qtArgc, qtArgv.data());
  QApplication::setApplicationName(varonel::kApplicationName);
  QApplication::setQuitOnLastWindowClosed(false);
  std::string error;
  varonel::QtFront client(options, error);
  if (!error.empty()) {
    std::cerr << "dravik: " << error << "\n";
    return 2;
  }
  if (passwordStdin) {
    std::string password;
    std::getline(std::cin, password);
    client.loginAs(user, password);
  }
  front = &client;
  if (!client.start()) return 0;
  return app.exec();
}
