/*
 * Drives the change-password window through its fixture. Each open() builds a fresh window on
 * shared fake services and fills its four boxes, and sButton1Click() checks them in order, posts
 * them trimmed to the password host and shows one warning box. The tests then read the fake HTTP
 * calls, the prompts, the log, the client context and the registry to see what a reply changed.
 * The last test uses the VPN harness to show a changed password reaching the next connect's
 * requests and dial credentials.
 */
#include <gtest/gtest.h>

#include <functional>

#include "client/api/CheckCodes.h"
#include "client/core/Constants.h"
#include "client/dialogs/PasswordChange.h"
#include "tests/support/ClientHarness.h"
#include "tests/vpn/VpnHarness.h"

namespace varonel {
namespace {

// Every request and reply in these tests is matched on this path.
constexpr const char* kPasswordPath = "/api/pc/sysadmin/useradmin/mypass_savevr2180.php";

class PasswordWindow : public ::testing::Test {
 protected:
  test::ClientHarness h;
  MemoryLog log;
  std::unique_ptr<Services> services;
  std::unique_ptr<PasswordChange> window;

  void SetUp() override {
    h.hosts.passwordHost = "pass.test:8000";
    services = std::make_unique<Services>(Services{h.ctx, h.loop, h.registry, h.fakeHttp, h.shell, h.prompts, h.windows,
                                                   h.system, h.workers, h.random, h.hosts, log});
    // The default reply is success, so tests that do not set a reply see the window close.
    h.fakeHttp.reply(kPasswordPath, "ok");
  }
  PasswordChange& open(const std::string& user = "demo", const std::string& old = "demo123",
                       const std::string& fresh = "newpass1", const std::string& again = "newpass1") {
    // Replacing window destroys the previous one, so a reference returned earlier is only used
    // until the next open().
    window = std::make_unique<PasswordChange>(*services);
    window->view.UserID.text = user;
    window->view.Upassword.text = old;
    window->view.Upassword1.text = fresh;
    window->view.Upassword2.text = again;
    return *window;
  }
  std::vector<test::FakeHttpClient::Call> requests() const { return h.fakeHttp.callsTo(kPasswordPath); }
  // Logged in as demo, the password remembered by the login as it was typed.
  void loggedInAndRemembered(bool remembered) {
    h.ctx.loggedIn = true;
    h.ctx.userName = "demo";
    h.ctx.userPassword = "demo123";
    // Codes from the old password, so a test can see whether a change recomputed them.
    DeriveCheckCodes(h.ctx, "demo", "demo123");
    h.registry.createKey(Hive::CurrentUser, kUserKey);
    h.registry.writeBool(Hive::CurrentUser, kUserKey, "savepassword", remembered);
    // The registry values keep a space, as typed at login, so an untouched entry ("demo123 ") can
    // be told apart from one rewritten with a trimmed password.
    h.registry.writeString(Hive::CurrentUser, kUserKey, "username", " demo");
    h.registry.writeString(Hive::CurrentUser, kUserKey, "password", "demo123 ");
  }
  std::string rememberedPassword() const {
    return h.registry.readString(Hive::CurrentUser, kUserKey, "password").value_or("");
  }
};

TEST_F(PasswordWindow, StartsEmptyInTheLanguageOfTheClient) {
  h.ctx.loggedIn = true;
  h.ctx.userName = "demo";
  const PasswordChange zh(*services);
  EXPECT_EQ(zh.view.caption, "修改密码");
  EXPECT_EQ(zh.view.sButton1.caption, "修改");
  for (const Edit* box : {&zh.view.UserID, &zh.view.Upassword, &zh.view.Upassword1, &zh.view.Upassword2})
    EXPECT_EQ(box->text, "");

  // Language 2 gives the English captions; the default context gives the Chinese ones.
  h.ctx.uiLanguage = 2;
  const PasswordChange english(*services);
  const PasswordChangeView& en = english.view;
  EXPECT_EQ(en.caption, "Update Password");
  EXPECT_EQ(en.UserIDLabel.text, "UserID:");
  EXPECT_EQ(en.UpasswordLabel.text, "Password:");
  EXPECT_EQ(en.Upassword1Label.text, "New Password:");
  EXPECT_EQ(en.Upassword2Label.text, "Confirm Password:");
  EXPECT_EQ(en.sButton1.caption, "Submit");
  EXPECT_EQ(en.sButton2.caption, "Cancel");
}

TEST_F(PasswordWindow, ChecksInOrderWarnMoveTheFocusAndSendNothing) {
  struct Case {
    std::string user, old, fresh, again, message, focus;
  };
  // Each row passes the earlier checks and fails exactly one, which fixes the order: user, old
  // password, new length, confirmation, then equality. Blank boxes count as empty, seven spaces
  // fail the length check, and a mismatch puts the focus on the new password box. In the last row
  // the two new boxes differ only by a trailing space, so they are compared as typed.
  const Case cases[] = {
      {"  ", "", "", "", "用户名不能为空", "UserID"},
      {"de_mo", "", "", "", "用户名只能为字母和数字或两者的组合", "UserID"},
      {"de mo", "demo123", "newpass1", "newpass1", "用户名只能为字母和数字或两者的组合", "UserID"},
      {"demo", "   ", "newpass1", "newpass1", "旧密码不能为空", "Upassword"},
      {"demo", "demo123", "12345", "12345", "新密码至少6位", "Upassword1"},
      {"demo", "demo123", "       ", "       ", "新密码至少6位", "Upassword1"},
      {"demo", "demo123", "newpass1", " ", "确认密码不能为空", "Upassword2"},
      {"demo", "demo123", "newpass1", "newpass1 ", "输入的二次密码不一致", "Upassword1"},
  };
  for (const auto& c : cases) {
    h.prompts.shown.clear();
    PasswordChange& w = open(c.user, c.old, c.fresh, c.again);
    w.sButton1Click();
    ASSERT_EQ(h.prompts.shown.size(), 1u) << c.message;
    EXPECT_EQ(h.prompts.shown[0].text, c.message);
    EXPECT_EQ(h.prompts.shown[0].icon, MessageIcon::Warning);
    EXPECT_EQ(h.prompts.shown[0].caption, "Varonel加速器专版");
    EXPECT_EQ(w.view.focus, c.focus) << c.message;
    EXPECT_FALSE(w.view.closed);
    EXPECT_TRUE(requests().empty()) << c.message;
  }
}

TEST_F(PasswordWindow, RequestGoesToThePasswordHostWithTheTrimmedBoxesEvenWhileConnected) {
  // A running acceleration does not hold the request back.
  h.ctx.accelerating = true;
  // Each box is trimmed before it is sent; the two new boxes carry the same trailing space, so
  // they pass the equality check.
  PasswordChange& w = open(" demo ", " demo123", "newpass1 ", "newpass1 ");
  w.sButton1Click();
  const auto calls = requests();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].host, "pass.test:8000");
  EXPECT_EQ(calls[0].timeoutMs, 2000);
  EXPECT_EQ(calls[0].fields, (std::vector<std::string>{"UserID=demo", "Upassword=demo123", "Upassword1=newpass1",
                                                       "Upassword2=newpass1"}));
}

TEST_F(PasswordWindow, Replies) {
  struct Case {
    std::string reply;
    bool transportFails;
    std::string message;
    bool closes;
  };
  // Only the exact body ok succeeds and closes the window; 1 means a wrong user or password.
  // Anything else, including OK, an empty body or a failed transport, gets the general failure
  // message.
  const Case cases[] = {
      {"ok", false, "修改成功", true},
      {"1", false, "用户名或密码不对，请核对后再试", false},
      {"OK", false, "修改失败，请稍后再试", false},
      {"error", false, "修改失败，请稍后再试", false},
      {"", false, "修改失败，请稍后再试", false},
      {"", true, "修改失败，请稍后再试", false},
  };
  for (const auto& c : cases) {
    h.prompts.shown.clear();
    if (c.transportFails) {
      h.fakeHttp.fail(kPasswordPath);
    } else {
      h.fakeHttp.reply(kPasswordPath, c.reply);
    }
    PasswordChange& w = open();
    w.sButton1Click();
    ASSERT_EQ(h.prompts.shown.size(), 1u) << c.reply;
    EXPECT_EQ(h.prompts.shown[0].text, c.message) << c.reply;
    EXPECT_EQ(h.prompts.shown[0].icon, MessageIcon::Warning);
    EXPECT_EQ(w.view.closed, c.closes) << c.reply;
  }
  // Only the transport failure writes a log line; replies the service did send are not logged.
  EXPECT_EQ(log.lines(), (std::vector<std::string>{"password change: connection refused"}));

  h.ctx.uiLanguage = 2;
  h.prompts.shown.clear();
  // x stands for any body that is neither ok nor 1.
  for (const char* reply : {"ok", "1", "x"}) {
    h.fakeHttp.reply(kPasswordPath, reply);
    open().sButton1Click();
  }
  EXPECT_EQ(h.prompts.texts(),
            (std::vector<std::string>{"Successfully updated",
                                      "The user name or password is incorrect, please check and try again",
                                      "update failed, please try again later"}));
}

TEST_F(PasswordWindow, TheLoggedInAccountTakesItsNewPasswordAndRemembersIt) {
  loggedInAndRemembered(true);
  // The new boxes have a leading space, yet the context, the three codes and the remembered
  // password all take the trimmed value.
  open("demo", "demo123", " newpass1", " newpass1").sButton1Click();
  EXPECT_TRUE(window->view.closed);
  EXPECT_EQ(h.ctx.userPassword, "newpass1");
  const CheckCodes fresh = ComputeCheckCodes("demo", "newpass1");
  EXPECT_EQ(h.ctx.codes.accountCheckCode, fresh.accountCheckCode);
  EXPECT_EQ(h.ctx.codes.connectCheckCode, fresh.connectCheckCode);
  EXPECT_EQ(h.ctx.codes.viewCode, fresh.viewCode);
  // Shows that the codes really depend on the password, so the equalities above mean they were
  // recomputed.
  EXPECT_NE(fresh.connectCheckCode, ComputeCheckCodes("demo", "demo123").connectCheckCode);
  EXPECT_EQ(rememberedPassword(), "newpass1");
}

TEST_F(PasswordWindow, WhatTheChangeLeavesAlone) {
  struct Case {
    std::string name;
    bool remembered;
    std::string user, reply;
    std::string password, remembered_password;
  };
  // A password that is not remembered still updates the session but leaves the registry. Changing
  // another account, a refusal or no answer leave everything as it was.
  const Case cases[] = {
      {"password not remembered", false, "demo", "ok", "newpass1", "demo123 "},
      {"another account", true, "other1", "ok", "demo123", "demo123 "},
      {"the service refused", true, "demo", "1", "demo123", "demo123 "},
      {"no answer", true, "demo", "", "demo123", "demo123 "},
  };
  for (const auto& c : cases) {
    // Resets the context, its codes and the registry entries for each row.
    loggedInAndRemembered(c.remembered);
    h.fakeHttp.reply(kPasswordPath, c.reply);
    open(c.user).sButton1Click();
    EXPECT_EQ(h.ctx.userPassword, c.password) << c.name;
    EXPECT_EQ(h.ctx.codes.connectCheckCode, ComputeCheckCodes("demo", c.password).connectCheckCode) << c.name;
    EXPECT_EQ(rememberedPassword(), c.remembered_password) << c.name;
  }
  // not logged in: nothing to change
  h.ctx.loggedIn = false;
  // Cleared so that any write made by the change would show.
  h.ctx.userPassword.clear();
  h.ctx.codes = {};
  open().sButton1Click();
  EXPECT_EQ(h.ctx.userPassword, "");
  EXPECT_EQ(h.ctx.codes.connectCheckCode, "");
}

TEST(PasswordMend, AfterChangingTheLoggedInPasswordAConnectSendsTheNewPasswordAndCodes) {
  test::VpnHarness x;
  x.h.fakeHttp.reply(kPasswordPath, "ok");
  x.h.fakeHttp.reply(test::kLineQueryPath, kLineQueryOwnAccount);
  // The menu item only opens the window by name; the change itself goes through a separate window
  // on the same services.
  x.runtime.main->N4Click();  // the menu item opens the window
  EXPECT_EQ(x.front.windows.shown, (std::vector<std::string>{"passwordChange"}));
  PasswordChange w(*x.runtime.services);
  w.view.UserID.text = "alice";
  w.view.Upassword.text = "pw1";
  w.view.Upassword1.text = w.view.Upassword2.text = "newpass1";
  w.sButton1Click();
  ASSERT_TRUE(w.view.closed);

  x.selectRow(2);  // the line whose credentials the service is asked for
  x.connect();
  const CheckCodes fresh = ComputeCheckCodes("alice", "newpass1");
  const auto routes = x.h.fakeHttp.callsTo(test::kRouteListPath);
  ASSERT_EQ(routes.size(), 1u);
  // Both the route list and the line query carry the new password with codes computed from it, and
  // the dial uses it too, so nothing keeps the old password.
  EXPECT_EQ(routes[0].fields,
            (std::vector<std::string>{"UserID=alice", "Upassword=newpass1", "checkcode=" + fresh.accountCheckCode}));
  const auto query = x.h.fakeHttp.callsTo(test::kLineQueryPath);
  ASSERT_EQ(query.size(), 1u);
  EXPECT_EQ(query[0].fields, (std::vector<std::string>{"serverip=127.0.0.4", "username=alice", "Upassword=newpass1",
                                                       "checkcode=" + fresh.connectCheckCode}));
  RasCredentials dialled;
  ASSERT_EQ(x.ras.getCredentials(x.h.ctx.dial.rasEntryName, dialled), 0u);
  EXPECT_EQ(dialled.szUserName, "alice");
  EXPECT_EQ(dialled.szPassword, "newpass1");
}

}  // namespace
}  // namespace varonel
