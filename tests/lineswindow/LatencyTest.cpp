#include <gtest/gtest.h>

#include "client/lines/AddressCodec.h"
#include "client/lines/window/LatencyTester.h"
#include "platform/sim/SimPinger.h"
#include "tests/support/ClientHarness.h"

namespace varonel {
namespace {

std::string line(const std::string& name, const std::string& address) {
  return name + "=" + ScrambleAddress(address) + ",10,x,K1,area,zone\n";
}

class Latency : public ::testing::Test {
 protected:
  test::ClientHarness h;
  SimPinger pinger{SimPinger::Mode::Held};
  LinesWindow lines{*h.services, *h.main};
  LatencyTester tester{*h.services, *h.main, lines, pinger};
  MainView& v = h.main->view;

  void SetUp() override {
    std::string text = "[A]\n" + line("fast", "127.0.0.1") + line("slow", "127.0.0.2") + line("mute", "127.0.0.3");
    for (int i = 0; i < 60; ++i)
      text += line("n" + std::to_string(i), "127.0.1." + std::to_string(i));
    lines.load(text);
    lines.RebuildAreaBar();
    lines.ShowArea(0);
    pinger.setReply("127.0.0.1", 10);
    pinger.setReply("127.0.0.2", 50);
    pinger.setSilent("127.0.0.3");
    pinger.setDefault(1);
  }
  const ps& row(const std::string& name) {
    for (const auto& r : v.vt1.rows) {
      if (r.name == name) return r;
    }
    throw std::runtime_error("no row " + name);
  }
  void complete() {
    pinger.release();
    h.loop.processPending();
  }
};

TEST(ShownDelay, IsNineTenthsTruncated) {
  EXPECT_EQ(ShownDelay(50), 45);
  EXPECT_EQ(ShownDelay(10), 9);
  EXPECT_EQ(ShownDelay(1), 0);
  EXPECT_EQ(ShownDelay(0), 0);
}

TEST_F(Latency, BatchTestMeasuresEveryRowWithAtMostFortyInFlight) {
  v.vt1.ascending = false;
  tester.btn_speedClick();
  EXPECT_TRUE(h.ctx.batchTestRunning);
  EXPECT_EQ(v.btn_speed.caption, "暂停测速");
  EXPECT_TRUE(lines.Timer1().enabled());
  EXPECT_TRUE(v.vt1.ascending);
  h.loop.advance(1000);  // a row every 10 ms, but never more than 40 waiting
  EXPECT_EQ(pinger.inFlight(), 40u);
  EXPECT_EQ(tester.batchInFlight(), 40);
  complete();
  h.loop.advance(1000);
  complete();
  EXPECT_EQ(row("fast").delay, "9");
  EXPECT_EQ(row("slow").delay, "45");
  EXPECT_EQ(row("mute").delay, "禁ping");
  EXPECT_EQ(row("mute").losttimes, 1);
  EXPECT_EQ(pinger.requests().at(0).payloadSize, 56);
  EXPECT_EQ(pinger.requests().at(0).ttl, 64);
  EXPECT_EQ(pinger.requests().at(0).timeoutMs, 4000);
  EXPECT_LE(pinger.maxInFlight(), 40u);
  // the periodic re-sort puts the measured rows first
  h.loop.advance(2000);
  complete();
  EXPECT_EQ(v.vt1.rows.back().name, "mute");
  EXPECT_GE(row("mute").losttimes, 1);
}

TEST_F(Latency, StoppingDropsWhatIsStillInFlightAndSorts) {
  tester.btn_speedClick();
  h.loop.advance(30);
  ASSERT_GT(pinger.inFlight(), 0u);
  tester.btn_speedClick();
  EXPECT_FALSE(h.ctx.batchTestRunning);
  EXPECT_EQ(v.btn_speed.caption, "批量测速");
  EXPECT_FALSE(lines.Timer1().enabled());
  complete();
  for (const auto& r : v.vt1.rows)
    EXPECT_EQ(r.delay, "NA") << r.name;
  h.loop.advance(1000);
  EXPECT_EQ(pinger.inFlight(), 0u);
}

TEST_F(Latency, BatchTestNeedsASelectedLineAndSpeaksTheLanguage) {
  h.ctx.uiLanguage = 2;
  tester.btn_speedClick();
  EXPECT_EQ(v.btn_speed.caption, "Pause Speed");
  h.loop.advance(100);
  complete();
  EXPECT_EQ(row("mute").delay, "Unknown");
  tester.stopBatchForConnection();
  EXPECT_EQ(v.btn_speed.caption, "Bat Speed");

  v.IPAddrTxt.itemIndex = -1;
  tester.btn_speedClick();
  EXPECT_FALSE(h.ctx.batchTestRunning);
}

TEST_F(Latency, SelectedLineLabelShowsTheDelayInChineseOnly) {
  h.ctx.uiLanguage = 2;
  lines.rowClick(1, false);
  tester.PingSelectedLine();
  complete();
  EXPECT_EQ(v.linelabel.text, "当前节点：slow | 延时：45ms");
  lines.rowClick(2, false);
  tester.PingSelectedLine();
  complete();
  EXPECT_EQ(v.linelabel.text, "Line:mute");  // no reply keeps the label
  EXPECT_EQ(pinger.requests().back().timeoutMs, 1000);
}

TEST_F(Latency, SmartPassKeepsTheFirstOfEqualBestsAndSilentLinesReadTenThousand) {
  auto pass = std::make_shared<SmartPass>();
  for (const char* n : {"mute", "slow", "fast", "n0"})
    pass->rows.rows.push_back(row(n));
  pinger.setReply("127.0.1.0", 10);  // "n0" ties with "fast"
  bool done = false;
  tester.PingSmartRows(pass, [&] { done = true; });
  complete();
  EXPECT_TRUE(done);
  EXPECT_EQ(pass->rows.rows[0].delay, "10000");
  EXPECT_EQ(pass->rows.rows[1].delay, "45");
  EXPECT_EQ(pass->best.delay, 9);
  EXPECT_EQ(pass->best.name, "fast");
  EXPECT_EQ(pass->best.ip, "127.0.0.1");
}

TEST_F(Latency, ASmartPassGivenUpByItsCallerStillTakesItsLateAnswers) {
  std::weak_ptr<SmartPass> watch;
  {
    auto pass = std::make_shared<SmartPass>();
    pass->rows.rows.push_back(row("fast"));
    watch = pass;
    tester.PingSmartRows(pass);
  }
  // The caller's pass is gone; the echo in flight keeps it until its answer is handled.
  ASSERT_FALSE(watch.expired());
  complete();
  EXPECT_TRUE(watch.expired());
}

TEST(SpeedTestWindow, SevenEchoesInTheThreeFormats) {
  test::ClientHarness h;
  SimPinger pinger{SimPinger::Mode::Immediate};
  LinesWindow lines{*h.services, *h.main};
  LatencyTester tester{*h.services, *h.main, lines, pinger};
  lines.load("[A]\n" + line("A,B", "127.0.0.1") + line("zero", "127.0.0.2") + line("mute", "127.0.0.3"));
  lines.RebuildAreaBar();
  lines.ShowArea(0);
  pinger.setReply("127.0.0.1", 23);
  pinger.setReply("127.0.0.2", 0);
  pinger.setSilent("127.0.0.3");
  int shown = 0;
  tester.onShowSpeedTest = [&] { ++shown; };
  struct Case {
    int row;
    std::string line;
  };
  for (const auto& c : {Case{0, "A:  time=23 ms"}, Case{1, "zero:  time<10 ms"}, Case{2, "Request timed out."}}) {
    lines.rowClick(c.row, false);
    tester.ShowSpeedTestWindow();
    EXPECT_EQ(tester.speedTest.list, std::vector<std::string>(7, c.line));
  }
  EXPECT_EQ(shown, 3);
  EXPECT_EQ(tester.speedTest.caption, "速度测试");
  EXPECT_EQ(tester.speedTest.retry.caption, "重新测试");
  EXPECT_EQ(pinger.requests().at(0).payloadSize, 32);
}

}  // namespace
}  // namespace varonel
