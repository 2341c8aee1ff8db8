// The desktop client. Windows arrive with the login and main-window logic; for now it reports its version and
// the hosts it would use.
#include <QApplication>
#include <QMessageBox>
#include <iostream>

#include "client/core/Constants.h"
#include "client/core/HostConfig.h"
#include "client/ui/QtEventLoop.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QApplication::setApplicationName(varonel::kApplicationName);
  std::vector<std::string> args(argv + 1, argv + argc);
  varonel::HostConfig hosts = varonel::HostConfig::builtIn();
  auto parsed = varonel::ApplyHostOverrides(hosts, args);
  if (!parsed.error.empty()) {
    std::cerr << "dravik: " << parsed.error << "\n";
    return 2;
  }
  for (const auto& a : parsed.rest) {
    if (a == "--version") {
      std::cout << varonel::kApplicationName << " " << varonel::kClientVersion << "\n";
      return 0;
    }
  }
  varonel::QtEventLoop loop;
  QMessageBox::information(nullptr, QString::fromUtf8(varonel::kApplicationTitle),
                           QString::fromStdString(std::string("dravik ") + varonel::kClientVersion + "\nseed host " +
                                                  hosts.seedHost));
  return 0;
}
