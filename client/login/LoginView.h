#pragma once

#include <string>

#include "client/core/View.h"

namespace varonel {

// The login window's controls, named as the designer named them, with their designed captions.
struct LoginView {
  std::string caption;
  bool closed = false;
  std::string focus;  // the control that has the focus

  Browser wb1;
  Label sLabel1{"用户名:"}, sLabel2{"密  码:"}, sLabel3{"语  言:", false};
  Edit edt_user, edt_pass;
  CheckBox chkpass{"记住密码"};
  CheckBox myagree{"阅读并同意"};  // a radio button that behaves as a toggle
  Label userservice{"用户协议", true, true, colors::kYellow}, userprivacy{"隐私政策", true, true, colors::kYellow};
  Button sButton1{"注册用户"};
  Button sButton2{"充值续费", false}, sButton3{"官方网站", false}, sButton4{"客服QQ", false};
  Button btn_login{"登  陆"}, btn_exit{"关  闭"};
  Button Button1{"判断语言", false};
  Label Label3{"", false, true, colors::kRed};
  std::string sGroupBox1 = "登录";
  ComboBox lang{{"简体中文", "English", "繁体中文"}, -1, false};
  CheckBox chkstatus{"断线重拨", false, false};

  void setCaption(const std::string& control, const std::string& text) {
    if (control == "caption") caption = text;
    if (control == "sLabel1") sLabel1.text = text;
    if (control == "sLabel2") sLabel2.text = text;
    if (control == "sLabel3") sLabel3.text = text;
    if (control == "chkpass") chkpass.caption = text;
    if (control == "sButton1") sButton1.caption = text;
    if (control == "sButton2") sButton2.caption = text;
    if (control == "sButton3") sButton3.caption = text;
    if (control == "sButton4") sButton4.caption = text;
    if (control == "btn_login") btn_login.caption = text;
    if (control == "btn_exit") btn_exit.caption = text;
    if (control == "Label3") Label3.text = text;
    if (control == "sGroupBox1") sGroupBox1 = text;
  }
};

}  // namespace varonel
