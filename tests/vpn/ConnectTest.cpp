#include <gtest/gtest.h>

#include <stdexcept>

#include "tests/vpn/VpnHarness.h"

namespace varonel {
namespace {

using test::VpnHarness;

class Connect : public ::testing::Test {
 protected:
  VpnHarness x;
  RasEntry entry() {
    RasEntry e;
    EXPECT_EQ(x.ras.getEntryProperties(x.h.ctx.dial.rasEntryName, e), 0u);
    return e;
  }
  RasCredentials credentials() {
    RasCredentials c;
    EXPECT_EQ(x.ras.getCredentials(x.h.ctx.dial.rasEntryName, c), 0u);
    return c;
  }
};

TEST_F(Connect, OwnAccountLineDialsWithTheEntryOfModeTwoAndComesUp) {
  x.selectRow(0);
  x.connect();
  const ClientContext& c = x.h.ctx;
  EXPECT_TRUE(x.prompts().empty());
  EXPECT_EQ(x.v.statuslabel.text, "正在建立连接");
  EXPECT_EQ(x.v.statusPanel0, "正在建立连接");
  EXPECT_NE(c.dial.rasConnHandle, 0u);
  EXPECT_EQ(c.dial.serverAddress, "127.0.0.2");
  EXPECT_TRUE(c.dial.ownAccountDial);
  EXPECT_TRUE(x.h.fakeHttp.callsTo(test::kLineQueryPath).empty());
  const RasEntry e = entry();
  EXPECT_EQ(e.dwType, RASET_Vpn);
  EXPECT_EQ(e.szDeviceType, "vpn");
  EXPECT_EQ(e.szDeviceName, "WAN 微型端口 (L2TP)");
  EXPECT_EQ(e.dwVpnStrategy, VS_L2tpOnly);
  EXPECT_EQ(e.szLocalPhoneNumber, "127.0.0.2");
  const std::uint32_t expected = RASEO_IpHeaderCompression | RASEO_SwCompression | RASEO_RequireEncryptedPw |
                                 RASEO_RequireDataEncryption | RASEO_RequirePAP | RASEO_RequireCHAP |
                                 RASEO_RequireMsCHAP | RASEO_RequireMsCHAP2 | RASEO_Custom | RASEO_PreviewPhoneNumber |
                                 RASEO_PreviewUserPw;
  EXPECT_EQ(e.dwfOptions, expected);  // a game: the tunnel does not take the default route
  EXPECT_EQ(e.dwEncryptionType, ET_Optional);
  EXPECT_EQ(e.dwfNetProtocols, RASNP_Ip);
  EXPECT_EQ(e.dwFramingProtocol, RASFP_Ppp);
  EXPECT_EQ(e.dwCountryCode, 86u);
  EXPECT_EQ(e.dwIdleDisconnectSeconds, RASIDS_Disabled);
  EXPECT_EQ(credentials().szUserName, "alice");
  EXPECT_EQ(credentials().szPassword, "pw1");
  // the window is locked with only "停止加速"
  EXPECT_FALSE(x.v.btn_conn.visible);
  EXPECT_TRUE(x.v.btn_disconn.visible);
  EXPECT_FALSE(x.v.vt1.enabled);
  EXPECT_FALSE(x.v.sb.enabled);
  for (Timer* t : {&x.vpn.dialupstatus(), &x.vpn.Timer2(), &x.vpn.rast12(), &x.vpn.dialupcheck()}) {
    EXPECT_TRUE(t->enabled());
  }

  x.h.loop.advance(2000);
  EXPECT_TRUE(c.accelerating);
  EXPECT_EQ(x.v.statuslabel.text, "连接成功");
  EXPECT_EQ(x.v.statuslabel.color, colors::kYellow);
  EXPECT_FALSE(x.vpn.dialupcheck().enabled());
  EXPECT_FALSE(x.vpn.dialupstatus().enabled());
  EXPECT_TRUE(x.vpn.autodialstatus().enabled());
  EXPECT_FALSE(x.vpn.statuscheck().enabled());                  // own credentials: no reports
  EXPECT_EQ(x.ras.validateEntryName(c.dial.rasEntryName), 0u);  // the entry is gone, the link stays
  // the game's route goes through the tunnel
  bool routed = false;
  for (const auto& r : x.ip.routes()) {
    routed = routed || (FormatIpv4(r.destination) == "198.51.100.0" && FormatIpv4(r.nextHop) == "10.8.0.12");
  }
  EXPECT_TRUE(routed);
  EXPECT_EQ(x.h.prompts.shown.back().kind, "balloon");
  EXPECT_EQ(x.h.prompts.shown.back().text, "用户名:alice\n");
}

TEST_F(Connect, CredentialsByLineMark) {
  x.selectRow(1);  // mark 3
  x.connect();
  EXPECT_EQ(credentials().szUserName, "radiusyun03\\alice");
  EXPECT_EQ(credentials().szPassword, "pw1");
  EXPECT_TRUE(x.h.fakeHttp.callsTo(test::kLineQueryPath).empty());
  x.h.loop.advance(2000);
  EXPECT_TRUE(x.h.ctx.accelerating);
}

TEST_F(Connect, LineQueryReplyForms) {
  const std::string user = EncodeDialUser("svc01");
  const std::string password = EncodeDialPassword("secret", "12345678");
  struct Case {
    std::string reply, user, password;
    bool own;
  };
  const Case cases[] = {
      {kLineQueryOwnAccount, "alice", "pw1", true},
      {user + kLineQueryUserAndPassword + password, "svc01", "secret", false},
      {std::string("1") + kLineQueryUserOnly + user, "svc01", "pw1", true},
      {std::string(kLineQueryOwnAccount) + "\n", "", "", false},  // not K1 exactly: no user name comes out
  };
  for (const auto& c : cases) {
    VpnHarness y;
    y.h.fakeHttp.reply(test::kLineQueryPath, c.reply);
    y.selectRow(2);
    y.connect();
    const auto calls = y.h.fakeHttp.callsTo(test::kLineQueryPath);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].fields,
              (std::vector<std::string>{"serverip=127.0.0.4", "username=alice", "Upassword=pw1", "checkcode=cc32"}));
    EXPECT_EQ(calls[0].timeoutMs, 4000);
    if (c.user.empty()) {
      EXPECT_EQ(y.prompts(), (std::vector<std::string>{"无法向服务器查询线路信息，请重新尝试连接或稍后再试."}));
      EXPECT_TRUE(y.v.btn_conn.visible);  // the stop procedure restored the window
      continue;
    }
    RasCredentials got;
    ASSERT_EQ(y.ras.getCredentials(y.h.ctx.dial.rasEntryName, got), 0u);
    EXPECT_EQ(got.szUserName, c.user);
    EXPECT_EQ(got.szPassword, c.password);
    EXPECT_EQ(y.h.ctx.dial.ownAccountDial, c.own);
  }
}

TEST_F(Connect, EmptyLineQueryStopsWithTheBusyText) {
  x.h.fakeHttp.fail(test::kLineQueryPath);
  x.selectRow(2);
  x.connect();
  EXPECT_EQ(x.v.statuslabel.text, "服务器繁忙或此时网络质量差，请更换线路或稍后再试");
  EXPECT_TRUE(x.v.btn_conn.visible);
  EXPECT_EQ(x.h.ctx.dial.rasConnHandle, 0u);
}

TEST_F(Connect, AccountChecksComeFirst) {
  int realName = 0, recharge = 0;
  x.vpn.hooks.showRealNameWindow = [&] { ++realName; };
  x.vpn.hooks.showRechargeWindow = [&] { ++recharge; };
  x.h.ctx.bootstrap.noreal = "请先实名认证";
  x.h.ctx.bootstrap.yesrealnotime = "请充值";
  x.h.ctx.bootstrap.statusprompt = "账户已暂停";
  x.h.ctx.user.realnamevalue = "1";
  x.connect();
  x.h.ctx.user.realnamevalue = "2";
  x.h.ctx.user.useup = "1";
  x.connect();
  x.h.ctx.user.useup = "0";
  x.h.ctx.user.statusvalue = "2";
  x.connect();
  EXPECT_EQ(x.prompts(), (std::vector<std::string>{"请先实名认证", "请充值", "账户已暂停"}));
  EXPECT_EQ(realName, 1);
  EXPECT_EQ(recharge, 1);
  EXPECT_TRUE(x.h.fakeHttp.callsTo(test::kRouteListPath).empty());
  // the quick procedure returns silently
  x.h.ctx.user.expire = "1";
  x.h.prompts.shown.clear();
  x.vpn.btn_conn2Click();
  EXPECT_TRUE(x.prompts().empty());
  EXPECT_EQ(x.h.ctx.dial.rasConnHandle, 0u);
}

TEST_F(Connect, GameRouteChecks) {
  struct Case {
    std::string reply, localiprange;
    int area, gfareaindex;
    std::string status;
    bool dials;
  };
  const Case cases[] = {
      {R"({"id":"7"})", "2", 0, 0, "未添加游戏,不能连接线路", false},
      {R"({"id":"7"})", "1", 0, 1, "未添加游戏，只能连接 华南 的线路", false},
      {R"({"id":"7"})", "1", 1, 1, "正在建立连接", true},
      {R"({"id":"1","simstr":"2","inistr":""})", "1", 0, 0,
       "您的帐户可能因异常情况已经超出连接数，请检查以前的连接是否断开或稍后再试", false},
      {R"({"id":"3"})", "1", 0, 0, "无法获取用户信息...请稍后再试", false},
  };
  for (const auto& c : cases) {
    VpnHarness y;
    y.gameReply(c.reply);
    y.h.ctx.bootstrap.localiprange = c.localiprange;
    y.h.ctx.bootstrap.gfareaindex = c.gfareaindex;
    y.lines.ShowArea(c.area);
    y.selectRow(0);
    y.connect();
    EXPECT_EQ(y.v.statuslabel.text, c.status) << c.reply;
    EXPECT_EQ(y.h.ctx.dial.rasConnHandle != 0, c.dials) << c.reply;
    if (!c.dials) {
      EXPECT_TRUE(y.v.btn_conn.visible) << c.reply;
      EXPECT_EQ(y.v.statuslabel.color, colors::kRed) << c.reply;
    } else {
      RasEntry e;
      ASSERT_EQ(y.ras.getEntryProperties(y.h.ctx.dial.rasEntryName, e), 0u);
      EXPECT_TRUE(e.dwfOptions & RASEO_RemoteDefaultGateway);  // no game: all traffic through the tunnel
    }
  }
}

TEST_F(Connect, RouteListNotReadyAfterThreeSeconds) {
  x.h.fakeHttp.fail(test::kRouteListPath);
  const auto start = x.h.loop.ticks();
  x.connect();
  EXPECT_EQ(x.h.loop.ticks() - start, 3000);
  EXPECT_EQ(x.v.statuslabel.text, "无法获取用户信息...请稍后再试");
}

TEST_F(Connect, EntryNameUniqueIdAndAutomaticSwitching) {
  EXPECT_EQ(ConnectionController::EntryName(LocalDateTime{2026, 3, 7, 9, 5, 4, 7}),
            "0307954"
            "07");
  EXPECT_EQ(ConnectionController::EntryName(LocalDateTime{2026, 12, 31, 23, 59, 58, 123}),
            "12312359"
            "58123");
  EXPECT_EQ(ConnectionController::UniqueIdPrefix(LocalDateTime{2026, 3, 7, 9, 5, 4, 7}),
            "20260307954"
            "07");
  struct Case {
    std::string acltime;
    int interval;
  };
  for (const auto& c : {Case{"29", 0}, Case{"", 0}, Case{"30", 40000}, Case{"180", 190000}}) {
    VpnHarness y;
    for (int d : {3, 1, 4, 1, 5, 9, 2, 6})
      y.h.random.push(d);
    y.h.ctx.settings.aclcheck = "2";
    y.h.ctx.settings.acltime = c.acltime;
    y.selectRow(0);
    y.connect();
    EXPECT_EQ(y.vpn.autochangeline().enabled(), c.interval != 0) << c.acltime;
    if (c.interval) {
      EXPECT_EQ(y.vpn.autochangeline().interval(), c.interval);
    }
    const std::string& id = y.h.ctx.dial.uniqueid;
    EXPECT_EQ(id.substr(id.size() - 8), "31415926");
    EXPECT_EQ(id.substr(0, 8), "20260105");
  }
}

TEST_F(Connect, PreviousEntryIsHungUpAndDeletedBeforeTheNewOne) {
  x.selectRow(0);
  x.connect();
  const std::string first = x.h.ctx.dial.rasEntryName;
  x.h.loop.advance(500);
  x.vpn.btn_connClick();
  EXPECT_NE(x.h.ctx.dial.rasEntryName, first);
  EXPECT_NE(x.ras.validateEntryName(first), static_cast<std::uint32_t>(RasError::AlreadyExists));
  EXPECT_EQ(x.ras.enumConnections().size(), 1u);
}

TEST_F(Connect, EnglishDeviceNamesAndModeOne) {
  x.h.ctx.uiLanguage = 2;
  x.vpn.rb_pptpClick();
  EXPECT_EQ(x.v.captions["protocollabel"], "Mode: Auto");
  x.selectRow(0);
  x.connect();
  RasEntry e = entry();
  EXPECT_EQ(e.szDeviceName, "WAN Miniport (PPTP)");
  EXPECT_EQ(e.dwVpnStrategy, VS_PptpFirst);
  EXPECT_EQ(x.v.statuslabel.text, "Connecting...");
  EXPECT_EQ(x.v.statusPanel0, "Connecting....");
}

TEST_F(Connect, LineMissingFromTheCatalogueKeepsTheWindowLocked) {
  x.selectRow(0);
  x.lines.catalog = LineCatalog::Parse("[华东]\n");
  x.connect();
  EXPECT_EQ(x.prompts(), (std::vector<std::string>{"发生错误，请关闭程序再重新运行"}));
  EXPECT_FALSE(x.v.btn_conn.visible);
  EXPECT_TRUE(x.v.btn_disconn.enabled);
  x.vpn.btn_disconnClick();
  EXPECT_TRUE(x.v.btn_conn.visible);
}

TEST_F(Connect, ClickWhileAConnectIsUnderWayDoesNothing) {
  struct Case {
    const char* when;
    int atMs;
    bool modeTwoPreparation;
  };
  const Case cases[] = {
      {"waiting for the route list", 100, false},
      {"during the mode-two preparation", 5000, true},
  };
  for (const auto& c : cases) {
    VpnHarness y;
    if (c.modeTwoPreparation) {
      y.h.registry.writeInteger(Hive::LocalMachine, test::kRasManKey, "ProhibitIpSec", 0);
      y.processes.add({300, "svchost.exe", std::string("C:\\svchost.exe -k netsvc")});
    }
    y.selectRow(0);
    y.after(c.atMs, [&] { y.vpn.btn_connClick(); });
    y.connect();
    EXPECT_EQ(y.h.fakeHttp.callsTo(test::kRouteListPath).size(), 1u) << c.when;
    EXPECT_EQ(y.dialer.dialled.size(), 1u) << c.when;
    EXPECT_TRUE(y.dialer.hungUp.empty()) << c.when;
    y.h.loop.advance(2000);
    EXPECT_TRUE(y.h.ctx.accelerating) << c.when;
    EXPECT_EQ(y.v.statuslabel.text, "连接成功") << c.when;
  }
}

TEST_F(Connect, StopWhileAConnectWaitsEndsIt) {
  struct Case {
    const char* what;
    bool clickAgain;
    std::size_t dials;
    std::string status;
  };
  for (const auto& c :
       {Case{"stop", false, 0, "连接已经断开"}, Case{"stop, then click again", true, 1, "正在建立连接"}}) {
    VpnHarness y;
    y.selectRow(0);
    y.after(100, [&] { y.vpn.btn_disconnClick(); });
    if (c.clickAgain) y.after(200, [&] { y.vpn.btn_connClick(); });
    y.connect();
    EXPECT_EQ(y.dialer.dialled.size(), c.dials) << c.what;
    EXPECT_TRUE(y.dialer.hungUp.empty()) << c.what;
    EXPECT_EQ(y.v.statuslabel.text, c.status) << c.what;
    EXPECT_EQ(y.v.btn_conn.visible, !c.clickAgain) << c.what;
  }
}

TEST_F(Connect, FailuresItCarriesOnAfterAreLogged) {
  x.vpn.hooks.showRechargeWindow = [] { throw std::runtime_error("no browser"); };
  x.h.ctx.user.useup = "1";
  x.connect();
  EXPECT_EQ(x.logged("recharge window"), (std::vector<std::string>{"recharge window: no browser"}));
  EXPECT_EQ(x.vpn.state(), ConnectionState::Idle);

  x.h.ctx.user.useup = "0";
  x.h.fakeHttp.fail(test::kLineQueryPath);
  x.selectRow(2);
  x.connect();
  EXPECT_EQ(x.logged("line query"), (std::vector<std::string>{"line query: connection refused"}));
  EXPECT_EQ(x.vpn.state(), ConnectionState::Idle);
}

TEST(ConnectionHelp, SevenLinesSeparatedByBlankLines) {
  const std::string zh = ConnectionHelpText(1);
  EXPECT_EQ(zh.rfind("无法建立连接，请您尝试以下其中一种或多种操作:\r\n\r\n1、", 0), 0u);
  EXPECT_NE(zh.find("再选择\"安全\",添加SYSTEM"), std::string::npos);
  const std::string en = ConnectionHelpText(2);
  const std::string last = "\r\n\r\n6、To reopen the client software";
  EXPECT_EQ(en.substr(en.size() - last.size()), last);
}

}  // namespace
}  // namespace varonel
