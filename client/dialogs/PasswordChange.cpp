#include "client/dialogs/PasswordChange.h"

#include "client/api/CheckCodes.h"
#include "client/api/EndpointTable.h"
#include "client/api/ServiceCalls.h"
#include "client/core/Constants.h"
#include "client/core/Language.h"
#include "client/core/Utf8.h"
#include "client/dialogs/AccountChecks.h"

namespace varonel {

PasswordChange::PasswordChange(Services& services) : m_s(services) {
  const ClientContext& c = m_s.ctx;
  view.caption = Localised(c, "修改密码", "Update Password");
  view.UserIDLabel.text = Localised(c, "用户名:", "UserID:");
  view.UpasswordLabel.text = Localised(c, "旧密码:", "Password:");
  view.Upassword1Label.text = Localised(c, "新密码:", "New Password:");
  view.Upassword2Label.text = Localised(c, "确认密码:", "Confirm Password:");
  view.sButton1.caption = Localised(c, "修改", "Submit");
  view.sButton2.caption = Localised(c, "取消", "Cancel");
}

void PasswordChange::sButton2Click() {
  view.closed = true;
}

bool PasswordChange::refuse(const std::string& text, const char* focus) {
  m_s.prompts.message(text, m_s.ctx.applicationTitle, MessageIcon::Warning);
  view.focus = focus;
  return false;
}

bool PasswordChange::checksPass() {
  const ClientContext& c = m_s.ctx;
  const std::string user = TrimControl(view.UserID.text);
  if (user.empty()) return refuse(UserNameEmptyMessage(c), "UserID");
  if (!IsLettersAndDigits(user)) return refuse(UserNameRuleMessage(c), "UserID");
  if (TrimControl(view.Upassword.text).empty()) {
    return refuse(Localised(c, "旧密码不能为空", "Password cannot be empty"), "Upassword");
  }
  if (!HasSixCharacters(view.Upassword1.text)) {
    return refuse(Localised(c, "新密码至少6位", "Need at least 6"), "Upassword1");
  }
  if (TrimControl(view.Upassword2.text).empty()) return refuse(ConfirmEmptyMessage(c), "Upassword2");
  // Compared as typed: a blank after one of them is a difference although the trimmed values sent would agree.
  if (view.Upassword1.text != view.Upassword2.text) return refuse(PasswordsDifferMessage(c), "Upassword1");
  return true;
}

void PasswordChange::sButton1Click() {
  if (checksPass()) post();
}

void PasswordChange::post() {
  ClientContext& c = m_s.ctx;
  const std::string user = TrimControl(view.UserID.text);
  const std::string fresh = TrimControl(view.Upassword1.text);
  const std::vector<std::string> values = {user, TrimControl(view.Upassword.text), fresh,
                                           TrimControl(view.Upassword2.text)};
  // Unlike a registration, a change is allowed while connected.
  const HttpReply reply = PostEndpoint(m_s.http, c.domains, m_s.hosts, Endpoint::PasswordChange, values);
  m_s.loop.processPending();
  if (!reply.ok) m_s.log.failure("password change", reply.error);
  std::string text;
  if (reply.body == "ok") {
    adoptNewPassword(user, fresh);
    text = Localised(c, "修改成功", "Successfully updated");
  } else if (reply.body == "1") {
    text = Localised(c, "用户名或密码不对，请核对后再试",
                     "The user name or password is incorrect, please check and try again");
  } else {
    text = Localised(c, "修改失败，请稍后再试", "update failed, please try again later");
  }
  m_s.prompts.message(text, c.applicationTitle, MessageIcon::Warning);
  if (reply.body == "ok") view.closed = true;
}

void PasswordChange::adoptNewPassword(const std::string& user, const std::string& password) {
  ClientContext& c = m_s.ctx;
  // Another account's password is none of the running client's business.
  if (!c.loggedIn || user != c.userName) return;
  c.userPassword = password;
  DeriveCheckCodes(c, c.userName, password);

  Registry& reg = m_s.registry;
  if (!reg.readBool(Hive::CurrentUser, kUserKey, "savepassword")) return;
  // The remembered name is the login's own as typed; a remembered password of another name stays.
  const std::string remembered = reg.readString(Hive::CurrentUser, kUserKey, "username").value_or("");
  if (TrimControl(remembered) != user) return;
  if (!reg.writeString(Hive::CurrentUser, kUserKey, "password", password)) {
    m_s.log.failure("password change: remembering the new password", reg.lastError());
  }
}

}  // namespace varonel
