#pragma once

#include <string>

#include "client/core/View.h"
#include "client/dialogs/Captcha.h"

namespace varonel {

// The registration window's controls, named as the designer named them, with their designed captions. The labels
// in front of the boxes carry the box's name and "Label".
struct RegistrationView {
  std::string caption = "帐户注册";
  bool closed = false;
  std::string focus;  // the control that has the focus

  Label UserIDLabel{"用户名:"}, UpasswordLabel{"密码:"}, Upassword2Label{"确认密码:"}, User_MobileLabel{"手机:"},
      Email_AddressLabel{"邮箱:"}, yzmstrLabel{"验证码:"};
  Label User_TrueLabel{"姓名:", false}, User_QQLabel{"QQ:", false}, User_AddressLabel{"地址:", false};
  Edit UserID, Upassword, Upassword2, User_Mobile, Email_Address, yzmstr;  // the two passwords are masked
  Edit User_True{"", false}, User_QQ{"", false}, User_Address{"", false};
  CaptchaPicture Image1;
  CheckBox myagree{"阅读并同意"};  // a toggle
  Label userservice{"用户协议", true, true, colors::kYellow}, userprivacy{"隐私政策", true, true, colors::kYellow};
  Button sButton1{"注册"}, sButton2{"取消"};
  Label contactHint{"联系信息至少要填写一项", false};
};

}  // namespace varonel
