#include <gtest/gtest.h>

#include "client/lines/window/SmartChoice.h"
#include "tests/switching/VirtualPinger.h"
#include "tests/vpn/VpnHarness.h"

namespace varonel {
namespace {

std::string line(const std::string& name, const std::string& address, const std::string& mark = "1",
                 const std::string& zone = "sh") {
  return name + "=" + ScrambleAddress(address) + ",10,x," + mark + ",area," + zone + "\n";
}

std::string gameWith(const std::string& region, const std::string& zone) {
  return R"({"id":"1","inistr":"[gameinfo]\r\nname=游戏\r\narea=电信一区\r\nregion=)" + region + R"(\r\nzone=)" + zone +
         R"(\r\n[routeinfo]\r\n1=198.51.100.0|255.255.255.0"})";
}

// A logged-in client whose smart choice measures in virtual time.
class Smart : public ::testing::Test {
 protected:
  test::VpnHarness x;
  test::VirtualPinger pinger{x.h.loop};
  LatencyTester latency{*x.runtime.services, *x.runtime.main, x.lines, pinger};
  SmartChoice smart{*x.runtime.services, *x.runtime.main, x.lines, latency, x.runtime.netcfg->games};

  void SetUp() override {
    x.vpn.hooks.smartChoose = [this](int& delay) {
      const bool chosen = smart.SmartChoose([this] { return x.vpn.state() == ConnectionState::Checking; });
      delay = smart.best().delay;
      return chosen;
    };
  }
  void load(const std::string& text) {
    x.lines.load(text);
    x.lines.RebuildAreaBar();
    x.lines.ShowArea(0);
    x.selectRow(0);
  }
  // A choice as the connect runs it, after the route list was requested.
  bool choose() {
    x.runtime.netcfg->games.FetchGameRoutes();
    return smart.SmartChoose();
  }
  int focusedRowOf(const std::string& name) const {
    const auto& rows = x.v.vt1.rows;
    for (std::size_t i = 0; i < rows.size(); ++i) {
      if (rows[i].name == name) return static_cast<int>(i);
    }
    return -2;
  }
};

TEST_F(Smart, TheConnectDialsTheFastestLineAndShowsItsDelay) {
  load("[华东]\n" + line("一线", "127.0.0.2") + line("三线", "127.0.0.3", "3") + line("查询线", "127.0.0.4", "2"));
  pinger.setReply("127.0.0.2", 50);
  pinger.setReply("127.0.0.3", 20);
  x.v.aichose.checked = true;
  x.connect();
  EXPECT_EQ(x.v.linelabel.text, "选择节点：三线 | 延时：18ms");
  EXPECT_EQ(x.v.vt1.focusedRow, 1);
  EXPECT_EQ(x.lines.selectedLine(), "三线");
  EXPECT_EQ(x.h.ctx.dial.serverAddress, "127.0.0.3");
  EXPECT_EQ(pinger.requested, (std::vector<std::string>{"127.0.0.2", "127.0.0.3", "127.0.0.4"}));
  x.h.loop.advance(2000);
  EXPECT_TRUE(x.h.ctx.accelerating);
}

TEST_F(Smart, TheChoiceAmongDelays) {
  struct Reply {
    std::string address;
    int ms;
    int arrives = -1;
  };
  struct Case {
    const char* name;
    std::vector<Reply> replies;  // the others are silent
    std::string chosen;          // "" for none
    int delay;
    std::string selected;
  };
  for (const Case& c : {
           Case{"the smallest delay", {{"127.0.0.2", 50}, {"127.0.0.3", 20}, {"127.0.0.5", 80}}, "b", 18, "b"},
           Case{"equal delays: the first answer", {{"127.0.0.2", 34, 40}, {"127.0.0.3", 34, 20}}, "b", 30, "b"},
           Case{"equal delays, the other way", {{"127.0.0.2", 34, 20}, {"127.0.0.3", 34, 40}}, "a", 30, "a"},
           Case{"just below a second", {{"127.0.0.5", 999}}, "d", 899, "d"},
           Case{"nothing answers: the first line", {}, "", 1000, "a"},
       }) {
    test::VpnHarness y;
    test::VirtualPinger p{y.h.loop};
    LatencyTester t{*y.runtime.services, *y.runtime.main, y.lines, p};
    SmartChoice s{*y.runtime.services, *y.runtime.main, y.lines, t, y.runtime.netcfg->games};
    y.lines.load("[华东]\n" + line("a", "127.0.0.2") + line("b", "127.0.0.3") + line("c", "127.0.0.4") +
                 line("d", "127.0.0.5"));
    y.lines.RebuildAreaBar();
    y.lines.ShowArea(0);
    y.selectRow(2);
    for (const Reply& r : c.replies)
      p.setReply(r.address, r.ms, r.arrives);
    y.runtime.netcfg->games.FetchGameRoutes();
    const std::int64_t start = y.h.loop.ticks();
    EXPECT_TRUE(s.SmartChoose()) << c.name;
    EXPECT_EQ(s.best().name, c.chosen) << c.name;
    EXPECT_EQ(s.best().delay, c.delay) << c.name;
    EXPECT_EQ(y.lines.selectedLine(), c.selected) << c.name;
    EXPECT_EQ(y.v.vt1.focusedRow, c.chosen.empty() ? -1 : c.chosen[0] - 'a') << c.name;
    // Half a second for the route list, then one step of a second: every echo ends within it.
    EXPECT_EQ(s.vt2().rows.size(), 4u) << c.name;
    EXPECT_EQ(s.vt2().rows[2].delay, "10000") << c.name;
    EXPECT_EQ(y.h.loop.ticks() - start, 1500) << c.name;
  }
}

TEST_F(Smart, TheGameRegionAndZoneChooseTheAreaAndItsLines) {
  load("[华东]\n" + line("东一", "127.0.0.2") + "[华南]\n" + line("p", "127.0.0.5", "1", "z1") +
       line("q", "127.0.0.6", "1", "z2") + line("r", "127.0.0.7", "1", "z1"));
  x.gameReply(gameWith("华南", "z1"));
  pinger.setReply("127.0.0.5", 60);
  pinger.setReply("127.0.0.6", 5);
  pinger.setReply("127.0.0.7", 40);
  // A batch test running on the other area is stopped first: it would refuse the change of area.
  x.runtime.latency->btn_speedClick();
  ASSERT_TRUE(x.h.ctx.batchTestRunning);
  const std::int64_t start = x.h.loop.ticks();
  EXPECT_TRUE(choose());
  EXPECT_FALSE(x.h.ctx.batchTestRunning);
  EXPECT_TRUE(x.prompts().empty());
  EXPECT_EQ(pinger.requested, (std::vector<std::string>{"127.0.0.5", "127.0.0.7"}));
  // Every line answered: the measurement ended with the last answer, 60 ms after it began.
  EXPECT_EQ(x.h.loop.ticks() - start, 500 + 60);
  EXPECT_EQ(x.lines.selectedArea(), "华南");
  EXPECT_EQ(x.v.sb.shownItem, 1);
  EXPECT_EQ(x.v.vt1.rows.size(), 3u);
  EXPECT_EQ(x.v.vt1.focusedRow, focusedRowOf("r"));
  EXPECT_EQ(x.lines.selectedLine(), "r");
  EXPECT_EQ(smart.best().delay, 36);
}

TEST_F(Smart, WithoutItsAreaOrLinesNothingIsChosen) {
  struct Case {
    const char* name;
    std::string catalogue;
    std::string region, zone;
  };
  for (const Case& c : {
           Case{"a region no area has", "[华东]\n" + line("东一", "127.0.0.2"), "华北", ""},
           Case{"no line of the zone", "[华东]\n" + line("东一", "127.0.0.2", "1", "z2"), "华东", "z1"},
       }) {
    test::VpnHarness y;
    test::VirtualPinger p{y.h.loop};
    LatencyTester t{*y.runtime.services, *y.runtime.main, y.lines, p};
    SmartChoice s{*y.runtime.services, *y.runtime.main, y.lines, t, y.runtime.netcfg->games};
    y.vpn.hooks.smartChoose = [&s](int& delay) {
      const bool chosen = s.SmartChoose();
      delay = s.best().delay;
      return chosen;
    };
    y.lines.load(c.catalogue);
    y.lines.RebuildAreaBar();
    y.lines.ShowArea(0);
    y.selectRow(0);
    y.gameReply(gameWith(c.region, c.zone));
    y.v.aichose.checked = true;
    y.connect();
    EXPECT_EQ(y.v.statuslabel.text, "无法获取线路信息...请稍后再试") << c.name;
    EXPECT_TRUE(p.requested.empty()) << c.name;
    EXPECT_TRUE(y.dialer.dialled.empty()) << c.name;
  }
}

TEST_F(Smart, IsRefusedWhileLinesAreSwitched) {
  for (const auto& [acl, hotKey] : {std::pair{"2", "1"}, std::pair{"1", "2"}}) {
    test::VpnHarness y;
    y.h.ctx.settings.aclcheck = acl;
    y.h.ctx.settings.shortcutkeycheck = hotKey;
    y.v.aichose.checked = true;
    y.selectRow(0);
    y.connect();
    EXPECT_EQ(y.prompts(), (std::vector<std::string>{"手工或自动换节点启用时，不能选择智能选线功能"}));
    EXPECT_TRUE(y.dialer.dialled.empty());
  }
}

TEST_F(Smart, AStopDuringTheMeasurementDialsNothing) {
  load("[华东]\n" + line("一线", "127.0.0.2") + line("三线", "127.0.0.3", "3"));
  x.v.aichose.checked = true;
  x.after(900, [this] { x.vpn.btn_disconnClick(); });
  x.connect();
  EXPECT_TRUE(x.dialer.dialled.empty());
  EXPECT_EQ(x.vpn.state(), ConnectionState::Idle);
}

}  // namespace
}  // namespace varonel
