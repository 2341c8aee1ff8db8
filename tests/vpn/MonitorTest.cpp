#include <gtest/gtest.h>

#include <stdexcept>

#include "tests/vpn/VpnHarness.h"

namespace varonel {
namespace {

using test::VpnHarness;

class Monitor : public ::testing::Test {
 protected:
  VpnHarness x;
  void upOn(int row) {
    x.selectRow(row);
    x.connect();
    x.h.loop.advance(2000);
    ASSERT_TRUE(x.h.ctx.accelerating);
  }
  void failNext(std::uint32_t code, int delayMs = 1500) {
    SimNetwork n = x.ras.network();
    n.servers[0].failWith = code;
    n.servers[0].dialDelayMs = delayMs;
    x.ras.setNetwork(n);
  }
};

TEST_F(Monitor, DialErrorsShowTheirReasonAndRestoreTheWindow) {
  struct Case {
    std::uint32_t code;
    int lang;
    std::string text;
  };
  for (const auto& c :
       {Case{691, 0, "错误：691 用户名和密码无法验证"},
        Case{691, 2, "Error:691 Username or password cannot be verified"},
        Case{720, 0, "错误：720 无法连接，请更换线路"}, Case{800, 0, "错误：800 可能您的网络有限制或此线路存在故障"},
        Case{633, 0, "错误：633 系统故障，请重新打开客户端或重新启动电脑"},
        Case{930, 3, "錯誤：930 服務器無法進行身份驗證"}}) {
    VpnHarness y;
    y.h.ctx.uiLanguage = c.lang;
    SimNetwork n = y.ras.network();
    n.servers[0].failWith = c.code;
    y.ras.setNetwork(n);
    y.selectRow(0);
    y.connect();
    y.h.loop.advance(2000);
    EXPECT_EQ(y.v.statuslabel.text, c.text);
    EXPECT_FALSE(y.h.ctx.accelerating);
    EXPECT_TRUE(y.v.btn_conn.visible);
    EXPECT_FALSE(y.vpn.dialupcheck().enabled());
    EXPECT_FALSE(y.vpn.dialupstatus().enabled());
    EXPECT_EQ(y.h.ctx.dial.rasConnHandle, 0u);
  }
}

TEST_F(Monitor, DialErrorWithAutomaticSwitchingSwitchesAtOnce) {
  int switches = 0;
  x.vpn.hooks.autoSwitchLine = [&] { ++switches; };
  x.h.ctx.settings.aclcheck = "2";
  x.h.ctx.settings.acltime = "30";
  failNext(691);
  x.selectRow(0);
  x.connect();
  EXPECT_TRUE(x.vpn.autochangeline().enabled());
  x.h.loop.advance(3500);  // the error, then a second's wait, then the switch
  EXPECT_EQ(switches, 1);
  EXPECT_TRUE(x.vpn.autochangeline().enabled());
  EXPECT_EQ(x.vpn.autochangeline().interval(), 40000);
}

TEST_F(Monitor, SilentDialEndsAfterSeventeenSeconds) {
  failNext(0, 60000);
  x.selectRow(0);
  x.connect();
  x.h.loop.advance(16999);
  EXPECT_EQ(x.v.statuslabel.text, "正在建立连接");
  x.h.loop.advance(1);
  EXPECT_EQ(x.v.statuslabel.text, "不能连接，请更换其它线路再试");
  EXPECT_EQ(x.v.statuslabel.color, colors::kWhite);
  EXPECT_FALSE(x.vpn.dialupcheck().enabled());
  EXPECT_TRUE(x.vpn.dialupstatus().enabled());  // it keeps watching for a late error
  EXPECT_TRUE(x.v.btn_conn.visible);
}

TEST_F(Monitor, TrafficAndOnlineTime) {
  EXPECT_EQ(TrafficKilobytes(2500000), "2500");
  EXPECT_EQ(TrafficKilobytes(1500), "2");
  EXPECT_EQ(TrafficKilobytes(2500), "2");
  EXPECT_EQ(TrafficKilobytes(3500), "4");
  upOn(0);
  x.vpn.remoteAddressText = " 出口:1.2.3.4";
  x.h.ctx.dial.dialStartTime = x.h.loop.now().addMs(-25LL * 3600 * 1000);
  x.h.loop.advance(4000);
  const std::string& d = x.v.datalabel.text;
  EXPECT_EQ(d.rfind("已加速: ", 0), 0u) << d;
  EXPECT_NE(d.find("KB 出口:1.2.3.4|在线时间:01:00:0"), std::string::npos) << d;
  EXPECT_NE(x.v.statusPanel1.find("  在线时间:01:00:0"), std::string::npos);
}

TEST_F(Monitor, ReportsRunOnlyForServiceCredentials) {
  x.h.fakeHttp.reply(test::kLineQueryPath,
                     EncodeDialUser("svc01") + kLineQueryUserAndPassword + EncodeDialPassword("pw1", "12345678"));
  SimNetwork n = x.ras.network();
  n.servers[2].accounts = {{"svc01", "pw1"}};
  x.ras.setNetwork(n);
  upOn(2);
  EXPECT_TRUE(x.vpn.statuscheck().enabled());
  EXPECT_TRUE(x.vpn.datecheck().enabled());
  EXPECT_EQ(x.vpn.statuscheck().interval(), 218000);
}

TEST_F(Monitor, DropWithoutRedialIsNoticedAtEveryTick) {
  upOn(0);
  x.h.prompts.shown.clear();
  x.ras.dropConnection(x.h.ctx.dial.rasConnHandle);
  x.h.loop.advance(20000);
  EXPECT_FALSE(x.h.ctx.accelerating);
  EXPECT_EQ(x.v.statuslabel.text, "已停止加速");
  ASSERT_EQ(x.h.prompts.shown.size(), 1u);
  EXPECT_EQ(x.h.prompts.shown[0].caption, "断开提示");
  EXPECT_EQ(x.h.prompts.shown[0].text, "已经停止加速");
  EXPECT_TRUE(x.v.btn_conn.visible);
  x.h.loop.advance(20000);
  EXPECT_EQ(x.h.prompts.shown.size(), 2u);
}

TEST_F(Monitor, DropWithRedialDialsAgainAndChecksAtTheRedialInterval) {
  x.h.ctx.settings.redialcheck = "2";
  x.h.ctx.settings.redialtime = "30";
  upOn(0);
  const RasHandle first = x.h.ctx.dial.rasConnHandle;
  x.ras.dropConnection(first);
  x.h.loop.advance(20000);
  EXPECT_EQ(x.vpn.redialCount(), 1);
  EXPECT_EQ(x.vpn.autodialstatus().interval(), 30000);
  EXPECT_NE(x.h.ctx.dial.rasConnHandle, 0u);
  EXPECT_NE(x.h.ctx.dial.rasConnHandle, first);
  x.h.loop.advance(5000);
  EXPECT_TRUE(x.h.ctx.accelerating);
}

TEST_F(Monitor, RedialThatFailsIsLoggedAndTriedAgainAtTheNextTick) {
  x.h.ctx.settings.redialcheck = "2";
  x.h.ctx.settings.redialtime = "30";
  upOn(0);
  x.v.aichose.checked = true;
  x.vpn.hooks.smartChoose = [](int&) -> bool { throw std::runtime_error("no latency results"); };
  x.ras.dropConnection(x.h.ctx.dial.rasConnHandle);
  x.h.loop.advance(20000);
  EXPECT_EQ(x.vpn.redialCount(), 1);
  EXPECT_EQ(x.logged("redial"), (std::vector<std::string>{"redial: no latency results"}));
  EXPECT_EQ(x.vpn.state(), ConnectionState::Idle);
  x.vpn.hooks.smartChoose = [](int& delay) {
    delay = 12;
    return true;
  };
  x.h.loop.advance(30000);
  EXPECT_EQ(x.vpn.redialCount(), 2);
  x.h.loop.advance(5000);
  EXPECT_TRUE(x.h.ctx.accelerating);
  EXPECT_EQ(x.v.linelabel.text, "选择节点：一线 | 延时：12ms");
}

TEST_F(Monitor, TwoHundredRedialsStopTheWatcher) {
  x.h.ctx.settings.redialcheck = "2";
  x.h.ctx.settings.redialtime = "15";
  upOn(0);
  failNext(0, 3600000);  // every redial stays in its dial
  x.ras.dropConnection(x.h.ctx.dial.rasConnHandle);
  x.h.loop.advance(20000);
  for (int i = 0; i < 210 && x.vpn.autodialstatus().enabled(); ++i)
    x.h.loop.advance(15000);
  EXPECT_EQ(x.vpn.redialCount(), 200);
  EXPECT_FALSE(x.vpn.autodialstatus().enabled());
}

TEST_F(Monitor, StopProcedure) {
  upOn(0);
  const std::string entry = x.h.ctx.dial.rasEntryName;
  x.vpn.autochangeline().setEnabled(true);
  x.vpn.btn_disconn2Click();
  EXPECT_TRUE(x.vpn.autochangeline().enabled());  // the line switching's stop keeps it
  x.vpn.btn_disconnClick();
  EXPECT_FALSE(x.vpn.autochangeline().enabled());
  EXPECT_EQ(x.v.statuslabel.text, "连接已经断开");
  EXPECT_EQ(x.v.statusPanel0, "连接已断开");
  EXPECT_FALSE(x.h.ctx.accelerating);
  EXPECT_EQ(x.h.ctx.dial.rasConnHandle, 0u);
  EXPECT_TRUE(x.ras.enumConnections().empty());
  EXPECT_TRUE(x.v.btn_conn.visible && x.v.btn_conn.enabled);
  EXPECT_FALSE(x.v.btn_disconn.visible);
  EXPECT_TRUE(x.v.vt1.enabled && x.v.sb.enabled && x.v.btn_speed.enabled);
  EXPECT_FALSE(x.vpn.rast12().enabled());
  EXPECT_FALSE(x.vpn.autodialstatus().enabled());
  EXPECT_EQ(x.v.datalabel.text, "");
  EXPECT_FALSE(x.h.ctx.routes.gameRoutesSet);
  x.h.ctx.uiLanguage = 2;
  x.vpn.btn_disconnClick();
  EXPECT_EQ(x.v.statuslabel.text, "Disconected");
  EXPECT_EQ(x.v.statusPanel0, "Disconnected");
}

TEST_F(Monitor, StopNeverHangsUpAnotherProgramsConnection) {
  RasEntry other;
  other.szLocalPhoneNumber = "127.0.0.3";
  other.dwVpnStrategy = VS_PptpFirst;
  ASSERT_EQ(x.ras.setEntryProperties("other", other), 0u);
  RasHandle h = 0;
  ASSERT_EQ(x.ras.dial(
                RasDialParams{"other", "", "x", "y", ""}, [](const RasDialEvent&) {}, h),
            0u);
  x.vpn.btn_disconnClick();  // no dial of ours ever made: the entry name is empty
  ASSERT_EQ(x.ras.enumConnections().size(), 1u);
  EXPECT_EQ(x.ras.enumConnections()[0].szEntryName, "other");
}

TEST_F(Monitor, ExitWhileConnectedStopsFirst) {
  upOn(0);
  x.h.main->N7Click();
  EXPECT_TRUE(x.h.prompts.shown.back().kind != "question");
  EXPECT_TRUE(x.ras.enumConnections().empty());
  EXPECT_EQ(x.h.exitCodes, (std::vector<int>{0}));
}

}  // namespace
}  // namespace varonel
