#include <gtest/gtest.h>

#include "client/api/CurlHttpClient.h"
#include "client/app/ClientApp.h"
#include "client/lines/window/LinesWindow.h"
#include "client/login/LoginWindow.h"
#include "devservice/DevService.h"
#include "tests/support/ClientHarness.h"

namespace varonel {
namespace {

// The client logs in against the development service over real HTTP on loopback, in virtual time.
class LoginEndToEnd : public ::testing::Test {
 protected:
  DevService service{DemoData::fromFile(VARONEL_DEMO_DATA)};
  CurlHttpClient curl;
  test::ClientHarness h;
  std::unique_ptr<LinesWindow> lines;

  void SetUp() override {
    service.start();
    connectToService(h);
    lines = std::make_unique<LinesWindow>(*h.services, *h.main);
    InstallLinesHooks(*h.main, *lines);
  }
  // A client world talking to the service.
  void connectToService(test::ClientHarness& c) {
    c.http = &curl;
    c.hosts = service.hostConfig();
    c.rebuild();
  }
  // Runs the start with a login of user/password; true when the client got past the login.
  static bool start(test::ClientHarness& c, const std::string& user, const std::string& password) {
    c.windows.login = [&c, user, password] {
      LoginWindow w(*c.services, *c.main);
      w.FormShow();
      w.view.edt_user.text = user;
      w.view.edt_pass.text = password;
      w.view.myagree.checked = true;
      w.btn_loginClick();
      if (!w.view.closed) w.btn_exitClick();
    };
    return StartClient(*c.services, *c.main);
  }
};

TEST_F(LoginEndToEnd, DemoAccountLogsInAndSeesItsLines) {
  ASSERT_TRUE(start(h, "demo", "demo123"));
  EXPECT_TRUE(h.prompts.shown.empty()) << h.prompts.shown.front().text;
  EXPECT_EQ(h.loop.ticks(), 0);  // the domain check had answered when the window looked: no wait at all
  EXPECT_TRUE(h.ctx.loggedIn);
  EXPECT_EQ(h.ctx.domains.sysdomainname, service.hostPort());
  EXPECT_EQ(h.ctx.domains.sysdomainname2, service.backupHostPort());
  EXPECT_EQ(h.main->view.usernamelabel.text, "demo");
  EXPECT_EQ(h.main->view.usertimelabel.text, "到期时间: 2099-12-31");
  h.loop.advance(100);  // the show sequence
  EXPECT_EQ(h.main->view.sb.buttons, (std::vector<std::string>{"华东", "华南", "港澳台"}));
  ASSERT_FALSE(h.main->view.vt1.rows.empty());
  EXPECT_EQ(h.main->view.vt1.rows[0].ip.rfind("127.", 0), 0u);
  EXPECT_EQ(h.main->view.linelabel.text, "当前节点：" + lines->selectedLine());
  // the service accepted every request the client made
  for (const auto& r : service.requests())
    EXPECT_EQ(r.refusal, "") << r.endpoint;
  EXPECT_FALSE(service.requestsTo("/api/pc/int/usercheckztnet2112.php").empty());
  EXPECT_FALSE(service.requestsTo("/api/pc/int/linelistztnet2112.php").empty());
}

TEST_F(LoginEndToEnd, AccountStatesShowTheirMessages) {
  struct Case {
    std::string user, password;
    bool loggedIn;
    std::vector<std::string> messages;
  };
  const Case cases[] = {
      {"demo", "wrong", false, {"用户名或密码错误"}},
      {"overlimit", "overlimit123", true, {"您的帐户可能因异常情况已经超出连接数，请检查以前的连接是否断开或稍后再试"}},
  };
  for (const auto& c : cases) {
    test::ClientHarness fresh;
    connectToService(fresh);
    start(fresh, c.user, c.password);
    EXPECT_EQ(fresh.ctx.loggedIn, c.loggedIn) << c.user;
    EXPECT_EQ(fresh.prompts.texts(), c.messages) << c.user;
  }
}

TEST_F(LoginEndToEnd, ExpiredAndUsedUpAccountsGetTheServiceTexts) {
  for (const char* user : {"expired", "usedup"}) {
    test::ClientHarness fresh;
    connectToService(fresh);
    start(fresh, user, std::string(user) + "123");
    EXPECT_TRUE(fresh.ctx.loggedIn) << user;
    ASSERT_EQ(fresh.prompts.shown.size(), 1u) << user;
    const std::string& expected =
        fresh.ctx.user.realnamevalue != "2" ? fresh.ctx.bootstrap.norealnotime : fresh.ctx.bootstrap.yesrealnotime;
    EXPECT_FALSE(expected.empty());
    EXPECT_EQ(fresh.prompts.shown[0].text, expected) << user;
  }
}

}  // namespace
}  // namespace varonel
