#include "client/app/MainWindow.h"

#include "client/api/EndpointTable.h"
#include "client/core/Constants.h"
#include "client/core/Environment.h"
#include "client/core/Language.h"

namespace varonel {

MainWindow::MainWindow(Services& services, std::function<void(int)> endProcess)
    : m_s(services), m_endProcess(std::move(endProcess)) {
  m_mainshow = m_s.loop.createTimer([this] { mainshowTimer(); });
  m_mainshow->setInterval(100);
  m_vercheck = m_s.loop.createTimer([this] {
    if (hooks.vercheckTick) guarded("version reminder", hooks.vercheckTick);
  });
  m_vercheck->setInterval(15000);
  m_webtime = m_s.loop.createTimer([this] {
    if (hooks.webtimeTick) {
      guarded("game page check", hooks.webtimeTick);
    } else {
      m_webtime->setEnabled(false);
    }
  });
  m_webtime->setInterval(10000);
  hooks.startVersionReminder = [this] {
    versionBalloonCount = 0;
    m_vercheck->setEnabled(true);
  };
}

MainWindow::~MainWindow() = default;

void MainWindow::guarded(const char* step, const std::function<void()>& fn) {
  if (!fn) return;
  try {
    fn();
  } catch (const std::exception& e) {
    m_s.log.failure(step, e.what());
  } catch (...) {
    m_s.log.failure(step, "failed");
  }
}

void MainWindow::FormCreate() {
  guarded("IP helper", hooks.loadIpHelper);
  view.caption = m_s.ctx.applicationTitle;
  m_s.windows.showLogin();
  guarded("RAS objects", hooks.createRasObjects);
  if (!m_s.ctx.loggedIn) {
    close();
    return;
  }
  view.trayEnabled = true;
  view.trayHint = view.caption;
  guarded("route tables", hooks.allocateRouteTables);
  for (Panel* p : {&view.sPanel1, &view.sPanel2, &view.sPanel3, &view.sPanel4})
    p->color = colors::kPanel;
  for (Label* l : {&view.numlabel1, &view.numlabel2, &view.numlabel3, &view.numlabel4})
    l->color = colors::kYellow;
  view.txtlabel1.text = "添加游戏";
  view.txtlabel2.text = "选择节点";
  view.txtlabel1.color = view.txtlabel2.color = colors::kWindowText;
}

void MainWindow::FormShow() {
  view.visible = true;
  m_showFlag = "2";
  m_mainshow->setEnabled(true);
  guarded("payment library", hooks.initPayment);
}

void MainWindow::mainshowTimer() {
  ClientContext& ctx = m_s.ctx;
  if (m_showFlag == "2") {
    guarded("area bar", [&] {
      const bool rebuilt = hooks.rebuildAreaBar ? hooks.rebuildAreaBar() : true;
      if (!rebuilt && hooks.selectFirstArea) hooks.selectFirstArea();
    });
    guarded("remembered area", [&] {
      if (hooks.activateRememberedArea) hooks.activateRememberedArea();
      if (hooks.focusSelectedLine) hooks.focusSelectedLine();
    });
    const std::string line = hooks.selectedLineName ? hooks.selectedLineName() : std::string();
    view.linelabel.text = Localised(ctx, "当前节点：", "Line:") + line;
    guarded("line latency", hooks.startSingleLineTest);
    guarded("local DNS", [&] {
      if (hooks.recordLocalDns) hooks.recordLocalDns();
      ctx.dnsState = "1";
    });
    guarded("DNS choice", [&] {
      auto index = m_s.registry.readString(Hive::CurrentUser, kUserKey, "selectdnsindex");
      if (index && !index->empty() && *index != "1") {
        ctx.chosenDnsList = m_s.registry.readString(Hive::CurrentUser, kUserKey, "selectdnsvalue").value_or("");
      } else {
        ctx.chosenDnsList.clear();
      }
    });
    guarded("game path", [&] {
      auto path = m_s.registry.readString(Hive::LocalMachine, kUserKey, "gamefilepath");
      if (path && !path->empty()) view.gamefilepath.text = *path;
    });
    guarded("smart choice box",
            [&] { view.aichose.checked = m_s.registry.readBool(Hive::LocalMachine, kUserKey, "saveaichose"); });
  }
  const BootstrapValues& b = ctx.bootstrap;
  const std::pair<Button*, const std::string*> left[] = {{&view.leftbtn1, &b.leftbtn1txt},
                                                         {&view.leftbtn2, &b.leftbtn2txt},
                                                         {&view.leftbtn3, &b.leftbtn3txt},
                                                         {&view.leftbtn4, &b.leftbtn4txt}};
  for (const auto& [button, text] : left) {
    button->visible = !text->empty();
    if (!text->empty()) button->caption = *text;
  }
  view.web1.navigate(EndpointUrl(Endpoint::MainBanner, ctx.domains, m_s.hosts));
  view.web2.navigate(b.gamewebpre);
  m_webtime->setEnabled(true);
  int major = 0;
  guarded("browser emulation", [&] {
    SetBrowserEmulation(m_s.registry, m_s.system);
    major = MajorVersion(IeVersion(m_s.registry, m_s.system));
  });
  const std::string page = major > 9 ? b.gamewebpage : b.gamewebpage2;
  view.web2.navigate(page + BuildQuery(EndpointOf(Endpoint::GamePage), {ctx.userName, ctx.codes.accountCheckCode}));
  m_showFlag = "1";
  m_mainshow->setEnabled(false);
}

bool MainWindow::FormCloseQuery() {
  if (!m_s.ctx.accelerating) return true;
  const bool yes = m_s.prompts.question(Localised(m_s.ctx, "VPN正在连接,关闭将断开VPN连接,您确定要关闭吗",
                                                  "Network is connected, are you sure you want to close it?"),
                                        m_s.ctx.applicationTitle);
  if (!yes) view.minimized = true;
  return yes;
}

void MainWindow::close() {
  if (m_ended) return;
  if (FormCloseQuery()) FormClose();
}

void MainWindow::N7Click() {
  if (m_s.ctx.accelerating) guarded("stop", hooks.stopAcceleration);
  close();
}

void MainWindow::N11Click() {
  m_s.windows.showRegistration();
}

void MainWindow::N4Click() {
  m_s.windows.showPasswordChange();
}

void MainWindow::terminateBySignal() {
  if (m_ended) return;
  if (m_s.ctx.accelerating) guarded("stop", hooks.stopAcceleration);
  FormClose();
}

void MainWindow::FormKeyPress(int key) {
  if (key == 13) guarded("connect", hooks.connectClick);
}

void MainWindow::FormClose() {
  if (m_ended) return;
  m_ended = true;
  ClientContext& ctx = m_s.ctx;
  Registry& reg = m_s.registry;
  if (ctx.loggedIn) {
    guarded("remembered choices", [&] {
      if (!reg.openKey(Hive::LocalMachine, "\\SOFTWARE\\", true)) return;
      if (!reg.openKey(Hive::LocalMachine, "\\SOFTWARE\\varonelztclient", true)) return;
      const std::string key = "\\SOFTWARE\\varonelztclient";
      const int area = hooks.selectedAreaIndex ? hooks.selectedAreaIndex() : -1;
      const int line = hooks.selectedLineIndex ? hooks.selectedLineIndex() : -1;
      reg.writeString(Hive::LocalMachine, key, "AREACombobox2", std::to_string(area));
      reg.writeString(Hive::LocalMachine, key, "IPCombobox2", std::to_string(line));
      reg.writeString(Hive::LocalMachine, key, "gamefilepath", view.gamefilepath.text);
      reg.writeBool(Hive::LocalMachine, key, "saveaichose", view.aichose.checked);
    });
  }
  guarded("hot key", hooks.unregisterHotKey);
  ctx.batchTestRunning = false;
  guarded("routes", hooks.restoreRoutesAtExit);
  guarded("DNS", hooks.restoreDnsAtDisconnect);
  guarded("payment library", hooks.uninitPayment);
  guarded("dial-up entry", hooks.hangUpAndDeleteEntry);
  view.trayEnabled = false;
  guarded("batch files", [&] {
    for (const char* name : {"delroute.bat", "route.bat"}) {
      const std::string path = m_s.shell.programFolder() + "/" + name;
      if (m_s.shell.fileExists(path)) m_s.shell.removeFile(path);
    }
  });
  m_s.loop.terminate();
  if (m_endProcess) m_endProcess(0);
}

}  // namespace varonel
