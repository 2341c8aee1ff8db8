#include <gtest/gtest.h>

#include <future>

#include <nlohmann/json.hpp>

#include "client/api/CheckCodes.h"
#include "client/core/Constants.h"
#include "client/login/LoginWindow.h"
#include "tests/support/ClientHarness.h"

namespace varonel {
namespace {

using nlohmann::json;

constexpr const char* kDomainPath = "/api/pc/int/domaincheckztnet2112.php";
constexpr const char* kBootPath = "/api/pc/int/mainnetcheckztnet2112.php";
constexpr const char* kBackupPath = "/api/pc/int/baknetcheckztnet2112.php";
constexpr const char* kUserPath = "/api/pc/int/usercheckztnet2112.php";
constexpr const char* kLinesPath = "/api/pc/int/linelistztnet2112.php";

json bootstrap() {
  return json{{"userpeerip", "203.0.113.7"},
              {"localiprange", "1"},
              {"domainnameip", "127.0.0.9"},
              {"netversion", "2.1.12"},
              {"netversionid", "1"},
              {"reckontype", "1"},
              {"remindonoff", "2"},
              {"webdomainname", "web.test"},
              {"web2domainname", "web2.test"},
              {"sysdomainname", "sys.test"},
              {"sys2domainname", "sys2.test"},
              {"ipdomainname", "ip.test"},
              {"ipqueryonoff", "2"},
              {"wapdomainname", "wap.test"},
              {"sysdomainname2", "sysb.test"},
              {"autoiponoff", "1"},
              {"aiareaindex", 3},
              {"gfareaindex", "2"},
              {"autogameonoff", "1"},
              {"downwebsite", "http://down.test/"},
              {"gamewebpre", "http://game.test/pre.htm"},
              {"gamewebpage", "http://game.test/new.php"},
              {"gamewebpage2", "http://game.test/old.php"},
              {"leftbtn1txt", "官网"},
              {"leftbtn1url", "http://left.test/1"},
              {"norealnotime", "时间已用完，请实名认证"},
              {"yesrealnotime", "时间已用完，请充值"},
              {"advset", "2"}};
}

json userOk() {
  return json{{"id", "1"}, {"expire", "0"}, {"useup", "0"}, {"realnamevalue", "2"}, {"remainstr", "剩余天数:30天"}};
}

// A worker whose answer takes delayMs of virtual time: the work runs when that time has passed on the loop.
class DelayedWorkers : public TaskRunner {
 public:
  DelayedWorkers(ManualEventLoop& loop, int delayMs) : m_loop(loop), m_delayMs(delayMs) {}
  void run(std::function<void()> work) override {
    auto self = std::make_shared<Timer*>(nullptr);
    auto timer = m_loop.createTimer([self, work = std::move(work)] {
      (*self)->setEnabled(false);
      work();
    });
    *self = timer.get();
    timer->setInterval(m_delayMs);
    timer->setEnabled(true);
    m_timers.push_back(std::move(timer));
  }

 private:
  ManualEventLoop& m_loop;
  int m_delayMs;
  std::vector<std::unique_ptr<Timer>> m_timers;
};

class Login : public ::testing::Test {
 protected:
  std::unique_ptr<test::ClientHarness> hp;
  std::unique_ptr<LoginWindow> login;
  std::vector<std::string> statuses;

  test::ClientHarness& h() { return *hp; }
  void SetUp() override { reset(); }
  // A new client world with the default replies of the service.
  void reset() {
    login.reset();
    hp = std::make_unique<test::ClientHarness>();
    h().fakeHttp.reply(kDomainPath, R"({"id":"0","webdomainname":"web.seed","sysdomainname":"sys.test"})");
    h().fakeHttp.reply(kBootPath, bootstrap().dump());
    h().fakeHttp.reply(kUserPath, userOk().dump());
    h().fakeHttp.reply(kLinesPath, "[lines]\n");
  }
  LoginWindow& open() {
    login = std::make_unique<LoginWindow>(*h().services, *h().main);
    login->onStatusChanged = [this](const LoginView& v) { statuses.push_back(v.Label3.visible ? v.Label3.text : "-"); };
    login->FormShow();
    return *login;
  }
  LoginWindow& fill(const std::string& user = "demo", const std::string& pass = "demo123") {
    LoginWindow& w = open();
    w.view.edt_user.text = user;
    w.view.edt_pass.text = pass;
    w.view.myagree.checked = true;
    return w;
  }
  // The same world with other workers and a log the test reads.
  void rewire(TaskRunner& workers, Log& log) {
    h().services =
        std::make_unique<Services>(Services{h().ctx, h().loop, h().registry, h().fakeHttp, h().shell, h().prompts,
                                            h().windows, h().system, workers, h().random, h().hosts, log});
    h().main = std::make_unique<MainWindow>(*h().services, nullptr);
  }
  void saveUserValue(const std::string& name, const std::string& v) {
    h().registry.createKey(Hive::CurrentUser, kUserKey);
    h().registry.writeString(Hive::CurrentUser, kUserKey, name, v);
  }
};

TEST_F(Login, SuccessFillsTheContextTheMainWindowAndTheRegistry) {
  LoginWindow& w = fill("  demo ", "demo123 ");
  w.view.chkpass.checked = true;
  w.btn_loginClick();

  EXPECT_TRUE(h().prompts.shown.empty());
  EXPECT_TRUE(w.view.closed);
  const ClientContext& c = h().ctx;
  EXPECT_TRUE(c.loggedIn);
  EXPECT_EQ(c.userName, "demo");
  EXPECT_EQ(c.userPassword, "demo123");
  EXPECT_EQ(c.codes.accountCheckCode, "862ea");
  EXPECT_EQ(c.domains.sysdomainname, "sys.test");
  EXPECT_EQ(c.domains.sysdomainname2, "sysb.test");
  EXPECT_EQ(c.bootstrap.gfareaindex, 2);
  EXPECT_EQ(c.bootstrap.aiareaindex, 3);
  EXPECT_EQ(c.bootstrap.leftbtn1txt, "官网");
  EXPECT_EQ(c.bootstrap.statusprompt, "");

  const MainView& m = h().main->view;
  EXPECT_EQ(m.versioninfolabel.text, "2.1.12");
  EXPECT_EQ(m.usernamelabel.text, "demo");
  EXPECT_EQ(m.usertimelabel.text, "剩余天数:30天");
  EXPECT_EQ(m.userrzlabel.text, "[已认证]");
  EXPECT_EQ(m.userrzlabel.color, colors::kLime);
  EXPECT_EQ(m.userrzlabel.fontSize, 8);
  EXPECT_FALSE(m.userrzlabel.handCursor);
  EXPECT_EQ(m.statuslabel.text, "未连接");
  EXPECT_EQ(m.localiplabel.text, "本地IP为：203.0.113.7");
  EXPECT_TRUE(m.N16.visible);

  // requests in order, with their exact queries and fields
  ASSERT_EQ(h().fakeHttp.callsTo(kBootPath).size(), 1u);
  EXPECT_EQ(h().fakeHttp.callsTo(kBootPath)[0].url,
            "http://sys.test/api/pc/int/mainnetcheckztnet2112.php?UserID=demo&checkcode=862ea");
  const auto user = h().fakeHttp.callsTo(kUserPath);
  ASSERT_EQ(user.size(), 1u);
  EXPECT_EQ(user[0].host, "sys.test");
  EXPECT_EQ(user[0].fields, (std::vector<std::string>{"UserID=demo", "Upassword=demo123", "checkcode=862ea"}));
  EXPECT_EQ(user[0].timeoutMs, 2000);
  const auto lines = h().fakeHttp.callsTo(kLinesPath);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].url,
            "http://sys2.test/api/pc/int/linelistztnet2112.php?viewstr=3bbed32f&&viewuser=demo&&localiprange=1");
  EXPECT_EQ(h().main->lineListText, "[lines]\n");
  EXPECT_EQ(statuses, (std::vector<std::string>{"请稍候，正在向主节点获取连接信息......"}));

  // saved untrimmed, as typed
  EXPECT_EQ(h().registry.readString(Hive::CurrentUser, kUserKey, "username").value_or(""), "  demo ");
  EXPECT_EQ(h().registry.readString(Hive::CurrentUser, kUserKey, "password").value_or(""), "demo123 ");
  EXPECT_TRUE(h().registry.readBool(Hive::CurrentUser, kUserKey, "savepassword"));
  EXPECT_TRUE(h().registry.readBool(Hive::CurrentUser, kUserKey, "readmyagree"));
  EXPECT_EQ(h().registry.readString(Hive::CurrentUser, kUserKey, "savelang").value_or(""), "0");
  EXPECT_EQ(h().registry.readInteger(Hive::CurrentUser, kUserKey, "saveautodial").value_or(9), 0u);
}

TEST_F(Login, InputChecksWarnAndFocus) {
  struct Case {
    bool agree;
    std::string user, pass, message, focus;
  };
  for (const auto& c :
       {Case{false, "demo", "pw", "请阅读并同意用户协议和隐私政策", ""},
        Case{true, "", "pw", "账号不能为空", "edt_user"}, Case{true, "demo", "", "密码必须输入", "edt_pass"}}) {
    reset();
    LoginWindow& w = fill(c.user, c.pass);
    w.view.myagree.checked = c.agree;
    w.btn_loginClick();
    ASSERT_EQ(h().prompts.shown.size(), 1u) << c.message;
    EXPECT_EQ(h().prompts.shown[0].text, c.message);
    EXPECT_EQ(h().prompts.shown[0].icon, MessageIcon::Warning);
    EXPECT_EQ(h().prompts.shown[0].caption, "Varonel加速器专版");
    EXPECT_EQ(w.view.focus, c.focus);
    EXPECT_TRUE(h().fakeHttp.callsTo(kBootPath).empty());
  }
}

TEST_F(Login, BlankNameOnlyPassesTheEmptinessTestAndSendsAnEmptyName) {
  LoginWindow& w = fill("   ", "pw");
  w.btn_loginClick();
  ASSERT_EQ(h().fakeHttp.callsTo(kBootPath).size(), 1u);
  EXPECT_EQ(h().fakeHttp.callsTo(kBootPath)[0].query,
            "?UserID=&checkcode=" + ComputeCheckCodes("", "pw").accountCheckCode);
}

TEST_F(Login, BothBootstrapsFailingIsReportedAndStops) {
  h().fakeHttp.fail(kBootPath);
  h().fakeHttp.reply(kBackupPath, "");
  LoginWindow& w = fill();
  w.btn_loginClick();
  EXPECT_EQ(h().prompts.texts(), (std::vector<std::string>{"服务器繁忙或此时网络质量差，请重新尝试连接或稍后再试"}));
  EXPECT_FALSE(w.view.Label3.visible);
  EXPECT_FALSE(w.view.closed);
  EXPECT_FALSE(h().ctx.loggedIn);
  EXPECT_TRUE(h().fakeHttp.callsTo(kUserPath).empty());
  ASSERT_EQ(h().fakeHttp.callsTo(kBackupPath).size(), 1u);
  EXPECT_EQ(h().fakeHttp.callsTo(kBackupPath)[0].host, "localhost:7000");
}

TEST_F(Login, BackupBootstrapIsUsedWhenTheFirstIsSilent) {
  h().fakeHttp.fail(kBootPath);
  h().fakeHttp.reply(kBackupPath, bootstrap().dump());
  fill().btn_loginClick();
  EXPECT_TRUE(h().ctx.loggedIn);
  EXPECT_EQ(h().ctx.domains.sys2domainname, "sys2.test");
}

TEST_F(Login, WrongPasswordAndEmptyUserCheck) {
  h().fakeHttp.reply(kUserPath, R"({"id":"0","expire":"0","useup":"0","realnamevalue":"1","remainstr":""})");
  LoginWindow& w = fill();
  w.btn_loginClick();
  EXPECT_EQ(h().prompts.texts(), (std::vector<std::string>{"用户名或密码错误"}));
  EXPECT_EQ(w.view.Label3.text, "用户名或密码错误");
  EXPECT_EQ(w.view.focus, "edt_user");
  EXPECT_FALSE(h().ctx.loggedIn);

  h().prompts.shown.clear();
  h().fakeHttp.reply(kUserPath, "");
  w.btn_loginClick();
  EXPECT_EQ(h().prompts.texts(), (std::vector<std::string>{"服务器繁忙或此时网络质量差，请重新尝试连接或稍后再试"}));
  EXPECT_FALSE(w.view.Label3.visible);
}

TEST_F(Login, UserCheckReplyWithoutItsOwnIdIsAWrongPassword) {
  // The domain check answered "id" "1" into the same field; the user check's verdict must not inherit it.
  struct Case {
    std::string name;
    HttpReply reply;
    std::vector<std::string> logged;
  };
  const Case cases[] = {
      {"error page with status 200",
       HttpReply{true, 200, "<html><head><title>502 Bad Gateway</title></head><body>nginx</body></html>", ""},
       {"login: user check: the reply is not a JSON object"}},
      {"object without id", HttpReply{true, 200, R"({"expire":"0","useup":"0","realnamevalue":"2"})", ""}, {}},
      {"JSON that is not an object",
       HttpReply{true, 200, R"(["1"])", ""},
       {"login: user check: the reply is not a JSON object"}},
  };
  for (const auto& c : cases) {
    reset();
    MemoryLog log;
    rewire(h().workers, log);
    h().fakeHttp.reply(kDomainPath, R"({"id":"1","webdomainname":"web.seed","sysdomainname":"sys.test"})");
    h().fakeHttp.on(kUserPath, [&](const test::FakeHttpClient::Call&) { return c.reply; });
    LoginWindow& w = fill();
    ASSERT_EQ(h().ctx.user.id, "1") << c.name;
    w.btn_loginClick();
    EXPECT_FALSE(h().ctx.loggedIn) << c.name;
    EXPECT_EQ(h().prompts.texts(), (std::vector<std::string>{"用户名或密码错误"})) << c.name;
    EXPECT_EQ(w.view.Label3.text, "用户名或密码错误") << c.name;
    EXPECT_EQ(w.view.focus, "edt_user") << c.name;
    EXPECT_FALSE(w.view.closed) << c.name;
    EXPECT_TRUE(h().fakeHttp.callsTo(kLinesPath).empty()) << c.name;
    EXPECT_EQ(log.lines(), c.logged) << c.name;
  }
}

TEST_F(Login, AccountStateMessages) {
  struct Case {
    json user;
    std::vector<std::string> messages;
    std::string mark;
  };
  auto with = [](json j, const std::string& k, const std::string& v) {
    j[k] = v;
    return j;
  };
  const Case cases[] = {
      {with(with(userOk(), "expire", "1"), "realnamevalue", "1"), {"时间已用完，请实名认证"}, "[未认证]"},
      {with(userOk(), "useup", "1"), {"时间已用完，请充值"}, "[已认证]"},
      {with(userOk(), "exceedsim", "1"),
       {"您的帐户可能因异常情况已经超出连接数，请检查以前的连接是否断开或稍后再试"},
       "[已认证]"},
  };
  for (const auto& c : cases) {
    reset();
    h().fakeHttp.reply(kUserPath, c.user.dump());
    fill().btn_loginClick();
    EXPECT_EQ(h().prompts.texts(), c.messages);
    EXPECT_TRUE(h().ctx.loggedIn);
    EXPECT_EQ(h().main->view.userrzlabel.text, c.mark);
  }
  // a missing text shows nothing
  reset();
  json b = bootstrap();
  b.erase("norealnotime");
  h().fakeHttp.reply(kBootPath, b.dump());
  h().fakeHttp.reply(kUserPath, with(with(userOk(), "expire", "1"), "realnamevalue", "1").dump());
  fill().btn_loginClick();
  EXPECT_TRUE(h().prompts.shown.empty());
  EXPECT_EQ(h().main->view.userrzlabel.color, colors::kRed);
  EXPECT_TRUE(h().main->view.userrzlabel.handCursor);
}

TEST_F(Login, UserCheckFailingOnTheMainHostMovesToTheBackupHost) {
  h().fakeHttp.fail("sys.test" + std::string(kUserPath));
  h().fakeHttp.reply("sysb.test" + std::string(kUserPath), userOk().dump());
  fill().btn_loginClick();
  EXPECT_TRUE(h().ctx.loggedIn);
  EXPECT_EQ(h().ctx.domains.sysdomainname, "sysb.test");
  const auto calls = h().fakeHttp.callsTo(kUserPath);
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0].host, "sys.test");
  EXPECT_EQ(calls[1].host, "sysb.test");
}

TEST_F(Login, BootstrapWithoutNetversionKeepsTheLaterRequiredMembersAndGoesOn) {
  json b = bootstrap();
  b.erase("netversion");
  h().fakeHttp.reply(kBootPath, b.dump());
  LoginWindow& w = fill();
  // the domain check of the window's show stored its host
  EXPECT_EQ(h().ctx.domains.sysdomainname, "sys.test");
  h().ctx.domains.sysdomainname = "from-domain-check.test";
  w.btn_loginClick();
  const ClientContext& c = h().ctx;
  EXPECT_EQ(c.bootstrap.userpeerip, "203.0.113.7");
  EXPECT_EQ(c.bootstrap.domainnameip, "127.0.0.9");
  EXPECT_EQ(c.bootstrap.netversion, "");
  EXPECT_EQ(c.bootstrap.remindonoff, "");
  EXPECT_EQ(c.domains.sys2domainname, "");
  EXPECT_EQ(c.bootstrap.gfareaindex, 0);
  EXPECT_EQ(c.bootstrap.leftbtn1txt, "");  // optional members are not read either
  EXPECT_EQ(c.domains.sysdomainname, "from-domain-check.test");
  ASSERT_EQ(h().fakeHttp.callsTo(kUserPath).size(), 1u);
  EXPECT_EQ(h().fakeHttp.callsTo(kUserPath)[0].host, "from-domain-check.test");
  EXPECT_TRUE(c.loggedIn);
  EXPECT_EQ(h().main->view.versioninfolabel.text, "2.1.12");  // reminders off
}

TEST_F(Login, MandatoryUpdateEndsTheClientAndStartsTheUpdaterWhenPresent) {
  struct Case {
    bool present, writable;
    std::vector<std::string> opened;
    std::size_t messages;
  };
  const Case cases[] = {
      {true, true, {"/opt/varonel/update"}, 0},
      {false, true, {}, 0},
      // A system package: the download page instead of an updater that could replace nothing.
      {true, false, {"http://download.example/"}, 1},
  };
  for (const Case& c : cases) {
    reset();
    json b = bootstrap();
    b["netversion"] = "2.1.13";
    b["netversionid"] = "3";
    b["downwebsite"] = "http://download.example/";
    h().fakeHttp.reply(kBootPath, b.dump());
    h().shell.folder = "/opt/varonel";
    if (c.present) h().shell.files.insert("/opt/varonel/update");
    if (!c.writable) h().shell.readOnlyFolders.insert("/opt/varonel");
    fill().btn_loginClick();
    EXPECT_TRUE(h().loop.terminating());
    EXPECT_FALSE(h().ctx.loggedIn);
    EXPECT_EQ(h().shell.opened, c.opened);
    EXPECT_EQ(h().prompts.shown.size(), c.messages);
    if (c.messages) {
      EXPECT_EQ(h().prompts.shown.back().text, "必须更新到新版本: 下载页面已在浏览器中打开，请从那里安装新版本。");
    }
    EXPECT_TRUE(h().fakeHttp.callsTo(kUserPath).empty());
  }
}

TEST_F(Login, UpdatePromptLaterGoesOnAndDownloadNowEnds) {
  json b = bootstrap();
  b["netversion"] = "2.1.13";
  h().fakeHttp.reply(kBootPath, b.dump());
  LoginWindow& w = fill();
  w.btn_loginClick();
  EXPECT_EQ(h().windows.shown.back(), "update:软件更新:当前版本: 2.1.12  最新版本: 2.1.13");
  EXPECT_TRUE(h().main->vercheck().enabled());
  EXPECT_TRUE(h().ctx.loggedIn);
  EXPECT_EQ(h().main->view.versioninfolabel.text, "当前版本: 2.1.12\n最新版本: 2.1.13");

  test::ClientHarness second;
  second.fakeHttp = h().fakeHttp;
  second.fakeHttp.calls.clear();
  second.windows.updateAnswers.push_back(UpdateChoice::DownloadNow);
  LoginWindow w2(*second.services, *second.main);
  w2.FormShow();
  w2.view.edt_user.text = "demo";
  w2.view.edt_pass.text = "demo123";
  w2.view.myagree.checked = true;
  w2.btn_loginClick();
  EXPECT_EQ(w2.view.Label3.text, "当前版本: 2.1.12  最新版本: 2.1.13");
  EXPECT_EQ(second.shell.opened, (std::vector<std::string>{"http://down.test/"}));
  EXPECT_EQ(second.ctx.updateChosen, "2");
  EXPECT_TRUE(w2.view.closed);
  EXPECT_FALSE(second.ctx.loggedIn);
  EXPECT_TRUE(second.fakeHttp.callsTo(kUserPath).empty());
}

TEST_F(Login, RememberPasswordOffKeepsTheSavedValues) {
  saveUserValue("username", "old");
  saveUserValue("password", "oldpw");
  h().registry.writeBool(Hive::CurrentUser, kUserKey, "savepassword", false);
  LoginWindow& w = fill("demo", "demo123");
  EXPECT_EQ(w.view.edt_user.text, "demo");  // not prefilled: saving was off
  w.view.chkpass.checked = false;
  w.btn_loginClick();
  EXPECT_EQ(h().registry.readString(Hive::CurrentUser, kUserKey, "username").value_or(""), "old");
  EXPECT_EQ(h().registry.readString(Hive::CurrentUser, kUserKey, "password").value_or(""), "oldpw");
  EXPECT_FALSE(h().registry.readBool(Hive::CurrentUser, kUserKey, "savepassword"));
}

TEST_F(Login, CreationPrefillsFromTheRegistry) {
  saveUserValue("username", " saved ");
  saveUserValue("password", "pw");
  h().registry.writeBool(Hive::CurrentUser, kUserKey, "savepassword", true);
  h().registry.writeInteger(Hive::CurrentUser, kUserKey, "readmyagree", 7);
  LoginWindow w(*h().services, *h().main);
  EXPECT_EQ(w.view.edt_user.text, " saved ");
  EXPECT_EQ(w.view.edt_pass.text, "pw");
  EXPECT_TRUE(w.view.chkpass.checked);
  EXPECT_TRUE(w.view.myagree.checked);
  EXPECT_EQ(w.view.caption, "Varonel加速器专版");
  EXPECT_EQ(w.view.wb1.url.rfind("about:<head><title>vr</title>", 0), 0u);
}

TEST_F(Login, SavedLanguage) {
  struct Case {
    std::string saved;
    int uiLanguage;
    std::string title, loginButton, mainArea, emptyUserMessage;
  };
  for (const auto& c : {Case{"", 0, "Varonel加速器专版", "登  陆", "地区：", "账号不能为空"},
                        Case{"0", 1, "Varonel加速器专版", "登  录", "地区:", "账号不能为空"},
                        Case{"1", 2, "Varonel Acceler oem", "Login", "Area:", "The user name cannot be empty"},
                        Case{"2", 3, "Varonel加速器專版", "登  錄", "地區:", "賬號不能爲空"},
                        Case{"7", 0, "Varonel加速器专版", "登  陆", "地区：", "账号不能为空"}}) {
    test::ClientHarness fresh;
    if (!c.saved.empty()) {
      fresh.registry.createKey(Hive::CurrentUser, kUserKey);
      fresh.registry.writeString(Hive::CurrentUser, kUserKey, "savelang", c.saved);
    }
    LoginWindow w(*fresh.services, *fresh.main);
    EXPECT_EQ(fresh.ctx.uiLanguage, c.uiLanguage) << c.saved;
    EXPECT_EQ(fresh.ctx.applicationTitle, c.title) << c.saved;
    EXPECT_EQ(w.view.caption, c.title) << c.saved;
    EXPECT_EQ(w.view.btn_login.caption, c.loginButton) << c.saved;
    EXPECT_EQ(fresh.main->view.captions["sLabel2"], c.mainArea) << c.saved;
    w.view.myagree.checked = true;
    w.view.edt_pass.text = "x";
    w.btn_loginClick();
    ASSERT_EQ(fresh.prompts.shown.size(), 1u);
    EXPECT_EQ(fresh.prompts.shown[0].text, c.emptyUserMessage) << c.saved;
    EXPECT_EQ(fresh.prompts.shown[0].caption, c.title) << c.saved;
  }
}

TEST_F(Login, DomainCheckFillsTheHostsAndTheBannerUsesThem) {
  h().fakeHttp.reply(kDomainPath, R"({"id":"5","webdomainname":"web.dc","sysdomainname":"sys.dc"})");
  open();
  EXPECT_EQ(h().ctx.user.id, "5");
  EXPECT_EQ(h().ctx.domains.sysdomainname, "sys.dc");
  EXPECT_EQ(login->view.wb1.url, "http://web.dc/api/pc/ztnetclient2112/top.htm");
  const auto calls = h().fakeHttp.callsTo(kDomainPath);
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].fields, (std::vector<std::string>{"checkcode=415297"}));
  EXPECT_EQ(calls[0].host, "localhost:8000");
}

TEST_F(Login, NoDomainCheckAnswerFallsBackToTheSeedHostAfterTheWaits) {
  h().fakeHttp.fail(kDomainPath);
  open();
  EXPECT_EQ(h().loop.ticks(), 1500);  // five waits of 300 ms
  EXPECT_EQ(h().ctx.domains.webdomainname, "localhost:8000");
  EXPECT_EQ(login->view.wb1.url, "http://localhost:8000/api/pc/ztnetclient2112/top.htm");
  // the login then also falls back for sysdomainname
  login->view.edt_user.text = "demo";
  login->view.edt_pass.text = "demo123";
  login->view.myagree.checked = true;
  h().fakeHttp.fail(kBootPath);
  h().fakeHttp.fail(kBackupPath);
  login->btn_loginClick();
  EXPECT_EQ(h().fakeHttp.callsTo(kBootPath).at(0).host, "localhost:8000");
}

TEST_F(Login, TheWaitForTheWebHostEndsAsSoonAsTheDomainCheckAnswers) {
  struct Case {
    int answerAfterMs;
    std::string reply;
    std::int64_t shownAt;  // virtual time when the window is past its wait
    std::string banner;
  };
  const std::string full = R"({"id":"0","webdomainname":"web.dc","sysdomainname":"sys.dc"})";
  const Case cases[] = {
      {40, full, 40, "http://web.dc/api/pc/ztnetclient2112/top.htm"},
      {1499, full, 1499, "http://web.dc/api/pc/ztnetclient2112/top.htm"},
      // an answer without the web host does not end the wait; the seed host is used after the five steps
      {40, R"({"id":"0","webdomainname":"","sysdomainname":"sys.dc"})", 1500,
       "http://localhost:8000/api/pc/ztnetclient2112/top.htm"},
      // too late: the five steps are over first
      {1600, full, 1500, "http://localhost:8000/api/pc/ztnetclient2112/top.htm"},
  };
  for (const auto& c : cases) {
    reset();
    DelayedWorkers slow(h().loop, c.answerAfterMs);
    rewire(slow, DefaultLog());
    h().fakeHttp.reply(kDomainPath, c.reply);
    open();
    EXPECT_EQ(h().loop.ticks(), c.shownAt) << c.answerAfterMs;
    EXPECT_EQ(login->view.wb1.url, c.banner) << c.answerAfterMs;
    // the login itself starts at once
    login->view.edt_user.text = "demo";
    login->view.edt_pass.text = "demo123";
    login->view.myagree.checked = true;
    login->btn_loginClick();
    EXPECT_TRUE(h().ctx.loggedIn) << c.answerAfterMs;
    EXPECT_EQ(h().loop.ticks(), c.shownAt) << c.answerAfterMs;
  }
}

TEST_F(Login, DomainCheckOnAWorkerThreadHandsItsValuesToTheUiThread) {
  ThreadTaskRunner threads;
  h().services =
      std::make_unique<Services>(Services{h().ctx, h().loop, h().registry, h().fakeHttp, h().shell, h().prompts,
                                          h().windows, h().system, threads, h().random, h().hosts});
  h().main = std::make_unique<MainWindow>(*h().services, nullptr);
  // The answer is held until the window has shown: the wait for it in virtual time ends without it.
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  h().fakeHttp.on(kDomainPath, [released](const test::FakeHttpClient::Call&) {
    released.wait();
    return HttpReply{true, 200, R"({"id":"0","webdomainname":"web.seed","sysdomainname":"sys.test"})", ""};
  });
  open();
  // the window used the seed host, and the late answer replaces it on the UI thread
  EXPECT_EQ(login->view.wb1.url, "http://localhost:8000/api/pc/ztnetclient2112/top.htm");
  EXPECT_EQ(h().ctx.domains.webdomainname, "localhost:8000");
  release.set_value();
  ASSERT_TRUE(h().loop.runUntil([&] { return h().ctx.domains.webdomainname == "web.seed"; }));
  EXPECT_EQ(h().ctx.domains.sysdomainname, "sys.test");
}

TEST_F(Login, AgreementTogglesAndTheCloseWritesTheBoxes) {
  LoginWindow& w = open();
  EXPECT_FALSE(w.view.myagree.checked);
  for (bool expected : {true, false, true}) {
    w.myagreePress();
    w.myagreeClick();
    EXPECT_EQ(w.view.myagree.checked, expected);
  }
  w.view.chkpass.checked = true;
  w.btn_exitClick();
  EXPECT_TRUE(w.view.closed);
  EXPECT_TRUE(h().registry.readBool(Hive::CurrentUser, kUserKey, "savepassword"));
  EXPECT_TRUE(h().registry.readBool(Hive::CurrentUser, kUserKey, "readmyagree"));
  EXPECT_FALSE(h().registry.valueExists(Hive::CurrentUser, kUserKey, "username"));
}

TEST_F(Login, EnterInAFieldLogsIn) {
  LoginWindow& w = fill();
  w.editKeyPress(65);
  EXPECT_FALSE(h().ctx.loggedIn);
  w.editKeyPress(13);
  EXPECT_TRUE(h().ctx.loggedIn);
}

}  // namespace
}  // namespace varonel
