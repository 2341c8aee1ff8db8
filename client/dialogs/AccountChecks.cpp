#include "client/dialogs/AccountChecks.h"

#include "client/core/Language.h"
#include "client/core/Utf8.h"

namespace varonel {

bool IsLettersAndDigits(const std::string& text) {
  for (char c : text) {
    const bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
    if (!ok) return false;
  }
  return true;
}

bool HasSixCharacters(const std::string& password) {
  return Utf8Length(TrimControl(password)) >= 6;
}

std::string UserNameEmptyMessage(const ClientContext& ctx) {
  return Localised(ctx, "用户名不能为空", "The user name cannot be empty");
}

std::string UserNameRuleMessage(const ClientContext& ctx) {
  return Localised(ctx, "用户名只能为字母和数字或两者的组合",
                   "User name can only be letters and numbers or a combination of the two");
}

std::string ConfirmEmptyMessage(const ClientContext& ctx) {
  return Localised(ctx, "确认密码不能为空", "Confirm Password can not be empty");
}

std::string PasswordsDifferMessage(const ClientContext& ctx) {
  return Localised(ctx, "输入的二次密码不一致", "The two input password do not match");
}

}  // namespace varonel
