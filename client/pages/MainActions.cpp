#include "client/pages/MainActions.h"

#include <cctype>

#include "client/core/Language.h"
#include "client/core/Utf8.h"

namespace varonel {

bool IsWebLink(const std::string& url) {
  std::string lower;
  for (char c : url.substr(0, 8))
    lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  std::size_t rest = 0;
  if (lower.rfind("http://", 0) == 0) {
    rest = 7;
  } else if (lower.rfind("https://", 0) == 0) {
    rest = 8;
  } else {
    return false;
  }
  if (rest >= url.size() || url[rest] == '/') return false;  // no host
  for (char c : url)
    if (static_cast<unsigned char>(c) <= 32 || c == 127) return false;  // blanks and control characters
  return true;
}

MainActions::MainActions(Services& services, MainView& main, MainActionWindows windows)
    : windows(std::move(windows)), m_s(services), m_main(main) {}

void MainActions::info(const std::string& text) {
  m_s.prompts.message(text, m_s.ctx.applicationTitle, MessageIcon::Information);
}

bool MainActions::openWebLink(const std::string& url) {
  if (!IsWebLink(url)) {
    info(Localised(m_s.ctx, "这个链接不是网页地址，没有打开: ", "This link is not a web address and was not opened: ") +
         url);
    return false;
  }
  // A failure of the browser is not the user's to handle.
  m_s.shell.open(url);
  return true;
}

void MainActions::N11Click() {
  m_s.windows.showRegistration();
}

std::string MainActions::accountSiteUrl() const {
  return "http://" + m_s.hosts.accountHost + "/";
}

void MainActions::N3Click() {
  openWebLink(accountSiteUrl());
}

void MainActions::N4Click() {
  m_s.windows.showPasswordChange();
}

void MainActions::N8Click() {
  const ClientContext& ctx = m_s.ctx;
  m_s.prompts.message(Localised(ctx, "Varonel加速器专版", "Varonel Acceler oem"), Localised(ctx, "关于", "About"),
                      MessageIcon::None);
}

void MainActions::settingsClick() {
  if (windows.showSettings) windows.showSettings();
}

void MainActions::userinfobtnClick() {
  if (windows.showPage) windows.showPage(PageWindow::UserInformation);
}

void MainActions::reckonlogbtnClick() {
  if (windows.showPage) windows.showPage(PageWindow::RechargeLog);
}

void MainActions::buybtnClick() {
  if (m_s.ctx.bootstrap.reckontype == "2") {
    if (windows.showPage) windows.showPage(PageWindow::Recharge);
  } else if (windows.showPurchase) {
    windows.showPurchase();
  }
}

void MainActions::leftbtnClick(int index) {
  const BootstrapValues& b = m_s.ctx.bootstrap;
  const std::string* urls[] = {&b.leftbtn1url, &b.leftbtn2url, &b.leftbtn3url, &b.leftbtn4url};
  if (index < 1 || index > 4 || urls[index - 1]->empty()) return;
  openWebLink(*urls[index - 1]);
}

void MainActions::addgameClick() {
  if (windows.showGameSelection) windows.showGameSelection();
}

void MainActions::manualchoseClick() {
  if (!windows.chooseGameFile) return;
  const std::string path = windows.chooseGameFile();
  if (!TrimControl(path).empty()) m_main.gamefilepath.text = path;
}

void MainActions::rungameClick() {
  const std::string& path = m_main.gamefilepath.text;
  if (path.empty()) {
    info("请先选择游戏程序路径");
  } else if (m_s.ctx.accelerating) {
    m_s.shell.open(path);
  } else {
    info(Localised(m_s.ctx, "请先连接线路", "please first connect line"));
  }
}

}  // namespace varonel
