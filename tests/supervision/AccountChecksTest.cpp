// The account-date check of a link and the account refresh against the development service, in virtual time.
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "client/core/Language.h"
#include "tests/supervision/SupervisedClient.h"

namespace varonel::test {
namespace {

constexpr int kDateCheckMs = 900000;

// A loopback port nobody listens on.
int deadLoopbackPort() {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof a;
  EXPECT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
  EXPECT_EQ(::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len), 0);
  ::close(fd);
  return ntohs(a.sin_port);
}

class AccountChecks : public SupervisedClient {
 protected:
  void SetUp() override {
    SupervisedClient::SetUp();
    ASSERT_TRUE(login("demo", "demo123"));
  }
  void dateCheckAnswers(const std::string& reply) {
    service.withState([&](ServiceState& s) { s.account("demo")->dateCheck = reply; });
  }
  std::vector<RecordingPrompts::Shown> reminders() {
    std::vector<RecordingPrompts::Shown> out;
    for (const auto& b : shown("balloon")) {
      if (b.caption != view().caption) out.push_back(b);  // not the connected notice
    }
    return out;
  }
};

TEST_F(AccountChecks, ExpiredUsedUpAndFaultyAccountsEndTheLinkWithTheirMessage) {
  struct Case {
    std::string reply;
    int language;
    std::string message;  // empty: the link stays up
  };
  const Case cases[] = {
      {"expire", 0, "此帐户已过期，请及时充值后才能使用此功能"},
      {"useup", 0, "此帐户时间已用完，请及时充值后才能使用此功能"},
      {"error", 0, "此帐户存在错误，请联系客服人员"},
      {"expire", 2, "This account has expired, please recharge in time to use"},
      {"useup", 2, "This account's time is used up, please recharge in time to use"},
      {"error", 2, "This account  exist error, please contact customer service"},
      {"useup", 3, ToTraditional("此帐户时间已用完，请及时充值后才能使用此功能")},
      {"Expire", 0, ""},
      {"expire ", 0, ""},
      {"ok", 0, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.reply + " / " + std::to_string(c.language));
    dateCheckAnswers(c.reply);
    ctx().uiLanguage = c.language;
    connect();
    prompts.shown.clear();
    loop.advance(kDateCheckMs);
    if (c.message.empty()) {
      EXPECT_EQ(vpn().state(), ConnectionState::Up);
      EXPECT_TRUE(shown("message").empty());
      vpn().btn_disconnClick();
      continue;
    }
    EXPECT_EQ(vpn().state(), ConnectionState::Idle);
    EXPECT_FALSE(vpn().datecheck().enabled());
    EXPECT_FALSE(vpn().statuscheck().enabled());
    EXPECT_EQ(view().statuslabel.text, Localised(c.language, "已经断开", "Disconnected"));
    const auto messages = shown("message");
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].text, c.message);
  }
  EXPECT_EQ(service.requestsTo(kDatePath).size(), std::size(cases));
}

TEST_F(AccountChecks, AtMostTwoRemindersPerLink) {
  dateCheckAnswers("剩余天数:3");
  connect();
  loop.advance(kDateCheckMs);
  ASSERT_EQ(reminders().size(), 1u);
  EXPECT_EQ(reminders()[0].caption, "过期提醒");
  EXPECT_EQ(reminders()[0].text, "您的帐户剩余天数为3天，请及时充值");
  loop.advance(kDateCheckMs);
  EXPECT_EQ(reminders().size(), 2u);
  loop.advance(kDateCheckMs);
  EXPECT_EQ(reminders().size(), 2u);
  EXPECT_EQ(vpn().state(), ConnectionState::Up);
  EXPECT_EQ(service.requestsTo(kDatePath).size(), 3u);

  // The next link has its own two.
  vpn().btn_disconnClick();
  connect();
  loop.advance(kDateCheckMs);
  EXPECT_EQ(reminders().size(), 3u);
}

TEST_F(AccountChecks, TheReminderReadsThePhraseOfTheLanguageAndAWholeNumberOfThreeOrLess) {
  struct Case {
    std::string reply;
    int language;
    std::string title, text;  // empty: no reminder
  };
  const Case cases[] = {
      {"剩余天数:4", 0, "", ""},
      {"剩余天数::2", 0, "过期提醒", "您的帐户剩余天数为2天，请及时充值"},
      {"您的剩余天数还有:0", 0, "过期提醒", "您的帐户剩余天数为0天，请及时充值"},
      {"剩余天数:x", 0, "", ""},
      {"剩余天数:2.5", 0, "", ""},
      {"剩余天数:", 0, "", ""},
      {"剩余天数3", 0, "", ""},
      {"REMAIND DAY:1", 2, "Expired prompt", "Your Account remaind day:1day,please top up in time"},
      {"剩余天数:1", 2, "", ""},
      {ToTraditional("剩余天数") + ":2", 3, ToTraditional("过期提醒"),
       ToTraditional("您的帐户剩余天数为2天，请及时充值")},
  };
  connect();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.reply + " / " + std::to_string(c.language));
    dateCheckAnswers(c.reply);
    ctx().uiLanguage = c.language;
    vpn().expiryReminderCount = 0;
    prompts.shown.clear();
    loop.advance(kDateCheckMs);
    const auto r = reminders();
    if (c.text.empty()) {
      EXPECT_TRUE(r.empty());
      continue;
    }
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(r[0].caption, c.title);
    EXPECT_EQ(r[0].text, c.text);
  }
  EXPECT_TRUE(logged("account-date check: the remaining days \"x\" are not a whole number"));
  EXPECT_EQ(vpn().state(), ConnectionState::Up);
}

TEST_F(AccountChecks, AFailureOnTheHostMakesTheBackupTheHostOfEveryLaterRequest) {
  const std::string main = service.hostPort();
  const std::string backup = service.backupHostPort();
  ASSERT_EQ(ctx().domains.sysdomainname2, backup);
  for (const bool errorStatus : {false, true}) {
    SCOPED_TRACE(errorStatus ? "error status" : "no answer");
    ctx().domains.sysdomainname = main;
    connect();
    service.clearRequests();
    if (errorStatus) {
      // The host answers the check with a server error.
      http->onPost = [main](const std::string& url, const TapHttp::Send& send) {
        if (url == "http://" + main + kDatePath) return HttpReply{false, 500, "", "HTTP status 500"};
        return send();
      };
    } else {
      ctx().domains.sysdomainname = "127.0.0.1:" + std::to_string(deadLoopbackPort());
    }
    loop.advance(kDateCheckMs);
    EXPECT_EQ(ctx().domains.sysdomainname, backup);
    ASSERT_EQ(service.requestsTo(kDatePath).size(), 1u);
    EXPECT_EQ(service.requestsTo(kDatePath)[0].port, service.backupPort());

    loop.advance(218000);
    ASSERT_FALSE(reports().empty());
    EXPECT_EQ(reports().back().port, service.backupPort());
    supervision().StartAccountRefresh();
    loop.processPending();
    ASSERT_EQ(service.requestsTo(kRefreshPath).size(), 1u);
    EXPECT_EQ(service.requestsTo(kRefreshPath)[0].port, service.backupPort());
    http->onPost = nullptr;
    vpn().btn_disconnClick();
  }
}

TEST_F(AccountChecks, ARefreshStoresTheAccountStateAndShowsItOnlyForId1) {
  const Label timeBefore = view().usertimelabel;
  const Label markBefore = view().userrzlabel;
  EXPECT_EQ(markBefore.text, "[已认证]");
  // A wrong password: the service answers with id "0".
  ctx().userPassword = "wrong";
  supervision().StartAccountRefresh();
  loop.processPending();
  const UserCheckValues& u = ctx().user;
  EXPECT_EQ(u.id, "0");
  EXPECT_EQ(u.realnamevalue, "1");
  EXPECT_EQ(u.remainstr, "");
  EXPECT_EQ(u.statusvalue, "") << "absent: cleared";
  EXPECT_EQ(u.delrequestvalue, "");
  EXPECT_EQ(view().usertimelabel.text, timeBefore.text);
  EXPECT_EQ(view().userrzlabel.text, markBefore.text);
  EXPECT_FALSE(supervision().shutdownRequested());

  // Id "1": the labels follow the account, and the unverified mark leads to the real-name page.
  ctx().userPassword = "demo123";
  service.withState([](ServiceState& s) {
    s.account("demo")->realnamevalue = "1";
    s.account("demo")->remainstr = "到期时间: 2100-01-01";
  });
  supervision().StartAccountRefresh();
  loop.processPending();
  EXPECT_EQ(view().usertimelabel.text, "到期时间: 2100-01-01");
  const Label& mark = view().userrzlabel;
  EXPECT_EQ(mark.text, "[未认证]");
  EXPECT_EQ(mark.color, colors::kRed);
  EXPECT_EQ(mark.fontSize, 9);
  EXPECT_TRUE(mark.handCursor);
  int pages = 0;
  supervision().showRealNamePage = [&pages] { ++pages; };
  service.withState([](ServiceState& s) { s.account("demo")->realnamevalue = "2"; });
  supervision().userrzlabelClick();
  loop.processPending();
  EXPECT_EQ(pages, 1);
  EXPECT_EQ(service.requestsTo(kRefreshPath).size(), 3u) << "the page's close refreshes the account";
  EXPECT_EQ(mark.text, "[已认证]");
  EXPECT_EQ(mark.color, colors::kLime);
  EXPECT_EQ(mark.fontSize, 8);
  EXPECT_FALSE(mark.handCursor);
  supervision().userrzlabelClick();
  EXPECT_EQ(pages, 1);
}

TEST_F(AccountChecks, AShutdownRequestWhileConnectedStopsTheLinkAndEndsTheProgram) {
  connect();
  service.withState([](ServiceState& s) { s.account("demo")->delrequestvalue = "2"; });
  supervision().StartAccountRefresh();
  loop.advance(10);
  EXPECT_EQ(vpn().state(), ConnectionState::Idle);
  EXPECT_TRUE(ras->enumConnections().empty());
  EXPECT_EQ(exitCodes, std::vector<int>{0});
  EXPECT_TRUE(shown("question").empty()) << "the link was down before the window closed";
  EXPECT_TRUE(runtime->main->ended());
}

TEST_F(AccountChecks, AShutdownRequestWhileAConnectWaitsCancelsTheConnectAndEndsTheProgram) {
  // The route list does not come, so the connect waits for it (up to 3 s).
  http->onPost = [](const std::string& url, const TapHttp::Send& send) {
    return PathOf(url) == kRouteListPath ? HttpReply{false, 0, "", "connection refused"} : send();
  };
  service.withState([](ServiceState& s) { s.account("demo")->delrequestvalue = "2"; });
  ConnectionState during = ConnectionState::Idle;
  after(1000, [&] {
    during = vpn().state();
    supervision().StartAccountRefresh();
  });
  clickConnect("杭州联通01");
  loop.advance(30000);
  EXPECT_EQ(during, ConnectionState::Checking);
  EXPECT_EQ(vpn().state(), ConnectionState::Idle);
  EXPECT_TRUE(ras->enumConnections().empty()) << "nothing was dialled";
  EXPECT_EQ(ctx().dial.rasConnHandle, 0u);
  EXPECT_EQ(exitCodes, std::vector<int>{0});
  EXPECT_TRUE(service.requestsTo("/api/pc/int/ipcheckztnet2112.php").empty()) << "no line query";
  // A handler that would connect after the close (a line switch waking up) dials nothing.
  http->onPost = nullptr;
  vpn().btn_connClick();
  loop.advance(5000);
  EXPECT_TRUE(ras->enumConnections().empty());
}

}  // namespace
}  // namespace varonel::test
