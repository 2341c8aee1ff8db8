#include <gtest/gtest.h>

#include "client/lines/switching/LineSwitcher.h"
#include "tests/vpn/VpnHarness.h"

namespace varonel {
namespace {

std::string line(const std::string& name, const std::string& address, const std::string& mark) {
  return name + "=" + ScrambleAddress(address) + ",10,x," + mark + ",华东,sh\n";
}

// A connected client with two lines (一线 127.0.0.2, 三线 127.0.0.3) whose switching runs in virtual time.
class Switching : public ::testing::Test {
 protected:
  test::VpnHarness x;
  LineSwitcher& sw = *x.runtime.switcher;
  SettingsMirror& st = x.h.ctx.settings;
  int cleanings = 0;

  void SetUp() override {
    load("[华东]\n" + line("一线", "127.0.0.2", "1") + line("三线", "127.0.0.3", "3"));
    sw.hooks.clearBrowserTraces = [this] {
      ++cleanings;
      return true;
    };
  }
  void load(const std::string& text) {
    x.lines.load(text);
    x.lines.RebuildAreaBar();
    x.lines.ShowArea(0);
  }
  void upOn(int row) {
    x.selectRow(row);
    x.connect();
    x.h.loop.advance(2000);
    ASSERT_EQ(x.vpn.state(), ConnectionState::Up);
  }
  void autoSwitching() {
    st.aclcheck = "2";
    st.acltime = "30";
  }
  std::string dialledServer() const { return x.h.ctx.dial.serverAddress; }
  // The message boxes shown (not the balloons).
  std::vector<test::RecordingPrompts::Shown> messages() const {
    std::vector<test::RecordingPrompts::Shown> out;
    for (const auto& m : x.h.prompts.shown) {
      if (m.kind == "message") out.push_back(m);
    }
    return out;
  }
  // Runs fn ms after the automatic change's next tick (a switch runs to its end within the tick's handler).
  void afterTick(int ms, std::function<void()> fn) {
    x.after(static_cast<int>(x.h.ctx.dial.dialStartTicks + x.vpn.autochangeline().interval() - x.h.loop.ticks()) + ms,
            std::move(fn));
  }
};

TEST_F(Switching, TheTimerMovesFromTheLastRowToTheFirst) {
  autoSwitching();
  upOn(1);
  EXPECT_EQ(x.vpn.autochangeline().interval(), 40000);
  // 40 s after the dial: the tick, a second's wait, the quick stop, two seconds' pause, the quick connect.
  struct Seen {
    ConnectionState state;
    std::string status;
    unsigned color;
    bool accelerating, stopVisible, tableEnabled;
    std::size_t dials;
  };
  std::vector<Seen> seen;
  for (int at : {500, 2000}) {
    afterTick(at, [&] {
      seen.push_back({x.vpn.state(), x.v.statuslabel.text, x.v.statuslabel.color, x.h.ctx.accelerating,
                      x.v.btn_disconn.visible, x.v.vt1.enabled, x.dialer.dialled.size()});
    });
  }
  x.h.loop.advance(40000);
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].state, ConnectionState::Switching);
  EXPECT_EQ(seen[0].status, "正在准备连接下一条线路");
  EXPECT_EQ(seen[0].color, colors::kWindowText);
  EXPECT_TRUE(seen[0].accelerating);
  EXPECT_TRUE(seen[0].stopVisible);
  EXPECT_EQ(seen[1].state, ConnectionState::Switching);  // stopped, in the pause
  EXPECT_FALSE(seen[1].accelerating);
  EXPECT_TRUE(seen[1].stopVisible);
  EXPECT_FALSE(seen[1].tableEnabled);
  EXPECT_EQ(seen[1].dials, 1u);
  EXPECT_EQ(x.dialer.dialled.size(), 2u);
  EXPECT_EQ(dialledServer(), "127.0.0.2");
  EXPECT_EQ(x.v.vt1.focusedRow, 0);
  EXPECT_EQ(x.lines.selectedLine(), "一线");
  EXPECT_EQ(x.vpn.currentLineName, "一线");
  x.h.loop.advance(2000);
  EXPECT_EQ(x.vpn.state(), ConnectionState::Up);
  EXPECT_TRUE(x.vpn.autochangeline().enabled());
  // And on to the second row at the next tick.
  x.h.loop.advance(40000);
  EXPECT_EQ(dialledServer(), "127.0.0.3");
  EXPECT_EQ(cleanings, 0);
}

TEST_F(Switching, AFailedDialSwitchesAtOnce) {
  autoSwitching();
  SimNetwork n = x.ras.network();
  n.servers[0].failWith = 691;  // 一线's server refuses the account
  x.ras.setNetwork(n);
  x.selectRow(0);
  x.connect();
  x.h.loop.advance(2000 + 1000 + 1000 + 2000);  // the error, a second, the switch's second, its pause
  EXPECT_EQ(x.dialer.dialled.size(), 2u);
  EXPECT_EQ(dialledServer(), "127.0.0.3");
  x.h.loop.advance(2000);
  EXPECT_EQ(x.vpn.state(), ConnectionState::Up);
  EXPECT_TRUE(x.vpn.autochangeline().enabled());
  EXPECT_EQ(x.vpn.autochangeline().interval(), 40000);
}

TEST_F(Switching, ASingleLineRedialsItself) {
  load("[华东]\n" + line("一线", "127.0.0.2", "1"));
  autoSwitching();
  st.acldelcheck = "2";
  upOn(0);
  x.h.loop.advance(40000);
  x.h.loop.advance(2000);
  EXPECT_EQ(x.dialer.dialled.size(), 2u);
  EXPECT_EQ(dialledServer(), "127.0.0.2");
  EXPECT_EQ(cleanings, 1);
  EXPECT_EQ(x.vpn.state(), ConnectionState::Up);
}

TEST_F(Switching, TheLineIsFollowedByNameWhenTheTableChanges) {
  autoSwitching();
  upOn(0);
  // The table is sorted the other way round while connected: 三线 first, 一线 last.
  std::swap(x.v.vt1.rows[0], x.v.vt1.rows[1]);
  x.h.loop.advance(38000 + 1000 + 2000 + 10);
  EXPECT_EQ(dialledServer(), "127.0.0.3");  // after 一线 (the last row) comes the first row
  EXPECT_EQ(x.v.vt1.focusedRow, 0);
}

TEST_F(Switching, TheHotKeyAtMostOnceIn27Seconds) {
  st.shortcutkeycheck = "2";
  upOn(0);
  sw.HotKeySwitchLine();  // returns when the switch has dialled: 2 s, the stop, 2 s
  EXPECT_EQ(x.dialer.dialled.size(), 2u);
  EXPECT_EQ(dialledServer(), "127.0.0.3");
  EXPECT_TRUE(sw.onechangetime().enabled());
  x.h.loop.advance(26999);
  sw.HotKeySwitchLine();
  ASSERT_EQ(messages().size(), 1u);
  EXPECT_EQ(messages()[0].text, "你更换节点太频繁了，别累坏了，请稍等一下即可");
  EXPECT_EQ(messages()[0].caption, "Varonel加速器专版");
  EXPECT_EQ(messages()[0].icon, MessageIcon::Warning);
  EXPECT_EQ(x.dialer.dialled.size(), 2u);
  x.h.loop.advance(1);
  EXPECT_FALSE(sw.onechangetime().enabled());
  sw.HotKeySwitchLine();
  EXPECT_EQ(x.dialer.dialled.size(), 3u);
  EXPECT_EQ(dialledServer(), "127.0.0.2");
  EXPECT_EQ(messages().size(), 1u);
}

TEST_F(Switching, TheHotKeySwitchedOffOnlyStartsTheRateLimit) {
  upOn(0);
  sw.HotKeySwitchLine();
  EXPECT_EQ(x.dialer.dialled.size(), 1u);
  EXPECT_EQ(x.vpn.state(), ConnectionState::Up);
  EXPECT_TRUE(sw.onechangetime().enabled());
}

TEST_F(Switching, CleaningThatFailsEndsTheSwitch) {
  // Automatic switching cleans after its stop: the idle window. The hot key cleans first: the link stays as it was.
  for (bool hotKey : {false, true}) {
    test::VpnHarness y;
    LineSwitcher& s = *y.runtime.switcher;
    s.hooks.clearBrowserTraces = [] { return false; };
    SettingsMirror& t = y.h.ctx.settings;
    if (hotKey) {
      t.shortcutkeycheck = "2";
      t.shortcutdelcheck = "2";
    } else {
      t.aclcheck = "2";
      t.acltime = "30";
      t.acldelcheck = "2";
    }
    y.selectRow(0);
    y.connect();
    y.h.loop.advance(2000);
    ASSERT_EQ(y.vpn.state(), ConnectionState::Up);
    if (hotKey) {
      s.HotKeySwitchLine();
      EXPECT_EQ(y.vpn.state(), ConnectionState::Up);
      EXPECT_TRUE(y.h.ctx.accelerating);
      EXPECT_EQ(y.v.statuslabel.text, "连接成功");
      EXPECT_TRUE(y.v.btn_disconn.visible);
      EXPECT_FALSE(s.onechangetime().enabled());
    } else {
      y.h.loop.advance(38000 + 1000 + 1000 + 5000);
      EXPECT_EQ(y.vpn.state(), ConnectionState::Idle);
      EXPECT_FALSE(y.h.ctx.accelerating);
      EXPECT_EQ(y.v.statuslabel.text, "连接已经断开");
      EXPECT_TRUE(y.v.btn_conn.visible);
      EXPECT_TRUE(y.v.btn_conn.enabled);
      EXPECT_TRUE(y.v.vt1.enabled);
    }
    EXPECT_EQ(y.dialer.dialled.size(), 1u) << hotKey;
  }
}

TEST_F(Switching, AStopDuringTheSwitchDialsNothing) {
  struct Case {
    const char* name;
    int at;  // from the tick
    std::function<void(test::VpnHarness&)> stop;
  };
  const auto stopClick = [](test::VpnHarness& y) { y.vpn.btn_disconnClick(); };
  for (const Case& c :
       {Case{"停止加速 in the wait before the stop", 500, stopClick},
        Case{"停止加速 in the 2000 ms pause", 2500, stopClick},
        Case{"the exit in the 2000 ms pause", 2500, [](test::VpnHarness& y) { y.h.loop.terminate(); }}}) {
    test::VpnHarness y;
    y.h.ctx.settings.aclcheck = "2";
    y.h.ctx.settings.acltime = "30";
    y.selectRow(0);
    y.connect();
    y.h.loop.advance(2000);
    ASSERT_EQ(y.vpn.state(), ConnectionState::Up);
    y.after(static_cast<int>(y.h.ctx.dial.dialStartTicks + 40000 - y.h.loop.ticks()) + c.at, [&] { c.stop(y); });
    y.h.loop.advance(60000);
    EXPECT_EQ(y.dialer.dialled.size(), 1u) << c.name;
    if (y.h.loop.terminating()) continue;  // the process ends: nothing more to see
    EXPECT_EQ(y.vpn.state(), ConnectionState::Idle) << c.name;
    EXPECT_FALSE(y.vpn.autochangeline().enabled()) << c.name;
    EXPECT_TRUE(y.v.btn_conn.visible) << c.name;
  }
}

TEST_F(Switching, AKeyOrATickDuringASwitchIsIgnored) {
  autoSwitching();
  st.shortcutkeycheck = "2";
  upOn(0);
  afterTick(500, [this] { sw.HotKeySwitchLine(); });
  x.h.loop.advance(40000);
  EXPECT_EQ(x.dialer.dialled.size(), 2u);
  EXPECT_TRUE(messages().empty());
  EXPECT_FALSE(sw.onechangetime().enabled());
  x.h.loop.advance(2000);
  ASSERT_EQ(x.vpn.state(), ConnectionState::Up);
  // The timer's tick during the hot key's switch.
  x.after(500, [this] { x.vpn.hooks.autoSwitchLine(); });
  sw.HotKeySwitchLine();
  EXPECT_EQ(x.dialer.dialled.size(), 3u);
  EXPECT_EQ(dialledServer(), "127.0.0.2");
}

TEST_F(Switching, TheHotKeyIsHeldOnceAndGivenBack) {
  std::vector<std::string> calls;
  sw.hooks.grabKey = [&](const std::string& key) {
    calls.push_back("grab " + key);
    return key != "F12";
  };
  sw.hooks.releaseKey = [&] { calls.push_back("release"); };
  EXPECT_TRUE(sw.RegisterSwitchHotKey("F6"));
  EXPECT_TRUE(sw.RegisterSwitchHotKey("F7"));
  EXPECT_FALSE(sw.RegisterSwitchHotKey("F12"));
  EXPECT_EQ(sw.registeredKey(), "");
  sw.UnregisterSwitchHotKey();
  EXPECT_EQ(calls, (std::vector<std::string>{"grab F6", "release", "grab F7", "release", "grab F12"}));
  EXPECT_EQ(x.h.ctx.hotKeyId, kSwitchHotKeyId);
}

}  // namespace
}  // namespace varonel
