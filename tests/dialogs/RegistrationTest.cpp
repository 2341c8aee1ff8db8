#include <gtest/gtest.h>

#include <functional>

#include "client/core/Language.h"
#include "client/dialogs/Registration.h"
#include "client/login/LoginWindow.h"
#include "tests/support/ClientHarness.h"

namespace varonel {
namespace {

constexpr const char* kRegistrationPath = "/api/pc/int/user_self_new_saveztnet2112.php";

class RegistrationWindow : public ::testing::Test {
 protected:
  test::ClientHarness h;
  MemoryLog log;
  Services services{h.ctx,     h.loop,   h.registry, h.fakeHttp, h.shell, h.prompts,
                    h.windows, h.system, h.workers,  h.random,   h.hosts, log};
  std::unique_ptr<Registration> window;

  void SetUp() override {
    h.ctx.domains.sysdomainname = "sys.test";
    h.fakeHttp.reply(kRegistrationPath, "ok");
  }
  // A fresh window filled in as a user who gets everything right. Unscripted draws are 0: the captcha is "0000".
  Registration& open() {
    window = std::make_unique<Registration>(services);
    RegistrationView& v = window->view;
    v.UserID.text = "newbie1";
    v.Upassword.text = "secret12";
    v.Upassword2.text = "secret12";
    v.User_Mobile.text = "13800000000";
    v.Email_Address.text = "a@b.c";
    v.yzmstr.text = v.Image1.text;
    v.myagree.checked = true;
    return *window;
  }
  std::vector<test::FakeHttpClient::Call> requests() const { return h.fakeHttp.callsTo(kRegistrationPath); }
};

TEST_F(RegistrationWindow, ChecksInOrderWarnMoveTheFocusAndSendNothing) {
  struct Case {
    std::string name;
    std::function<void(ClientContext&, RegistrationView&)> change;
    std::string message, focus;
  };
  const Case cases[] = {
      {"agreement not marked, captcha wrong too",
       [](ClientContext&, RegistrationView& v) {
         v.myagree.checked = false;
         v.yzmstr.text = "zzzz";
       },
       "请阅读并同意用户协议和隐私政策", ""},
      {"captcha wrong", [](ClientContext&, RegistrationView& v) { v.yzmstr.text = "000"; },
       "验证码不对，请核对后再操作", ""},
      {"connected", [](ClientContext& c, RegistrationView&) { c.accelerating = true; }, "请您断开连接后进行操作", ""},
      {"blank user name", [](ClientContext&, RegistrationView& v) { v.UserID.text = "   "; }, "用户名不能为空",
       "UserID"},
      {"underscore", [](ClientContext&, RegistrationView& v) { v.UserID.text = "bad_name"; },
       "用户名只能为字母和数字或两者的组合", "UserID"},
      {"blank inside", [](ClientContext&, RegistrationView& v) { v.UserID.text = " bad name "; },
       "用户名只能为字母和数字或两者的组合", "UserID"},
      {"Chinese", [](ClientContext&, RegistrationView& v) { v.UserID.text = "用户1"; },
       "用户名只能为字母和数字或两者的组合", "UserID"},
      {"five characters", [](ClientContext&, RegistrationView& v) { v.Upassword.text = v.Upassword2.text = "12345"; },
       "密码至少6位", "Upassword"},
      {"five characters within blanks",
       [](ClientContext&, RegistrationView& v) { v.Upassword.text = v.Upassword2.text = "  12345  "; }, "密码至少6位",
       "Upassword"},
      {"blanks only", [](ClientContext&, RegistrationView& v) { v.Upassword.text = v.Upassword2.text = "        "; },
       "密码至少6位", "Upassword"},
      {"blank confirmation", [](ClientContext&, RegistrationView& v) { v.Upassword2.text = "   "; }, "确认密码不能为空",
       "Upassword2"},
      {"confirmation with a trailing blank", [](ClientContext&, RegistrationView& v) { v.Upassword2.text += " "; },
       "输入的二次密码不一致", "Upassword"},
  };
  for (const auto& c : cases) {
    h.ctx.accelerating = false;
    h.prompts.shown.clear();
    Registration& w = open();
    c.change(h.ctx, w.view);
    const CaptchaPicture before = w.view.Image1;
    w.sButton1Click();
    ASSERT_EQ(h.prompts.shown.size(), 1u) << c.name;
    EXPECT_EQ(h.prompts.shown[0].text, c.message) << c.name;
    EXPECT_EQ(h.prompts.shown[0].icon, MessageIcon::Warning);
    EXPECT_EQ(h.prompts.shown[0].caption, "Varonel加速器专版");
    EXPECT_EQ(w.view.focus, c.focus) << c.name;
    EXPECT_FALSE(w.view.closed);
    // a refused click keeps the picture
    EXPECT_EQ(w.view.Image1.draws, before.draws);
    EXPECT_TRUE(requests().empty()) << c.name;
  }
}

TEST_F(RegistrationWindow, CaptchaTypedInAnyCaseAndAThreeCharacterCaptchaPass) {
  // slots 37 "a", 12 "B", 19 (empty), 8 "7": the captcha "aB7"; the looks of each character are all 0
  for (int v : {36, 11, 18, 7})
    h.random.push(v);
  Registration& w = open();
  EXPECT_EQ(w.view.Image1.text, "aB7");
  w.view.yzmstr.text = "AB7";
  w.sButton1Click();
  EXPECT_EQ(h.prompts.texts(), (std::vector<std::string>{"注册成功"}));
  EXPECT_TRUE(w.view.closed);
  EXPECT_EQ(requests().size(), 1u);
}

TEST_F(RegistrationWindow, RequestCarriesTheTrimmedBoxesAndTheComputerFacts) {
  Registration& w = open();
  w.view.UserID.text = "  newbie1 ";
  w.view.Upassword.text = w.view.Upassword2.text = " secret12\t";
  w.view.User_Mobile.text = " 13800000000 ";
  w.sButton1Click();
  const auto calls = requests();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].host, "sys.test");
  EXPECT_EQ(calls[0].timeoutMs, 2000);
  EXPECT_EQ(calls[0].fields,
            (std::vector<std::string>{"UserID=newbie1", "Upassword=secret12", "Upassword2=secret12",
                                      "User_True=", "User_Mobile=13800000000", "Email_Address=a@b.c",
                                      "User_QQ=", "User_Address=", "usersid=S-1-22-1-1000", "usermac=02-00-5E-00-53-01",
                                      "userpcname=VARONEL-SIM", "userosname=Debian GNU/Linux 12 (bookworm) (64)"}));
  EXPECT_TRUE(log.lines().empty());

  // Facts that cannot be read go empty and are logged; mobile and e-mail may be empty.
  h.system.mac = "";
  h.system.product = "";
  h.system.os64 = false;
  Registration& again = open();
  again.view.User_Mobile.text = again.view.Email_Address.text = "";
  again.sButton1Click();
  ASSERT_EQ(requests().size(), 2u);
  const auto& fields = requests()[1].fields;
  EXPECT_EQ(fields[4], "User_Mobile=");
  EXPECT_EQ(fields[5], "Email_Address=");
  EXPECT_EQ(fields[9], "usermac=");
  EXPECT_EQ(fields[11], "userosname=");
  EXPECT_EQ(log.lines(), (std::vector<std::string>{"registration: usermac: could not be read; sent empty",
                                                   "registration: userosname: could not be read; sent empty"}));
}

TEST_F(RegistrationWindow, Replies) {
  struct Case {
    std::string reply;
    bool transportFails;
    std::string message;
    bool closes;
  };
  const Case cases[] = {
      {"ok", false, "注册成功", true},
      {"1", false, "已经停止注册功能，请联系客服", false},
      {"2", false, "用户名已经存在，请重新输入用户名", false},
      {"OK", false, "注册失败，请再试", false},
      {"ok\r\n", false, "注册失败，请再试", false},
      {"", false, "注册失败，请再试", false},
      {"", true, "注册失败，请再试", false},
  };
  for (const auto& c : cases) {
    h.prompts.shown.clear();
    if (c.transportFails) {
      h.fakeHttp.fail(kRegistrationPath);
    } else {
      h.fakeHttp.reply(kRegistrationPath, c.reply);
    }
    Registration& w = open();
    w.sButton1Click();
    ASSERT_EQ(h.prompts.shown.size(), 1u) << c.reply;
    EXPECT_EQ(h.prompts.shown[0].text, c.message) << c.reply;
    EXPECT_EQ(h.prompts.shown[0].icon, MessageIcon::Warning);
    EXPECT_EQ(h.prompts.shown[0].caption, "Varonel加速器专版");
    EXPECT_EQ(w.view.closed, c.closes) << c.reply;
  }
  EXPECT_EQ(log.lines(), (std::vector<std::string>{"registration: connection refused"}));
}

TEST_F(RegistrationWindow, FromTheLoginWindowBeforeAnyLoginTheSeedHostIsUsedAndKept) {
  h.ctx.domains.sysdomainname.clear();
  h.hosts.seedHost = "seed.test:8000";
  h.rebuild();
  LoginWindow login(*h.services, *h.main);
  login.FormShow();  // the domain check finds no service
  bool closed = false;
  h.windows.registration = [&] {
    Registration w(*h.services);
    w.view.UserID.text = "newbie1";
    w.view.Upassword.text = w.view.Upassword2.text = "secret12";
    w.view.yzmstr.text = w.view.Image1.text;
    w.view.myagree.checked = true;
    w.sButton1Click();
    closed = w.view.closed;
  };
  login.sButton1Click();
  EXPECT_EQ(h.windows.shown, (std::vector<std::string>{"registration"}));
  EXPECT_TRUE(closed);
  ASSERT_EQ(requests().size(), 1u);
  EXPECT_EQ(requests()[0].host, "seed.test:8000");
  EXPECT_EQ(h.ctx.domains.sysdomainname, "seed.test:8000");

  // the login that follows asks the same host
  login.view.edt_user.text = "newbie1";
  login.view.edt_pass.text = "secret12";
  login.view.myagree.checked = true;
  login.btn_loginClick();
  const auto boot = h.fakeHttp.callsTo("/api/pc/int/mainnetcheckztnet2112.php");
  ASSERT_FALSE(boot.empty());
  EXPECT_EQ(boot[0].host, "seed.test:8000");
}

TEST_F(RegistrationWindow, PictureClickAgreementToggleAndCancel) {
  for (int v : {10, 11, 12, 13})
    h.random.push(v);
  Registration& w = open();
  EXPECT_EQ(w.view.Image1.text, "ABCD");
  EXPECT_EQ(w.view.Image1.draws, 1);
  EXPECT_TRUE(w.view.Image1.handCursor);
  w.Image1Click();
  EXPECT_EQ(w.view.Image1.text, "0000");
  EXPECT_EQ(w.view.Image1.draws, 2);

  w.view.myagree.checked = false;
  w.myagreeClick();
  EXPECT_TRUE(w.view.myagree.checked);
  w.myagreeClick();
  EXPECT_FALSE(w.view.myagree.checked);

  w.sButton2Click();
  EXPECT_TRUE(w.view.closed);
  EXPECT_TRUE(requests().empty());
  EXPECT_TRUE(h.prompts.shown.empty());
}

TEST_F(RegistrationWindow, CaptionsAndMessagesFollowTheLanguage) {
  Registration& zh = open();
  EXPECT_EQ(zh.view.caption, "帐户注册");
  EXPECT_FALSE(zh.view.User_True.visible);
  EXPECT_FALSE(zh.view.contactHint.visible);

  h.ctx.uiLanguage = 2;
  h.fakeHttp.reply(kRegistrationPath, "2");
  Registration& en = open();
  const RegistrationView& v = en.view;
  EXPECT_EQ(v.caption, "Register");
  EXPECT_EQ(v.UserIDLabel.text, "UserName:");
  EXPECT_EQ(v.UpasswordLabel.text, "Password:");
  EXPECT_EQ(v.Upassword2Label.text, "Confirm Password:");
  EXPECT_EQ(v.User_MobileLabel.text, "Phone:");
  EXPECT_EQ(v.Email_AddressLabel.text, "E-Mail:");
  EXPECT_EQ(v.yzmstrLabel.text, "验证码:");
  EXPECT_EQ(v.myagree.caption, "阅读并同意");
  EXPECT_EQ(v.userservice.text, "用户协议");
  EXPECT_EQ(v.userservice.color, colors::kYellow);
  EXPECT_EQ(v.sButton1.caption, "Submit");
  EXPECT_EQ(v.sButton2.caption, "Cancel");
  EXPECT_EQ(v.contactHint.text, "need to fill in 1");
  en.view.yzmstr.text = "x";
  en.sButton1Click();  // the captcha message has no English
  en.view.yzmstr.text = en.view.Image1.text;
  en.view.UserID.text = "bad_name";
  en.sButton1Click();
  en.view.UserID.text = "newbie1";
  en.sButton1Click();
  EXPECT_EQ(h.prompts.texts(),
            (std::vector<std::string>{"验证码不对，请核对后再操作",
                                      "User name can only be letters and numbers or a combination of the two",
                                      "User name already exists, please re-enter a new name"}));

  h.ctx.uiLanguage = 3;
  EXPECT_EQ(open().view.caption, ToTraditional("帐户注册"));
  EXPECT_NE(window->view.caption, "帐户注册");
}

}  // namespace
}  // namespace varonel
