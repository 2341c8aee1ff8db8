#pragma once

#include <atomic>
#include <functional>
#include <memory>

#include "client/core/MainFrame.h"
#include "client/core/Services.h"
#include "client/login/LoginView.h"

namespace varonel {

// The login window's logic: the domain check when it shows, then on "登  陆" the check codes, the bootstrap, the
// version check, the user check, the account labels of the main window and the line list.
class LoginWindow {
 public:
  LoginWindow(Services& services, MainFrame& main);
  ~LoginWindow();

  LoginView view;

  // Fired after every change of the status line `Label3` (the console front prints them).
  std::function<void(const LoginView&)> onStatusChanged;

  void FormShow();
  void btn_loginClick();
  // Enter (key code 13) in edt_user or edt_pass logs in.
  void editKeyPress(int key);
  // `myagree`: a mouse press or a key press on it, then its click.
  void myagreePress();
  void myagreeClick();
  void btn_exitClick();
  // "注册用户": the registration window.
  void sButton1Click();
  // The window closes (any way): writes the remembered boxes.
  void FormClose();
  // The hidden language list: a new selection, a double click; the hidden diagnostic button.
  void langChange(int index);
  void langDblClick();
  void Button1Click();

  bool domainCheckRunning() const;

 private:
  void applyLanguage();
  void message(const std::string& text, MessageIcon icon = MessageIcon::None);
  void setStatus(const std::string& text, bool visible, unsigned color);
  void closeWindow();
  void loginSucceeded(const std::string& u, const std::string& p);

  Services& m_s;
  MainFrame& m_main;
  std::string m_agreeMark;
  std::shared_ptr<std::atomic<bool>> m_alive;
  std::unique_ptr<OneShotWorker> m_domainCheck;
};

}  // namespace varonel
