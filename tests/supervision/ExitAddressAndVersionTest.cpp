// The exit address query of a link and the version reminder after login, against the development service.
#include "tests/supervision/SupervisedClient.h"

namespace varonel::test {
namespace {

using ExitAddress = SupervisedClient;

TEST_F(ExitAddress, TheLinkShowsTheAddressTheServiceSeesAndEachAnswerActsAsWhole) {
  ASSERT_TRUE(login("demo", "demo123"));
  connect();
  EXPECT_EQ(vpn().remoteAddressText, "127.0.0.1");
  loop.advance(4000);
  EXPECT_NE(view().datalabel.text.find("127.0.0.1|在线时间:"), std::string::npos) << view().datalabel.text;
  ASSERT_EQ(service.requestsTo(kExitAddressPath).size(), 1u);
  EXPECT_EQ(service.requestsTo(kExitAddressPath)[0].refusal, "");

  struct Case {
    std::string body;  // what the service answers
    std::string text;  // the remote address text afterwards
  };
  const Case cases[] = {
      {R"({"id":"1","ipremote":"203.0.113.7"})", "203.0.113.7"},
      {R"({"id":"0","ipremote":"198.51.100.1"})", "203.0.113.7"},
      {"<html>busy</html>", "203.0.113.7"},
      {"", ""},
  };
  for (const auto& c : cases) {
    http->onPost = [&c](const std::string& url, const TapHttp::Send& send) {
      HttpReply r = send();
      if (PathOf(url) == kExitAddressPath) r.body = c.body;
      return r;
    };
    supervision().StartExitAddressQuery();
    loop.processPending();
    EXPECT_EQ(vpn().remoteAddressText, c.text) << c.body;
  }
}

TEST_F(ExitAddress, AnAnswerForALinkThatEndedIsDropped) {
  ASSERT_TRUE(login("demo", "demo123"));
  connect();
  const std::string uniqueid = ctx().dial.uniqueid;
  // The user stops while the query is out.
  http->onPost = [this](const std::string& url, const TapHttp::Send& send) {
    if (PathOf(url) == kExitAddressPath) loop.post([this] { vpn().btn_disconnClick(); });
    return send();
  };
  supervision().StartExitAddressQuery();
  loop.processPending();
  EXPECT_EQ(vpn().remoteAddressText, "");
  EXPECT_TRUE(logged("exit address query: reply for connection " + uniqueid + ", which is no longer up, ignored"));
}

class VersionReminder : public SupervisedClient {
 protected:
  void newerVersion() {
    service.withState([](ServiceState& s) { s.data.bootstrap["netversion"] = "2.1.13"; });
  }
  std::vector<RecordingPrompts::Shown> balloons() { return shown("balloon"); }
};

TEST_F(VersionReminder, TwoBalloons15And30SecondsAfterLoginThenTheTimerStops) {
  newerVersion();
  runtime->main->versionBalloonCount = 2;  // from an earlier login: the login starts the count again
  ASSERT_TRUE(login("demo", "demo123"));
  ASSERT_TRUE(runtime->main->vercheck().enabled());
  loop.advance(15000 - 150);
  ASSERT_EQ(balloons().size(), 1u);
  EXPECT_EQ(balloons()[0].caption, "更新提示");
  EXPECT_EQ(balloons()[0].text, "当前版本: 2.1.12  最新版本: 2.1.13");
  loop.advance(14999);
  EXPECT_EQ(balloons().size(), 1u);
  loop.advance(1);
  EXPECT_EQ(balloons().size(), 2u);
  loop.advance(15000);
  EXPECT_FALSE(runtime->main->vercheck().enabled());
  loop.advance(60000);
  EXPECT_EQ(balloons().size(), 2u);
}

TEST_F(VersionReminder, WithRemindersOffTheTimerTicksWithoutBalloons) {
  ASSERT_TRUE(login("demo", "demo123"));
  EXPECT_FALSE(runtime->main->vercheck().enabled()) << "the same version: no reminder";
  ctx().bootstrap.remindonoff = "1";
  ctx().bootstrap.netversion = "2.1.13";
  runtime->main->vercheck().setEnabled(true);
  loop.advance(60000);
  EXPECT_TRUE(balloons().empty());
  EXPECT_TRUE(runtime->main->vercheck().enabled());
}

}  // namespace
}  // namespace varonel::test
