// The desktop client.
#include <unistd.h>
#include <QApplication>
#include <QFontDatabase>

#include <cstdlib>
#include <iostream>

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
  for (const auto& a : options.rest) {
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
                   "                                 clock N times faster)\n";
      return 0;
    }
  }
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
  std::vector<std::string> qtArgs = options.rest;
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
  front = &client;
  if (!client.start()) return 0;
  return app.exec();
}
