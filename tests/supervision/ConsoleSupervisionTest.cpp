// The console program against the development service with its timers a hundred times faster: what a script sees
// of the reports, the account checks and the verdicts. These run in real time, a few seconds each.
#include <gtest/gtest.h>

#include "client/api/CurlHttpClient.h"
#include "client/api/OverLimitToken.h"
#include "client/api/ServiceCalls.h"
#include "devservice/RequestReader.h"
#include "tests/cli/CliFixture.h"
#include "tests/cli/CliProcess.h"

namespace varonel {
namespace {

using test::HasLine;
using test::LinesOf;

class ConsoleSupervision : public test::CliFixture {
 protected:
  std::vector<std::string> connect(const std::string& user, const std::string& seconds, int scale) const {
    std::vector<std::string> argv = {VARONEL_CLI, "--time-scale", std::to_string(scale)};
    for (const auto& a : simOptions())
      argv.push_back(a);
    for (const char* a : {"connect", "--user", user.c_str(), "--password-stdin", "--area", "华东", "--line",
                          "杭州联通01", "--mode", "1", "--for", seconds.c_str()})
      argv.push_back(a);
    return argv;
  }
  // The online times of the status reports the service received, in order.
  std::vector<long long> onlineTimes() {
    std::vector<long long> out;
    for (const auto& r : service.requestsTo("/api/pc/int/statusheckztnet2112.php")) {
      EXPECT_EQ(r.refusal, "");
      out.push_back(std::stoll(ReadFormFields(EndpointOf(Endpoint::StatusReport).fields, r).values.at(7)));
    }
    return out;
  }
};

TEST_F(ConsoleSupervision, ReportsAndTheReminderOfAThousandSecondsInAFewSeconds) {
  test::CliProcess p(connect("reminder", "1000", 200));
  p.write("reminder123\n");
  p.closeInput();
  EXPECT_EQ(p.wait(30000), 0) << p.err();
  // 218, 436, 654 and 872 s after the link came up; the online time grows in the client's time, not in real time.
  const auto online = onlineTimes();
  ASSERT_EQ(online.size(), 4u) << p.out();
  for (std::size_t i = 1; i < online.size(); ++i) {
    EXPECT_GE(online[i] - online[i - 1], 218000);
    EXPECT_LT(online[i] - online[i - 1], 218000 + 20000);
  }
  EXPECT_EQ(LinesOf(p.out(), {"verdict", "balloon"}),
            (std::vector<std::string>{"balloon\tVaronel加速器专版\t用户名:reminder\\n", "verdict\treminder\t3",
                                      "balloon\t过期提醒\t您的帐户剩余天数为3天，请及时充值"}));
}

TEST_F(ConsoleSupervision, TheOverLimitVerdictIsPrintedWithItsMessage) {
  test::CliProcess p(connect("demo", "600", 100));
  p.write("demo123\n");
  p.closeInput();
  ASSERT_TRUE(p.waitForLine("connection\tup")) << p.out() << p.err();
  // Another computer of the account reports just before the client's first report (2.18 s from now).
  CurlHttpClient other;
  const HttpReply r =
      PostEndpoint(other, service.domains(), service.hostConfig(), Endpoint::StatusReport,
                   {"127.0.1.3", "127.0.0.1", "10.8.0.99", "2026010509000012399999999", "demo", "1", "2", "3"});
  ASSERT_TRUE(r.ok) << r.error;
  ASSERT_TRUE(p.waitForLine("verdict\tover-limit")) << p.out() << p.err();
  p.wait(30000);
  // The verdict, then the message; the status line ends on the verdict's text.
  EXPECT_EQ(LinesOf(p.out(), {"verdict", "message"}),
            (std::vector<std::string>{"verdict\tover-limit",
                                      "message\t您的帐户已经超出在线电脑连接数，请检查以前的连接是否断开"}))
      << p.out();
  EXPECT_EQ(LinesOf(p.out(), {"status"}).back(), "status\t已经断开") << p.out();
  EXPECT_EQ(service.requestsTo("/api/pc/int/statusheckztnet2112.php").back().reply, kOverLimitToken);
}

TEST_F(ConsoleSupervision, TheTimeScaleNeedsASeedHost) {
  test::CliProcess p({VARONEL_CLI, "--time-scale", "100", "version"});
  EXPECT_EQ(p.wait(), 2);
  EXPECT_EQ(p.err(), "dravik-cli: --time-scale is for checks against a development service: it needs --seed-host\n");
}

}  // namespace
}  // namespace varonel
