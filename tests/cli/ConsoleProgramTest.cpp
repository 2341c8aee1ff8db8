// The console program as scripts run it: a child process in sim mode against the development service, fed on its
// standard input and stopped with signals. These run in real time (a dial takes 1.2 s in the demo's network).
#include <gtest/gtest.h>
#include <signal.h>

#include <map>

#include "platform/linux/SignalWatcher.h"
#include "tests/cli/CliFixture.h"
#include "tests/cli/CliProcess.h"

namespace varonel {
namespace {

using test::HasLine;
using test::LinesOf;

class ConsoleProgram : public test::CliFixture {
 protected:
  std::vector<std::string> command(const std::vector<std::string>& args) const {
    std::vector<std::string> argv = {VARONEL_CLI};
    for (const auto& a : simOptions())
      argv.push_back(a);
    argv.insert(argv.end(), args.begin(), args.end());
    return argv;
  }

  // The notice of a connected link, shown once the link is up.
  static std::string connectedBalloon() { return "balloon\tVaronel加速器专版\t用户名:demo\\n"; }
};

TEST_F(ConsoleProgram, EverySignalStopsAConnectedSessionIdleOnItsInput) {
  for (const int sig : {SIGTERM, SIGINT, SIGHUP}) {
    const std::string name = SignalWatcher::Name(sig);
    SCOPED_TRACE(name);
    test::CliProcess p(command({"run", "--user", "demo", "--password-stdin"}));
    ASSERT_TRUE(p.started());
    // The link comes up while the session waits for its next command.
    p.write("demo123\narea 0\nrow 0\nmode 1\nconnect\n");
    ASSERT_TRUE(p.waitForLine(connectedBalloon())) << p.out() << p.err();
    const std::size_t before = p.out().size();

    p.signal(sig);
    EXPECT_EQ(p.wait(), 0) << p.err();
    const std::string after = p.out().substr(before);
    EXPECT_EQ(after, "signal\t" + name + "\nstatus\t连接已经断开\naccelerating\tno\n") << p.out();
    EXPECT_EQ(p.err(), "");
  }
}

TEST_F(ConsoleProgram, ASignalEndsACommandThatWaits) {
  test::CliProcess p(command({"run", "--user", "demo", "--password-stdin"}));
  p.write("demo123\narea 0\nrow 0\nmode 1\nconnect\necho waiting\nwait 600000\nstatus\n");
  ASSERT_TRUE(p.waitForLine("waiting")) << p.out() << p.err();
  p.signal(SIGTERM);
  EXPECT_EQ(p.wait(), 0) << p.err();
  EXPECT_TRUE(HasLine(p.out(), "signal\tSIGTERM")) << p.out();
  // The commands after the interrupted one do not run.
  EXPECT_FALSE(HasLine(p.out(), "button\t启动加速")) << p.out();
}

TEST_F(ConsoleProgram, ConnectStaysUpUntilASignalAndStopsCleanly) {
  test::CliProcess p(command(
      {"connect", "--user", "demo", "--password-stdin", "--area", "华南", "--line", "广州电信02", "--mode", "1"}));
  p.write("demo123\n");
  p.closeInput();
  ASSERT_TRUE(p.waitForLine("connection\tup")) << p.out() << p.err();
  p.signal(SIGINT);
  EXPECT_EQ(p.wait(), 0) << p.err();
  EXPECT_EQ(
      LinesOf(p.out(), {"signal", "status", "connection", "balloon"}),
      (std::vector<std::string>{"status\t请稍候，正在向主节点获取连接信息......", "status\t未连接", "connection\tidle",
                                "status\t准备连接......请稍候", "connection\tchecking", "status\t正在建立连接",
                                "connection\tdialling", connectedBalloon(), "status\t连接成功", "connection\tup",
                                "signal\tSIGINT", "status\t连接已经断开", "connection\tidle"}));
}

TEST_F(ConsoleProgram, ConnectThatCannotReachItsLineExitsWithOne) {
  test::CliProcess p(command(
      {"connect", "--user", "demo", "--password-stdin", "--area", "港澳台", "--line", "台北01", "--for", "60"}));
  p.write("demo123\n");
  EXPECT_EQ(p.wait(), 1) << p.err();
  EXPECT_TRUE(HasLine(p.out(), "connection\tidle")) << p.out();
  EXPECT_FALSE(HasLine(p.out(), "connection\tup")) << p.out();
}

TEST_F(ConsoleProgram, WrongArgumentsAreRefusedBeforeTheLogin) {
  struct Case {
    std::vector<std::string> args;
    std::string err;
  };
  const Case cases[] = {
      {{"connect", "--user", "demo", "--password-stdin", "--area", "华东"},
       "dravik-cli: connect needs --area AREA and --line NAME\n"},
      {{"connect", "--user", "demo", "--password-stdin", "--area", "华东", "--line", "x", "--mode", "3"},
       "dravik-cli: --mode takes 1 (PPTP) or 2 (L2TP), not \"3\"\n"},
      {{"connect", "--user", "demo", "--password-stdin", "--area", "华东", "--line", "x", "--dns", "7"},
       "dravik-cli: --dns takes the index of a DNS choice, 1 to 6, not \"7\"\n"},
      {{"connect", "--user", "demo", "--password-stdin", "--area", "华东", "--line", "x", "--for", "soon"},
       "dravik-cli: --for takes a number of seconds, not \"soon\"\n"},
      {{"lines", "--user", "demo"},
       "dravik-cli: lines needs --user NAME and --password-stdin (the password is never taken from the command "
       "line)\n"},
      {{"lines", "--user", "demo", "--password-stdin", "--for", "3"}, "dravik-cli: lines does not take \"--for\"\n"},
  };
  for (const auto& c : cases) {
    test::CliProcess p(command(c.args));
    EXPECT_EQ(p.wait(), 2);
    EXPECT_EQ(p.err(), c.err);
    EXPECT_EQ(p.out(), "");
  }
  EXPECT_TRUE(service.requests().empty());
}

// Every line answers echoes after its own delay in the demo's network, and one never does.
TEST_F(ConsoleProgram, LinesWithPingShowsOneBatchPassOfEveryLine) {
  test::CliProcess p(command({"lines", "--user", "demo", "--password-stdin", "--ping"}));
  p.write("demo123\n");
  EXPECT_EQ(p.wait(30000), 0) << p.err();
  EXPECT_EQ(p.out(),
            "华东\t上海电信01\t127.0.1.1\t35\t1\t华东\tsh\t19\n"
            "华东\t上海电信02\t127.0.1.2\t62\t2\t华东\tsh\t36\n"
            "华东\t杭州联通01\t127.0.1.3\t18\t2\t华东\thz\t12\n"
            "华东\t南京移动01\t127.0.1.4\t47\t2\t华东\tnj\t禁ping\n"
            "华南\t广州电信01\t127.0.2.1\t51\t3\t华南\tgz\t31\n"
            "华南\t广州电信02\t127.0.2.2\t9\t4\t华南\tgz\t25\n"
            "华南\t深圳联通01\t127.0.2.3\t77\t5\t华南\tsz\t51\n"
            "华南\t深圳移动01\t127.0.2.4\t23\t6\t华南\tsz\t57\n"
            "华南\t厦门电信01\t127.0.2.5\t40\t7\t华南\txm\t42\n"
            "港澳台\t香港01\t127.0.3.1\t66\t8\t港澳台\thk\t79\n"
            "港澳台\t香港02\t127.0.3.2\t12\t1\t港澳台\thk\t68\n"
            "港澳台\t台北01\t127.0.3.3\t30\t2\t港澳台\ttw\t100\n");
}

// Every page the client would open for the account, with the demo's hosts (all of them the service itself).
TEST_F(ConsoleProgram, PagesPrintsEveryPageOfTheAccount) {
  test::CliProcess p(command({"pages", "--user", "demo", "--password-stdin"}));
  p.write("demo123\n");
  ASSERT_EQ(p.wait(30000), 0) << p.err();
  const std::string self = "http://127.0.0.1:" + std::to_string(service.port());
  const std::vector<std::string> lines = test::Lines(p.out());
  std::vector<std::string> names;
  std::map<std::string, std::string> urls;
  for (const auto& l : lines) {
    const auto tab = l.find('\t');
    ASSERT_NE(tab, std::string::npos) << l;
    names.push_back(l.substr(0, tab));
    urls[l.substr(0, tab)] = l.substr(tab + 1);
  }
  EXPECT_EQ(names, (std::vector<std::string>{"web1", "web2", "recharge", "userinfo", "rechargelog", "realname",
                                             "agreement", "privacy", "renewal", "accountsite", "leftbtn1", "leftbtn2",
                                             "hotgames", "gamelist"}));
  EXPECT_EQ(urls["web1"], self + "/api/pc/ztnetclient2112/maintop.htm");
  const std::string account = "?UserName=demo&secstr=";
  EXPECT_EQ(urls["realname"].substr(0, urls["realname"].size() - 5),
            self + "/api/pc/ztnetpc/realname_wap_appztnet.php" + account);
  EXPECT_EQ(urls["privacy"], self + "/api/pc/ztnetclient2112/privacy.htm");
  EXPECT_EQ(urls["accountsite"], self + "/");
  EXPECT_EQ(urls["leftbtn1"], self + "/help.htm");
  EXPECT_EQ(urls["gamelist"], self + "/sysadmin/gameapi/gamelistvr2180.php");
  EXPECT_EQ(urls["web2"].rfind(self + "/api/pc/ztnetclient2112/game.php?userid=demo&checkcode=", 0), 0u)
      << urls["web2"];
}

}  // namespace
}  // namespace varonel
