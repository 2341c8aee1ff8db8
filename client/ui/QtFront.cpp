#include "client/ui/QtFront.h"

#include <unistd.h>

#include <cstdio>
#include <iostream>

#include <QClipboard>
#include <QGuiApplication>
#include <QSystemTrayIcon>
#include "client/app/ClientApp.h"
#include "client/login/LoginWindow.h"
#include "client/ui/BrowserWidget.h"
#include "client/ui/LoginDialog.h"
#include "client/ui/MainWindowQt.h"
#include "client/ui/UpdatePromptDialog.h"
#include "client/wiring/ClientParts.h"
#include "platform/linux/LinuxSystemInfo.h"
#include "platform/sim/SimSystemInfo.h"

namespace varonel {

namespace {
// On the sim platform nothing is opened: what would be is written to the terminal.
class PrintingShell : public Shell {
 public:
  bool open(const std::string& target) override {
    std::cerr << "dravik: open " << target << "\n";
    return true;
  }
  bool fileExists(const std::string&) const override { return false; }
  bool removeFile(const std::string&) override { return false; }
  std::string programFolder() const override { return "."; }
};
}  // namespace

QtFront::QtFront(const FrontOptions& options, std::string& error) : m_platform(MakePlatformParts(options)) {
  for (const auto& p : m_platform.registryProblems)
    std::cerr << "dravik: " << p << "\n";
  if (auto* sys = dynamic_cast<LinuxSystemInfo*>(m_platform.system.get())) {
    sys->setBrowserVersion(BrowserWidget::engineVersion());
  }
  Shell* shell = m_platform.shell.get();
  if (!shell) {
    m_simShell = std::make_unique<PrintingShell>();
    shell = m_simShell.get();
  }
  m_services =
      std::make_unique<Services>(Services{ctx, m_loop, *m_platform.registry, *m_platform.http, *shell, m_prompts, *this,
                                          *m_platform.system, m_workers, m_random, options.hosts});
  m_main = std::make_unique<MainWindow>(*m_services, [](int code) {
    // The process ends here, at once: every change to the system has been undone by now.
    std::fflush(nullptr);
    ::_exit(code);
  });
  m_parts = std::make_unique<ClientParts>(*m_services, *m_main, options, error);
  m_prompts.parent = [this]() -> QWidget* { return m_mainQt.get(); };
}

QtFront::~QtFront() = default;

bool QtFront::start() {
  m_mainQt = std::make_unique<MainWindowQt>(*m_main, m_parts->lines.get(), m_parts->latency.get(), m_parts->vpn.get());
  m_prompts.showBalloon = [this](const std::string& title, const std::string& text) {
    if (m_mainQt && m_mainQt->tray()) {
      m_mainQt->tray()->showMessage(QString::fromStdString(title), QString::fromStdString(text),
                                    QSystemTrayIcon::Information, 10000);
    }
  };
  if (!StartClient(*m_services, *m_main)) return false;
  m_mainQt->render();
  m_mainQt->show();
  return true;
}

void QtFront::showLogin() {
  LoginWindow logic(*m_services, *m_main);
  LoginDialog dialog(logic);
  dialog.exec();
  if (!logic.view.closed) logic.btn_exitClick();
}

void QtFront::setClipboardText(const std::string& text) {
  QGuiApplication::clipboard()->setText(QString::fromStdString(text));
}

UpdateChoice QtFront::showUpdatePrompt(const std::string& caption, const std::string& text) {
  UpdatePromptDialog dialog(caption, text);
  dialog.exec();
  return dialog.choice();
}

}  // namespace varonel
