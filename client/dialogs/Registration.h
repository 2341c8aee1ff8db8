#pragma once

#include <string>

#include "client/core/Services.h"
#include "client/dialogs/RegistrationView.h"

namespace varonel {

// The registration window's logic: a new account from a user name, a password typed twice, the optional contact
// boxes, a picture captcha and the agreement, with four facts about the computer, posted to the service.
// A fresh object for every opening; it draws its first captcha when created.
class Registration {
 public:
  explicit Registration(Services& services);

  RegistrationView view;

  // A click on the picture draws a new captcha.
  void Image1Click();
  // A click or a key press on the agreement mark flips it.
  void myagreeClick();
  // "注册": the checks in order, then the request; closes on success.
  void sButton1Click();
  // "取消".
  void sButton2Click();

 private:
  void applyCaptions();
  void drawCaptcha();
  void warn(const std::string& text);
  // Shows the message and moves the focus; always false, so a failed check reads `return refuse(...)`.
  bool refuse(const std::string& text, const char* focus);
  bool checksPass();
  void post();

  Services& m_s;
};

}  // namespace varonel
