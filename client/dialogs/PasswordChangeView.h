#pragma once

#include <string>

#include "client/core/View.h"

namespace varonel {

// The password window's controls, named as the designer named them, with their designed captions. The labels in
// front of the boxes carry the box's name and "Label". The boxes start empty: nothing comes from the login.
struct PasswordChangeView {
  std::string caption = "修改密码";
  bool closed = false;
  std::string focus;  // the control that has the focus

  Label UserIDLabel{"用户名:"}, UpasswordLabel{"旧密码:"}, Upassword1Label{"新密码:"}, Upassword2Label{"确认密码:"};
  Edit UserID, Upassword, Upassword1, Upassword2;  // the three passwords are masked
  Button sButton1{"修改"}, sButton2{"取消"};
};

}  // namespace varonel
