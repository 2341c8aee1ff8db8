#pragma once

#include <QDialog>
#include <QImage>

#include "client/dialogs/Registration.h"
#include "client/ui/ViewBinding.h"

namespace varonel {

// The captcha picture as the logic planned it: 65 x 24 on white, at 96 dpi whatever the screen's.
QImage CaptchaImage(const CaptchaPicture& picture);

// The registration window "帐户注册": renders RegistrationView and hands the user's input to Registration.
class RegistrationDialog : public QDialog {
 public:
  RegistrationDialog(Registration& logic, QWidget* parent = nullptr);
  void render();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  Registration& m_logic;
  int m_drawnCaptcha = 0;
  LabelBinding UserIDLabel, UpasswordLabel, Upassword2Label, User_MobileLabel, Email_AddressLabel, yzmstrLabel,
      User_TrueLabel, User_QQLabel, User_AddressLabel, userservice, userprivacy, contactHint;
  EditBinding UserID, Upassword, Upassword2, User_Mobile, Email_Address, yzmstr, User_True, User_QQ, User_Address;
  QLabel* Image1;
  CheckBinding myagree;
  ButtonBinding sButton1, sButton2;
  Shown<std::string> m_caption;
};

}  // namespace varonel
