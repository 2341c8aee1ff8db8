#pragma once

#include <QDialog>

#include "client/login/LoginWindow.h"

class QLabel;
class QLineEdit;
class QCheckBox;
class QPushButton;
class QGroupBox;

namespace varonel {

class BrowserWidget;

// The login window: renders LoginView and hands the user's input to LoginWindow.
class LoginDialog : public QDialog {
 public:
  LoginDialog(LoginWindow& logic, QWidget* parent = nullptr);
  void render();

 protected:
  void showEvent(QShowEvent* e) override;
  void closeEvent(QCloseEvent* e) override;
  void reject() override;

 private:
  void after();

  LoginWindow& m_logic;
  bool m_shownOnce = false;
  BrowserWidget* wb1;
  QGroupBox* sGroupBox1;
  QLabel *sLabel1, *sLabel2, *Label3, *userservice, *userprivacy;
  QLineEdit *edt_user, *edt_pass;
  QCheckBox *chkpass, *myagree;
  QPushButton *sButton1, *btn_login, *btn_exit;
};

}  // namespace varonel
