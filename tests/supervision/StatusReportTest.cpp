// The status reports of a link against the development service, in virtual time.
#include "client/api/OverLimitToken.h"
#include "client/api/ServiceCalls.h"
#include "tests/supervision/SupervisedClient.h"

namespace varonel::test {
namespace {

constexpr int kReportMs = 218000;
const std::string kOverLimitMessage = "您的帐户已经超出在线电脑连接数，请检查以前的连接是否断开";

class StatusReports : public SupervisedClient {
 protected:
  void SetUp() override {
    SupervisedClient::SetUp();
    ASSERT_TRUE(login("demo", "demo123"));
  }
  std::vector<std::vector<std::string>> fields() { return received(kStatusPath, Endpoint::StatusReport); }
  // Another computer of the same account reports now.
  void anotherComputerReports() {
    serviceMs = loop.ticks();
    CurlHttpClient other;
    const HttpReply r =
        PostEndpoint(other, service.domains(), service.hostConfig(), Endpoint::StatusReport,
                     {"127.0.1.3", "127.0.0.1", "10.8.0.99", "2026010509000012399999999", "demo", "1", "2", "3"});
    ASSERT_TRUE(r.ok) << r.error;
  }
};

TEST_F(StatusReports, EveryReportOfALinkCarriesItsFiguresAndTheOnlineTimeGrowsBy218Seconds) {
  connect();
  const std::int64_t up = loop.ticks();
  loop.advance(kReportMs - 1);
  EXPECT_TRUE(reports().empty()) << "the first report comes 218 s after the link came up";
  loop.advance(kReportMs + 1);

  const auto f = fields();
  ASSERT_EQ(f.size(), 2u);
  const DialValues& dial = ctx().dial;
  const std::string clientAddress = f[0][2];
  EXPECT_EQ(f[0][0], "127.0.1.3");  // the line's address
  EXPECT_EQ(f[0][1], "127.0.0.1");  // the peer address of the bootstrap
  EXPECT_EQ(clientAddress.rfind("10.8.", 0), 0u) << clientAddress;
  EXPECT_EQ(f[0][3], dial.uniqueid);
  EXPECT_EQ(f[0][4], "demo");
  // The sim link sends 2000 and receives 16000 bytes a second.
  EXPECT_GT(std::stoll(f[1][5]), std::stoll(f[0][5]));
  EXPECT_GT(std::stoll(f[1][6]), std::stoll(f[0][6]));
  EXPECT_EQ(std::stoll(f[0][7]), up + kReportMs - dial.dialStartTicks);
  EXPECT_EQ(std::stoll(f[1][7]) - std::stoll(f[0][7]), kReportMs);
  EXPECT_EQ(f[1][3], f[0][3]);
  EXPECT_EQ(f[1][2], clientAddress);
}

TEST_F(StatusReports, TheClockSetBackAnHourDoesNotShortenTheOnlineTime) {
  connect();
  loop.advance(kReportMs);
  loop.setWallClock(loop.now().addMs(-3600 * 1000));
  loop.advance(kReportMs);
  const auto f = fields();
  ASSERT_EQ(f.size(), 2u);
  EXPECT_EQ(std::stoll(f[1][7]) - std::stoll(f[0][7]), kReportMs);
}

TEST_F(StatusReports, ARedialReportsUnderANewIdentifierWithItsOwnOnlineTime) {
  connect();
  loop.advance(kReportMs);
  const std::string first = ctx().dial.uniqueid;
  vpn().btn_disconnClick();
  loop.advance(60000);
  EXPECT_EQ(reports().size(), 1u) << "no report while not connected";
  connect();
  loop.advance(kReportMs);
  const auto f = fields();
  ASSERT_EQ(f.size(), 2u);
  EXPECT_NE(f[1][3], first);
  EXPECT_EQ(f[1][3], ctx().dial.uniqueid);
  EXPECT_EQ(std::stoll(f[1][7]), loop.ticks() - ctx().dial.dialStartTicks);
  EXPECT_TRUE(shown("message").empty());
}

TEST_F(StatusReports, NoReportForALinkDialledWithTheAccountsOwnCredentials) {
  connect("上海电信01");  // mark 1: the account's own user name and password
  ASSERT_TRUE(ctx().dial.ownAccountDial);
  loop.advance(3 * kReportMs);
  EXPECT_TRUE(reports().empty());
  EXPECT_FALSE(vpn().statuscheck().enabled());
  EXPECT_FALSE(vpn().datecheck().enabled());
}

TEST_F(StatusReports, ALinkNotConnectedAtTheTickIsNotReportedAndTheTimerKeepsRunning) {
  connect();
  // The link drops 5 s before the report; the link watch notices 2 s after it.
  loop.advance(kReportMs - 5000);
  ASSERT_TRUE(ras->dropConnection(ctx().dial.rasConnHandle));
  loop.advance(5000);
  EXPECT_TRUE(reports().empty());
  EXPECT_TRUE(vpn().statuscheck().enabled());
}

TEST_F(StatusReports, TheOverLimitTokenStopsTheLinkAndSaysWhy) {
  connect();
  loop.advance(kReportMs - 60000);
  anotherComputerReports();
  loop.advance(60000);

  ASSERT_EQ(reports().size(), 2u);
  EXPECT_EQ(reports()[1].reply, kOverLimitToken);
  EXPECT_EQ(vpn().state(), ConnectionState::Idle);
  EXPECT_FALSE(ctx().accelerating);
  EXPECT_FALSE(vpn().statuscheck().enabled());
  EXPECT_EQ(view().statuslabel.text, "已经断开");
  const auto messages = shown("message");
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].text, kOverLimitMessage);
  EXPECT_EQ(messages[0].caption, "Varonel加速器专版");
  loop.advance(2 * kReportMs);
  EXPECT_EQ(reports().size(), 2u);
}

TEST_F(StatusReports, OnlyTheWholeTokenIsAVerdict) {
  const std::string token = kOverLimitToken;
  std::string upper = token;
  for (char& c : upper)
    c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  const std::string replies[] = {token + "\r\n", token + "\n", token + " ", " " + token, upper, "", "ok"};
  connect();
  for (const auto& body : replies) {
    http->onPost = [&body](const std::string& url, const TapHttp::Send& send) {
      HttpReply r = send();
      if (PathOf(url) == kStatusPath) r.body = body;
      return r;
    };
    loop.advance(kReportMs);
    EXPECT_EQ(vpn().state(), ConnectionState::Up) << "[" << body << "]";
  }
  EXPECT_EQ(reports().size(), std::size(replies));
  EXPECT_TRUE(shown("message").empty());
}

TEST_F(StatusReports, AnUnreachableServiceIsIgnoredSilently) {
  connect();
  service.stop();
  loop.advance(2 * kReportMs);
  EXPECT_EQ(vpn().state(), ConnectionState::Up);
  EXPECT_EQ(prompts.shown.size(), 1u) << "only the connected notice";
  int failures = 0;
  for (const auto& line : log.lines())
    failures += line.rfind("status report: ", 0) == 0;
  EXPECT_EQ(failures, 2);
}

TEST_F(StatusReports, AServiceThatNeverAnswersLeavesTheWindowRespondingAndIsGivenUpAfterFourSeconds) {
  connect();
  HangingRequest hang;
  http->onPost = [&hang](const std::string& url, const TapHttp::Send& send) {
    return PathOf(url) == kStatusPath ? hang.wait() : send();
  };
  workers.threaded = true;
  // The user clicks a second into the report.
  std::int64_t clickedAt = -1;
  loop.advance(kReportMs - 1000);
  const std::int64_t tick = loop.ticks() + 1000;
  after(2000, [&] { clickedAt = loop.ticks(); });
  loop.advance(1000);
  EXPECT_EQ(loop.ticks(), tick + 4000) << "the report is given up after 4 s";
  EXPECT_EQ(clickedAt, tick + 1000) << "the click was handled while the report was out";
  EXPECT_TRUE(logged("status report: no reply within 4000 ms"));
  EXPECT_EQ(vpn().state(), ConnectionState::Up);
  EXPECT_TRUE(shown("message").empty());

  hang.release();
  workers.join();
  workers.threaded = false;
  http->onPost = nullptr;
  loop.advance(kReportMs);
  EXPECT_EQ(reports().size(), 1u) << "the next report goes out as usual";
}

TEST_F(StatusReports, AnOverLimitVerdictArrivingAfterTheUserReconnectedLeavesTheNewLinkAlone) {
  connect();
  const std::string first = ctx().dial.uniqueid;
  loop.advance(kReportMs - 60000);
  anotherComputerReports();
  // While the report is out, the user stops and connects again; the verdict comes back after that.
  http->onPost = [this](const std::string& url, const TapHttp::Send& send) {
    if (PathOf(url) == kStatusPath) {
      loop.post([this] {
        vpn().btn_disconnClick();
        clickConnect("杭州联通01");
      });
    }
    return send();
  };
  loop.advance(60000);
  http->onPost = nullptr;
  ASSERT_EQ(reports().size(), 2u);
  EXPECT_EQ(reports()[1].reply, kOverLimitToken);
  EXPECT_TRUE(logged("status report: over-limit verdict for connection " + first + ", which is no longer up"));
  loop.advance(3000);
  EXPECT_EQ(vpn().state(), ConnectionState::Up);
  EXPECT_NE(ctx().dial.uniqueid, first);
  EXPECT_TRUE(shown("message").empty());
  EXPECT_NE(view().statuslabel.text, "已经断开");
}

}  // namespace
}  // namespace varonel::test
