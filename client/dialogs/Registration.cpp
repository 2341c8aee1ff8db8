#include "client/dialogs/Registration.h"

#include "client/api/EndpointTable.h"
#include "client/api/ServiceCalls.h"
#include "client/core/Language.h"
#include "client/core/Utf8.h"
#include "client/dialogs/AccountChecks.h"
#include "client/dialogs/ComputerFacts.h"

namespace varonel {

Registration::Registration(Services& services) : m_s(services) {
  applyCaptions();
  drawCaptcha();
}

void Registration::applyCaptions() {
  const ClientContext& c = m_s.ctx;
  view.caption = Localised(c, "帐户注册", "Register");
  view.UserIDLabel.text = Localised(c, "用户名:", "UserName:");
  view.UpasswordLabel.text = Localised(c, "密码:", "Password:");
  view.Upassword2Label.text = Localised(c, "确认密码:", "Confirm Password:");
  view.User_MobileLabel.text = Localised(c, "手机:", "Phone:");
  view.Email_AddressLabel.text = Localised(c, "邮箱:", "E-Mail:");
  view.User_TrueLabel.text = Localised(c, "姓名:", "Full name:");
  view.User_AddressLabel.text = Localised(c, "地址:", "Address:");
  view.sButton1.caption = Localised(c, "注册", "Submit");
  view.sButton2.caption = Localised(c, "取消", "Cancel");
  view.contactHint.text = Localised(c, "联系信息至少要填写一项", "need to fill in 1");
  // "验证码:", "QQ:", the agreement mark and its two links have one text in every language.
}

void Registration::drawCaptcha() {
  view.Image1 = DrawCaptcha(m_s.random, view.Image1.draws + 1);
}

void Registration::Image1Click() {
  drawCaptcha();
}

void Registration::myagreeClick() {
  view.myagree.checked = !view.myagree.checked;
}

void Registration::sButton2Click() {
  view.closed = true;
}

void Registration::warn(const std::string& text) {
  m_s.prompts.message(text, m_s.ctx.applicationTitle, MessageIcon::Warning);
}

bool Registration::refuse(const std::string& text, const char* focus) {
  warn(text);
  if (focus) view.focus = focus;
  return false;
}

bool Registration::checksPass() {
  const ClientContext& c = m_s.ctx;
  if (!view.myagree.checked) return refuse("请阅读并同意用户协议和隐私政策", nullptr);
  // A wrong captcha stays on the picture: the user may look again.
  if (!CaptchaMatches(view.yzmstr.text, view.Image1.text)) return refuse("验证码不对，请核对后再操作", nullptr);
  if (c.accelerating)
    return refuse(Localised(c, "请您断开连接后进行操作", "Please disconnect before you operate"), nullptr);
  const std::string user = TrimControl(view.UserID.text);
  if (user.empty()) return refuse(UserNameEmptyMessage(c), "UserID");
  if (!IsLettersAndDigits(user)) return refuse(UserNameRuleMessage(c), "UserID");
  if (!HasSixCharacters(view.Upassword.text))
    return refuse(Localised(c, "密码至少6位", "Need at least 6"), "Upassword");
  if (TrimControl(view.Upassword2.text).empty()) return refuse(ConfirmEmptyMessage(c), "Upassword2");
  // Compared as typed: a blank after one of them is a difference although the trimmed values sent would agree.
  if (view.Upassword.text != view.Upassword2.text) return refuse(PasswordsDifferMessage(c), "Upassword");
  return true;
}

void Registration::sButton1Click() {
  if (checksPass()) post();
}

void Registration::post() {
  ClientContext& c = m_s.ctx;
  const ComputerFacts facts = ReadComputerFacts(m_s.system, m_s.log);
  // Opened from the login window before any login, the window has no service host yet: the seed host becomes it.
  UseSeedHostIfEmpty(c.domains.sysdomainname, m_s.hosts);
  const std::vector<std::string> values = {view.UserID.text,    view.Upassword.text,    view.Upassword2.text,
                                           view.User_True.text, view.User_Mobile.text,  view.Email_Address.text,
                                           view.User_QQ.text,   view.User_Address.text, facts.usersid,
                                           facts.usermac,       facts.userpcname,       facts.userosname};
  std::vector<std::string> trimmed;
  for (const auto& v : values)
    trimmed.push_back(TrimControl(v));
  const HttpReply reply = PostEndpoint(m_s.http, c.domains, m_s.hosts, Endpoint::Registration, trimmed);
  m_s.loop.processPending();
  if (!reply.ok) m_s.log.failure("registration", reply.error);
  if (reply.body == "ok") {
    warn(Localised(c, "注册成功", "Successfully registered"));
    view.closed = true;
  } else if (reply.body == "1") {
    warn(Localised(c, "已经停止注册功能，请联系客服",
                   "Has stopped registration function, please contact customer service"));
  } else if (reply.body == "2") {
    warn(Localised(c, "用户名已经存在，请重新输入用户名", "User name already exists, please re-enter a new name"));
  } else {
    warn(Localised(c, "注册失败，请再试", "Registration failed, please try again"));
  }
}

}  // namespace varonel
