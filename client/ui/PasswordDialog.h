#pragma once

#include <QDialog>

#include "client/dialogs/PasswordChange.h"
#include "client/ui/ViewBinding.h"

namespace varonel {

// The password window "修改密码": renders PasswordChangeView and hands the user's input to PasswordChange.
class PasswordDialog : public QDialog {
 public:
  PasswordDialog(PasswordChange& logic, QWidget* parent = nullptr);
  void render();

 private:
  PasswordChange& m_logic;
  LabelBinding UserIDLabel, UpasswordLabel, Upassword1Label, Upassword2Label;
  EditBinding UserID, Upassword, Upassword1, Upassword2;
  ButtonBinding sButton1, sButton2;
  Shown<std::string> m_caption;
};

}  // namespace varonel
