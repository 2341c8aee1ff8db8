#pragma once

#include <string>

#include "client/core/Services.h"
#include "client/dialogs/PasswordChangeView.h"

namespace varonel {

// The password window's logic: an account name, its old password and the new one typed twice, checked and posted to
// the password host. A fresh object for every opening.
//
// When the account changed is the one logged in, the running client takes the new password at once: the check codes
// are derived again from it, and the remembered password of the login is replaced when one is remembered. Otherwise
// the route list, the line queries, the status reports and the date check would go on with the old password and
// fail until the next start.
class PasswordChange {
 public:
  explicit PasswordChange(Services& services);

  PasswordChangeView view;

  // "修改": the checks in order, then the request; closes on success.
  void sButton1Click();
  // "取消".
  void sButton2Click();

 private:
  bool refuse(const std::string& text, const char* focus);
  bool checksPass();
  void post();
  void adoptNewPassword(const std::string& user, const std::string& password);

  Services& m_s;
};

}  // namespace varonel
