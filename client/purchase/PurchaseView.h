#pragma once

#include <string>

#include "client/core/View.h"
#include "client/purchase/QrCode.h"

namespace varonel {

// The 180 x 180 picture of the payment QR code: the modules (quiet zone included) scaled over the whole picture,
// dark black, light white. An empty matrix is a blank picture.
struct QrPicture {
  QrMatrix modules;
  std::string text;  // what the code says
  int width = 180, height = 180;
  bool empty() const { return modules.size == 0; }
};

// The purchase window's controls, named as the designer named them. Its texts are Chinese only.
struct PurchaseView {
  std::string caption = "充值续费";
  bool closed = false;

  Label usernamelabel, menustatuslabel, orderidlabel, paystatuslabel;
  Label orderstatuslabel{"", true, true, colors::kLime, 14};  // large lime bold text
  ComboBox ComboBoxPackages;
  CheckBox myagree{"购买并同意", true};  // a toggle, marked at creation
  Label userservice{"用户协议", true, true, colors::kYellow, 9, true};
  Label renewservice{"续费服务协议", true, true, colors::kYellow, 9, true};
  Button submitbtn{"现在支付"};
  QrPicture ImageQRCode;
};

}  // namespace varonel
