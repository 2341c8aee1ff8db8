#include "client/ui/QtFront.h"

#include <unistd.h>

#include <cstdio>
#include <iostream>

#include <QApplication>
#include <QClipboard>
#include <QFileDialog>
#include <QGuiApplication>
#include <QSystemTrayIcon>
#include "client/login/LoginWindow.h"
#include "client/ui/BrowserWidget.h"
#include "client/ui/DesktopNotification.h"
#include "client/ui/GameSelectionDialog.h"
#include "client/ui/LoginDialog.h"
#include "client/ui/MainWindowQt.h"
#include "client/ui/PageDialog.h"
#include "client/ui/PasswordDialog.h"
#include "client/ui/PurchaseDialog.h"
#include "client/ui/RegistrationDialog.h"
#include "client/ui/SettingsDialog.h"
#include "client/ui/UpdatePromptDialog.h"
#include "platform/linux/LinuxSystemInfo.h"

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

QtFront::QtFront(const FrontOptions& options, std::string& error) : m_log(DesktopLogPath(options)) {
  m_loop.setTimeScale(options.timeScale);
  m_runtime = makeRuntime(options);
  error = m_runtime->error();
  if (!m_runtime->networkProblem().empty()) {
    std::cerr << "dravik: " << m_runtime->networkProblem() << "\n";
    m_log.write(m_runtime->networkProblem());
  }
  for (const auto& p : m_runtime->registryProblems()) {
    std::cerr << "dravik: " << p << "\n";
    m_log.write(p);
  }
  m_prompts.parent = [this]() -> QWidget* { return m_mainQt.get(); };
}

std::unique_ptr<ClientRuntime> QtFront::makeRuntime(const FrontOptions& options) {
  Backends backends = MakeBackends(options, m_loop, m_log);
  if (auto* sys = dynamic_cast<LinuxSystemInfo*>(backends.system.get())) {
    sys->setBrowserVersion(BrowserWidget::engineVersion());
  }
  Shell* shell = backends.shell.get();
  if (!shell) {
    m_simShell = std::make_unique<PrintingShell>();
    shell = m_simShell.get();
  }
  return std::make_unique<ClientRuntime>(std::move(backends),
                                         FrontParts{m_loop, m_prompts, *this, m_workers, m_random, m_log, *shell,
                                                    [](int code) {
                                                      // The process ends here, at once: every change to the
                                                      // system has been undone by now.
                                                      std::fflush(nullptr);
                                                      ::_exit(code);
                                                    }},
                                         options.hosts);
}

QtFront::~QtFront() = default;

bool QtFront::start() {
  ClientRuntime& r = *m_runtime;
  m_mainQt = std::make_unique<MainWindowQt>(*r.main, r.lines.get(), r.latency.get(), r.vpn.get());
  m_prompts.showBalloon = [this](const std::string& title, const std::string& text) { showBalloon(title, text); };
  if (r.supervision) {
    // The supervision runs the account refresh after it itself.
    r.supervision->showRealNamePage = [this] {
      PageDialog dialog(PlanPage(PageWindow::RealName, m_runtime->ctx, m_runtime->services->hosts), m_mainQt.get());
      dialog.exec();
    };
    m_mainQt->onUserrzlabelClick = [this] { m_runtime->supervision->userrzlabelClick(); };
  }
  r.actions->windows.showPage = [this](PageWindow page) { showPage(page); };
  r.actions->windows.chooseGameFile = [this] {
    // Programs on Linux rarely have an extension: every file first, the Windows kinds second.
    return QFileDialog::getOpenFileName(m_mainQt.get(), QString(), QString(),
                                        "* (*);;*.exe;*.lnk;*.url;*.desktop (*.exe *.lnk *.url *.desktop)")
        .toStdString();
  };
  r.actions->windows.showGameSelection = [this] {
    GameSelection logic(*m_runtime->services, m_runtime->main->view);
    GameSelectionDialog dialog(logic, m_mainQt.get());
    dialog.exec();
    m_mainQt->render();
  };
  r.enablePayment();
  r.actions->windows.showPurchase = [this] {
    ShowPurchaseDialog(*m_runtime->services, *m_runtime->purchase,
                       {[this] {
                          if (m_runtime->supervision) m_runtime->supervision->StartAccountRefresh();
                        },
                        [this](PageWindow p) { showPage(p); }},
                       m_mainQt.get());
    m_mainQt->render();
  };
  r.actions->windows.showSettings = [this] {
    ShowSettingsWindow(*m_runtime, m_mainQt.get());
    m_mainQt->render();
  };
  // Before the start sequence: its settings load registers the hot key.
  InstallDesktopSwitching(r, m_hotKey, [this](const std::string& title, const std::string& text) {
    if (!ShowDesktopNotification(title, text, 10000)) m_log.write("notice: " + title + ": " + text);
  });
  m_mainQt->onSwitchLine = [this] {
    if (m_runtime->switcher) m_runtime->switcher->HotKeySwitchLine();
  };
  m_mainQt->setActions(r.actions.get());
  if (BrowserWidget* page = m_mainQt->gamePage()) {
    page->onLoadFinished = [this, page](const std::string&, bool) {
      // Qt's view reports the finished loads of the top-level document only.
      if (!m_runtime->gamePage.DocumentComplete(true)) return;
      page->readElementValue("vrcheck",
                             [this](std::optional<std::string> value) { m_runtime->gamePage.vrcheckRead(value); });
    };
  }
  if (!r.start()) return false;
  // Without the network helper nothing can connect: the status line says why, once, instead of each failed call.
  if (!r.networkProblem().empty()) r.main->view.statuslabel.text = r.networkProblem();
  m_mainQt->render();
  m_mainQt->show();
  return true;
}

// Through the tray icon; a desktop without a tray shows it as a desktop notification, and one without either has it
// in the log at least.
void QtFront::showBalloon(const std::string& title, const std::string& text) {
  QSystemTrayIcon* tray = m_mainQt ? m_mainQt->tray() : nullptr;
  if (tray && tray->isVisible() && QSystemTrayIcon::isSystemTrayAvailable()) {
    tray->showMessage(QString::fromStdString(title), QString::fromStdString(text), QSystemTrayIcon::Information, 10000);
    return;
  }
  if (ShowDesktopNotification(title, text, 10000)) return;
  m_log.write("notice: " + title + ": " + text);
}

void QtFront::showPage(PageWindow page) {
  ClientRuntime& r = *m_runtime;
  const PagePlan plan = PlanPage(page, r.ctx, r.services->hosts);
  {
    PageDialog dialog(plan, m_mainQt.get());
    dialog.exec();
  }
  if (plan.refreshAccountOnClose && r.supervision) r.supervision->StartAccountRefresh();
}

void QtFront::loginAs(const std::string& user, const std::string& password) {
  m_login = std::pair{user, password};
}

void QtFront::showLogin() {
  if (m_login) {
    LoginWindow logic(*m_runtime->services, *m_runtime->main);
    logic.FormShow();
    logic.view.edt_user.text = m_login->first;
    logic.view.edt_pass.text = m_login->second;
    // Logging in from the command line is accepting the user agreement and the privacy policy.
    logic.view.myagree.checked = true;
    logic.btn_loginClick();
    if (!logic.view.closed) logic.btn_exitClick();
    return;
  }
  LoginWindow logic(*m_runtime->services, *m_runtime->main);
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

void QtFront::showRegistration() {
  Registration logic(*m_runtime->services);
  RegistrationDialog dialog(logic, QApplication::activeWindow());
  dialog.exec();
}

void QtFront::showPasswordChange() {
  PasswordChange logic(*m_runtime->services);
  PasswordDialog dialog(logic, QApplication::activeWindow());
  dialog.exec();
}

}  // namespace varonel
