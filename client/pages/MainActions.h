#pragma once

#include <functional>
#include <string>

#include "client/core/MainView.h"
#include "client/core/Services.h"
#include "client/pages/PageWindows.h"

namespace varonel {

// What the main window's menus and account buttons open. The windows themselves belong to the front; the logic
// decides which one and with what.
struct MainActionWindows {
  std::function<void(PageWindow)> showPage;     // a page window, modal; closing some refreshes the account
  std::function<void()> showPurchase;           // the package purchase window
  std::function<void()> showSettings;           // the settings window
  std::function<void()> showGameSelection;      // TForm5
  std::function<std::string()> chooseGameFile;  // an open-file dialog; empty when cancelled
};

class MainActions {
 public:
  MainActions(Services& services, MainView& main, MainActionWindows windows = {});

  // The front fills them in; an empty one does nothing.
  MainActionWindows windows;

  // Account menu and buttons.
  void N11Click();       // "注册用户"
  void N3Click();        // "充值续费": the account site in the user's browser
  void N4Click();        // "修改密码"
  void N8Click();        // "关于"
  void settingsClick();  // N15, N16 and adset
  void userinfobtnClick();
  void reckonlogbtnClick();
  void buybtnClick();
  // leftbtn1-leftbtn4 (index 1 to 4).
  void leftbtnClick(int index);
  // Game.
  void addgameClick();
  void manualchoseClick();
  void rungameClick();

  // The account site's address.
  std::string accountSiteUrl() const;
  // Opens a link of the service in the user's browser: http and https only; anything else gets a message.
  bool openWebLink(const std::string& url);

 private:
  void info(const std::string& text);

  Services& m_s;
  MainView& m_main;
};

// Whether a link from the service may go to the user's browser: an http or https URL with a host.
bool IsWebLink(const std::string& url);

}  // namespace varonel
